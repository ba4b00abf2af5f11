// Whole files read at once through the door, and compared with what was read.
#include "common/files/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "common/system/termination.h"

namespace zelk {

namespace {

// Failure places of reading whole files (segment 1200, beside the text files' own).
constexpr FailurePlace LinkRefused{0x1200, 0x0100};    // the link rule, or a link swapped
constexpr FailurePlace OpeningToRead{0x1200, 0x0110};  // opening for reading
constexpr FailurePlace NotReadable{0x1200, 0x0111};    // not a regular file, or too large
constexpr FailurePlace ReadingDisk{0x1200, 0x0112};    // reading from the disk
constexpr FailurePlace LockingToRead{0x1200, 0x0113};  // the shared lock, for --check and --map

constexpr std::size_t ReadPiece = std::size_t{1} << 20;
// The size of a huge page of x86-64 (and of most other systems with 4 KiB pages).
constexpr std::size_t HugePage = std::size_t{2} << 20;
// The piece that compares read at a time: one that stays in a core's cache beside the bytes it
// is compared with (512 KiB took a tenth more of a 200,000-entry deletion's cpu time).
constexpr std::size_t ComparePiece = std::size_t{64} << 10;
// How often a partial last line is looked at again while it is waited for.
constexpr int PartialLineLookMs = 10;

// The buffer that a comparison reads into, for its one pass (never filled first).
ByteBuffer comparePiece() {
    ByteBuffer piece;
    piece.reserve(ComparePiece);
    return piece;
}

// Opens the file for reading through the door; the failure as the report gives it.
OpenedFile openToRead(std::string_view name, FileFailure& failed) {
    OpenedFile file = openDataFile(name, O_RDONLY);
    if (file.opened()) return file;
    FailurePlace place = OpeningToRead;
    if (file.refusal == Refusal::ForeignLink) place = LinkRefused;
    if (file.refusal == Refusal::NotRegular) place = NotReadable;
    failed = refusalFailure(file, name, true, place);
    return file;
}

// A read of `name` that failed with `err`.
FileFailure readFailure(std::string_view name, int err) {
    FileFailure failure = systemFailure(err, FileStep::Transferring, ReadingDisk);
    failure.file = std::string(name);
    return failure;
}

// A file larger than the programs read whole.
FileFailure tooLarge(std::string_view name) {
    FileFailure failure = refusedFailure(ErrPathFileAccess, NotReadable, "larger than 64 MiB");
    failure.file = std::string(name);
    return failure;
}

}  // namespace

void askForHugePages(char* from, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // Only those wholly inside the buffer, which it fills anyway, so it grows no larger. A
    // hint: where the system refuses it, the pages come in one by one as they are touched.
    const auto address = reinterpret_cast<std::uintptr_t>(from);
    const std::size_t head = (HugePage - address % HugePage) % HugePage;
    const std::size_t tail = (address + size) % HugePage;
    if (size >= head + tail + HugePage) madvise(from + head, size - head - tail, MADV_HUGEPAGE);
#else
    (void)from;
    (void)size;
#endif
}

FileFailure readWholeFile(std::string_view name, FileSnapshot& into) {
    FileFailure failed;
    const OpenedFile file = openToRead(name, failed);
    if (!file.opened()) return failed;
    const auto length = static_cast<std::size_t>(file.identity.st_size);
    if (length > WholeFileLimit) return tooLarge(name);
    into.identity = identityOf(file.identity);
    if (const int err = readOpenFile(file.fd.get(), length, WholeFileLimit, into.bytes); err != 0)
        return readFailure(name, err);
    if (into.bytes.size() > WholeFileLimit) {
        into.bytes.clear();
        return tooLarge(name);
    }
    return {};
}

int readOpenFile(int fd, std::size_t length, std::size_t limit, ByteBuffer& into) {
    into.clear();
    // One byte more than the length, to see the end in the same pass; the file may have
    // grown since it was opened, and the limit holds for what is read. Nothing is filled
    // before the read fills it.
    into.reserve(length + 1);
    askForHugePages(into.data(), length + 1);
    std::size_t done = 0;
    while (done <= limit) {
        const std::size_t room = done <= length ? length + 1 - done : ReadPiece;
        const std::size_t want = std::min(room, ReadPiece);
        char* at = into.extend(want);
        const Transfer t = readFully(fd, at, want);
        into.shrink(done + t.done);
        if (t.error != 0) {
            into.clear();
            return t.error;
        }
        done += t.done;
        if (t.done < want) break;  // the end of the file
    }
    return 0;
}

int compareWithFile(int fd, std::string_view expected, bool& same) {
    same = false;
    ByteBuffer buffer = comparePiece();
    char* piece = buffer.data();
    std::size_t done = 0;
    for (;;) {
        const Transfer t = readFullyAt(fd, piece, ComparePiece, static_cast<off_t>(done));
        if (t.error != 0) return t.error;
        if (t.done == 0) break;
        if (done + t.done > expected.size() ||
            std::string_view(piece, t.done) != expected.substr(done, t.done))
            return 0;
        done += t.done;
        if (t.done < ComparePiece) break;
    }
    same = done == expected.size();
    return 0;
}

namespace {

// The bytes expected, `expected` then `more`, as one sequence.
struct Expected {
    std::string_view expected;
    std::string_view more;

    std::size_t size() const { return expected.size() + more.size(); }
    // The bytes from `at` on, up to the end of the part that holds `at`.
    std::string_view from(std::size_t at) const {
        return at < expected.size() ? expected.substr(at) : more.substr(at - expected.size());
    }
    char at(std::size_t i) const {
        return i < expected.size() ? expected[i] : more[i - expected.size()];
    }
    // They end with a line end, or are empty.
    bool endAtALine() const {
        const std::size_t n = size();
        return n == 0 || (n >= 2 && at(n - 2) == '\r' && at(n - 1) == '\n');
    }
};

// Whether the `n` bytes of `piece`, read from offset `done`, agree with the bytes expected
// there; the bytes past those expected go to `appended` (false when that grows too large).
bool matchPiece(const Expected& want, const char* piece, std::size_t n, std::size_t done,
                std::string& appended) {
    std::size_t i = 0;
    while (i < n && done + i < want.size()) {
        const std::string_view part = want.from(done + i);
        const std::size_t count = std::min(n - i, part.size());
        if (std::string_view(piece + i, count) != part.substr(0, count)) return false;
        i += count;
    }
    if (i == n) return true;
    if (appended.size() + (n - i) > WholeFileLimit) return false;
    appended.append(piece + i, n - i);
    return true;
}

}  // namespace

int compareForAppend(int fd, std::string_view expected, std::string_view more, Holding& holding,
                     std::string& appended) {
    holding = Holding::Changed;
    appended.clear();
    const Expected want{expected, more};
    ByteBuffer buffer = comparePiece();
    char* piece = buffer.data();
    std::size_t done = 0;
    for (;;) {
        const Transfer t = readFullyAt(fd, piece, ComparePiece, static_cast<off_t>(done));
        if (t.error != 0) return t.error;
        if (!matchPiece(want, piece, t.done, done, appended)) {
            appended.clear();
            return 0;
        }
        done += t.done;
        if (t.done < ComparePiece) break;
    }
    if (done < want.size() || (!appended.empty() && !want.endAtALine())) {
        appended.clear();
        return 0;
    }
    if (appended.empty()) {
        holding = Holding::Same;
    } else {
        holding = appended.ends_with("\r\n") ? Holding::Appended : Holding::Partial;
    }
    return 0;
}

int lookForAppend(int fd, std::string_view expected, std::string_view more, Holding& holding,
                  std::string& appended) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(PartialLineWaitMs);
    for (;;) {
        if (const int err = compareForAppend(fd, expected, more, holding, appended); err != 0)
            return err;
        if (holding != Holding::Partial || Clock::now() >= deadline) return 0;
        // poll without descriptors is a sleep that a signal cuts short.
        poll(nullptr, 0, PartialLineLookMs);
        if (pendingTermination() != 0) return EINTR;
    }
}

FileFailure fileStillHoldsOrAppended(std::string_view name, const FileSnapshot& read, bool& holds) {
    holds = false;
    FileFailure failed;
    const OpenedFile file = openToRead(name, failed);
    if (!file.opened()) return failed;
    if (identityOf(file.identity) != read.identity ||
        static_cast<std::size_t>(file.identity.st_size) < read.bytes.size())
        return {};
    Holding holding = Holding::Changed;
    std::string appended;
    if (const int err = lookForAppend(file.fd.get(), read.bytes.view(), {}, holding, appended);
        err != 0)
        return readFailure(name, err);
    holds = holding == Holding::Same || holding == Holding::Appended;
    return {};
}

FileFailure fileStillHolds(std::string_view name, const FileSnapshot& read, bool& same) {
    same = false;
    FileFailure failed;
    const OpenedFile file = openToRead(name, failed);
    if (!file.opened()) return failed;
    if (identityOf(file.identity) == read.identity &&
        static_cast<std::size_t>(file.identity.st_size) == read.bytes.size()) {
        if (const int err = compareWithFile(file.fd.get(), read.bytes.view(), same); err != 0)
            return readFailure(name, err);
    }
    return {};
}

FileFailure openLockedForReading(std::string_view name, BetweenTries between, OpenedFile& opened) {
    FileFailure failed;
    opened = openToRead(name, failed);
    if (!opened.opened()) return failed;
    const std::string named(name);
    const FollowedLock lock =
        lockFollowingName(opened.fd, LockKind::Shared, AT_FDCWD, named.c_str(), between, [&] {
            FileFailure again;
            opened = openToRead(name, again);
            return again;
        });
    if (lock.failure) return lock.failure;
    switch (lock.outcome) {
        case LockOutcome::Held:
            if (opened.fd.isOpen()) return {};
            break;  // the name went away meanwhile
        case LockOutcome::Interrupted:
            failed = systemFailure(EINTR, FileStep::Transferring, LockingToRead);
            failed.file = named;
            return failed;
        case LockOutcome::Failed:
        case LockOutcome::TimedOut:
        case LockOutcome::Moved:
            break;
    }
    opened.fd.close();
    failed = refusedFailure(ErrPermissionDenied, LockingToRead,
                            "its lock held by another program for the whole wait");
    failed.file = named;
    failed.lockHeld = lock.outcome == LockOutcome::TimedOut;
    return failed;
}

int readInPieces(int fd, std::uint64_t limit, const std::function<void(std::string_view)>& take) {
    ByteBuffer piece;
    piece.reserve(ComparePiece);
    std::uint64_t total = 0;
    while (total < limit) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(ComparePiece, limit - total));
        const Transfer t = readFully(fd, piece.data(), want);
        if (t.error != 0) return t.error;
        total += t.done;
        take(std::string_view(piece.data(), t.done));
        if (t.done < want) break;  // the end of the file
    }
    return 0;
}

}  // namespace zelk
