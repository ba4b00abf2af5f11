// Descriptors and whole transfers: one retry loop for every read and write of the programs.
#include "common/system/descriptor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common/system/termination.h"

namespace zelk {

namespace {

// One loop for the four transfers: `step` moves bytes from `done` on and returns the count
// of one call (or -1 with errno).
template <typename Step>
Transfer transferAll(std::size_t size, bool writing, Cut cut, Step step) {
    Transfer t;
    // With size 0 the loop is never entered: done 0 and no error, even when a termination signal
    // is pending.
    while (t.done < size) {
        if (cut == Cut::ByTermination && pendingTermination() != 0) {
            t.error = EINTR;
            return t;
        }
        const ssize_t n = step(t.done);
        if (n < 0) {
            // Back through the check above, so a termination signal that interrupted the call ends
            // the transfer there; with Cut::Never the call is simply made again.
            if (errno == EINTR) continue;
            t.error = errno;
            return t;
        }
        if (n == 0) {
            // A write returning 0 sets no errno, and repeating it could go on forever. A read
            // leaves error at 0, so the caller knows the file's end by done < size.
            if (writing) t.error = ENOSPC;
            return t;  // reading: the end of the file
        }
        t.done += static_cast<std::size_t>(n);
    }
    return t;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test, assigning a descriptor to itself would close it and leave -1.
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int Descriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int Descriptor::close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    // Forgotten even when close fails: the number may soon belong to another file, which a second
    // close would hit.
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

Transfer readFully(int fd, char* into, std::size_t size, Cut cut) {
    return transferAll(size, false, cut,
                       [&](std::size_t done) { return ::read(fd, into + done, size - done); });
}

Transfer readFullyAt(int fd, char* into, std::size_t size, off_t offset, Cut cut) {
    return transferAll(size, false, cut, [&](std::size_t done) {
        // The offset advances with done: from offset 100, after 30 bytes, the next call reads at
        // 130.
        return ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    });
}

Transfer writeFully(int fd, std::string_view bytes, Cut cut) {
    return transferAll(bytes.size(), true, cut, [&](std::size_t done) {
        return ::write(fd, bytes.data() + done, bytes.size() - done);
    });
}

Transfer writeFullyAt(int fd, std::string_view bytes, off_t offset, Cut cut) {
    return transferAll(bytes.size(), true, cut, [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                        offset + static_cast<off_t>(done));
    });
}

Transfer writeWhenWritable(int fd, std::string_view bytes, int timeoutMs) {
    Transfer t;
    pollfd p{fd, POLLOUT, 0};
    // A timeout, a failed or interrupted poll, and an event without POLLOUT all give EAGAIN with
    // nothing written.
    if (poll(&p, 1, timeoutMs) != 1 || (p.revents & POLLOUT) == 0) {
        t.error = EAGAIN;
        return t;
    }
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
        t.error = errno;
    } else {
        // May be less than the size asked, with error still 0.
        t.done = static_cast<std::size_t>(n);
    }
    return t;
}

}  // namespace zelk
