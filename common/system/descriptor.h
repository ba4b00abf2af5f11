// Open descriptors and whole-buffer transfers on them: the one place where the programs read
// and write a descriptor (data files, the terminal, the option output). Below every other layer,
// so that the terminal's output goes through it too. Every call that a signal interrupted
// (EINTR) or that moved fewer bytes than asked is made again, unless a termination signal has
// arrived (see Cut).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace zelk {

// An open descriptor that is closed once, when its owner lets it go: movable, never copied.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Gives up the ownership: the caller closes it.
    int release();
    // Closes it now (nothing when not open). Returns 0 or the errno of close, which is never
    // tried again: the descriptor is gone even when close reports EINTR.
    int close();

  private:
    int fd_ = -1;
};

// How a whole transfer ended.
struct Transfer {
    std::size_t done = 0;  // bytes moved
    int error = 0;         // 0, or the errno of the call that failed
};

// Whether a termination signal (termination.h) may cut a transfer short.
enum class Cut {
    // A transfer begun after the signal arrived, or whose call the signal interrupted, ends at
    // once with EINTR: output nobody reads (a full pipe, a frozen terminal) or a slow disk never
    // keeps the program from ending. The caller lets the program end by the signal.
    ByTermination,
    // It goes on to the end: for the steps that must not be cut short, such as a file written in
    // place or its old bytes put back. The signal is acted on once they are done.
    Never,
};

// Reads up to `size` bytes, stopping early only at the end of the file: from the descriptor's
// position, or at `offset` without moving it.
Transfer readFully(int fd, char* into, std::size_t size, Cut cut = Cut::ByTermination);
Transfer readFullyAt(int fd, char* into, std::size_t size, off_t offset,
                     Cut cut = Cut::ByTermination);
// Writes every byte, from the descriptor's position or at `offset`. A write that takes no byte
// at all (as at a size limit) ends the transfer with ENOSPC.
Transfer writeFully(int fd, std::string_view bytes, Cut cut = Cut::ByTermination);
Transfer writeFullyAt(int fd, std::string_view bytes, off_t offset, Cut cut = Cut::ByTermination);

// Writes the bytes in one call, only when the descriptor shows itself writable within
// `timeoutMs`; nothing is tried again. For the few bytes of the way out, which must not wait
// on a reader that takes nothing.
Transfer writeWhenWritable(int fd, std::string_view bytes, int timeoutMs);

}  // namespace zelk
