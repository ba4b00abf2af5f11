// Whole files read at once through the door, and compared with what was read.
#include "common/files/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "common/program_end/program_end.h"

namespace zelk {

namespace {

// Failure places of reading whole files (segment 1200, beside the text files' own).
constexpr FailurePlace LinkRefused{0x1200, 0x0100};    // the link rule, or a link swapped
constexpr FailurePlace OpeningToRead{0x1200, 0x0110};  // opening for reading
constexpr FailurePlace NotReadable{0x1200, 0x0111};    // not a regular file, or too large
constexpr FailurePlace ReadingDisk{0x1200, 0x0112};    // reading from the disk

constexpr std::size_t ReadPiece = std::size_t{1} << 20;
// Below this many bytes a buffer is left to fault its pages in one by one.
constexpr std::size_t PopulateAtLeast = std::size_t{256} << 10;
// The size of a huge page of x86-64 (and of most other systems with 4 KiB pages).
constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t ComparePiece = std::size_t{512} << 10;
// How often a partial last line is looked at again while it is waited for.
constexpr int PartialLineLookMs = 10;

// The buffer that compares read into, one for the program's life (never filled first).
char* comparePiece() {
    static const std::unique_ptr<char[]> piece(new char[ComparePiece]);
    return piece.get();
}

// Opens the file for reading through the door; the failure as the report gives it.
OpenedFile openToRead(std::string_view name, FileFailure& failed) {
    OpenedFile file = openDataFile(name, O_RDONLY);
    if (file.opened()) return file;
    FailurePlace place = OpeningToRead;
    if (file.refusal == Refusal::ForeignLink) place = LinkRefused;
    if (file.refusal == Refusal::NotRegular) place = NotReadable;
    failed = {refusalError(file, name, true), place};
    return file;
}

}  // namespace

void populatePages(char* from, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    // Only hints: where the system refuses them, the pages come in as they are touched.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<std::uintptr_t>(from);
    // The whole pages inside the buffer: from its first page boundary to its last.
    const std::size_t head = (page - address % page) % page;
    const std::size_t tail = (address + size) % page;
    if (size < head + tail + PopulateAtLeast) return;
#ifdef MADV_HUGEPAGE
    // Megabytes come in far faster as huge pages, where the system makes them on request:
    // only those wholly inside the buffer, which it fills anyway, so it grows no larger.
    const std::size_t hugeHead = (HugePage - address % HugePage) % HugePage;
    const std::size_t hugeTail = (address + size) % HugePage;
    if (size >= hugeHead + hugeTail + HugePage)
        madvise(from + hugeHead, size - hugeHead - hugeTail, MADV_HUGEPAGE);
#endif
    madvise(from + head, size - head - tail, MADV_POPULATE_WRITE);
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
    if (length > WholeFileLimit) return {ErrPathFileAccess, NotReadable};
    into.device = file.identity.st_dev;
    into.inode = file.identity.st_ino;
    ByteBuffer& bytes = into.bytes;
    bytes.clear();
    // One byte more than the length, to see the end in the same pass; the file may have
    // grown since it was opened, and the limit holds for what is read. Nothing is filled
    // before the read fills it, and its pages are made present at once, not by a fault per
    // page as they are filled.
    bytes.reserve(length + 1);
    populatePages(bytes.data(), length + 1);
    std::size_t done = 0;
    for (;;) {
        const std::size_t room = done <= length ? length + 1 - done : ReadPiece;
        if (done > WholeFileLimit) break;
        const std::size_t want = std::min(room, ReadPiece);
        char* at = bytes.extend(want);
        const Transfer t = readFully(file.fd.get(), at, want);
        bytes.shrink(done + t.done);
        if (t.error != 0) {
            bytes.clear();
            return {transferError(t.error), ReadingDisk};
        }
        done += t.done;
        actOnPendingSignal();
        if (t.done < want) break;  // the end of the file
    }
    if (done > WholeFileLimit) {
        bytes.clear();
        return {ErrPathFileAccess, NotReadable};
    }
    return {};
}

int compareWithFile(int fd, std::string_view expected, bool& same) {
    same = false;
    char* piece = comparePiece();
    std::size_t done = 0;
    for (;;) {
        const Transfer t = readFullyAt(fd, piece, ComparePiece, static_cast<off_t>(done));
        if (t.error != 0) return t.error;
        if (t.done == 0) break;
        if (done + t.done > expected.size() ||
            std::string_view(piece, t.done) != expected.substr(done, t.done))
            return 0;
        done += t.done;
        actOnPendingSignal();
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
    char* piece = comparePiece();
    std::size_t done = 0;
    for (;;) {
        const Transfer t = readFullyAt(fd, piece, ComparePiece, static_cast<off_t>(done));
        if (t.error != 0) return t.error;
        if (!matchPiece(want, piece, t.done, done, appended)) {
            appended.clear();
            return 0;
        }
        done += t.done;
        actOnPendingSignal();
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
        actOnPendingSignal();
    }
}

FileFailure fileStillHoldsOrAppended(std::string_view name, const FileSnapshot& read, bool& holds) {
    holds = false;
    FileFailure failed;
    const OpenedFile file = openToRead(name, failed);
    if (!file.opened()) return failed;
    if (file.identity.st_dev != read.device || file.identity.st_ino != read.inode ||
        static_cast<std::size_t>(file.identity.st_size) < read.bytes.size())
        return {};
    Holding holding = Holding::Changed;
    std::string appended;
    if (const int err = lookForAppend(file.fd.get(), read.bytes.view(), {}, holding, appended);
        err != 0)
        return {transferError(err), ReadingDisk};
    holds = holding == Holding::Same || holding == Holding::Appended;
    return {};
}

FileFailure fileStillHolds(std::string_view name, const FileSnapshot& read, bool& same) {
    same = false;
    FileFailure failed;
    const OpenedFile file = openToRead(name, failed);
    if (!file.opened()) return failed;
    if (file.identity.st_dev == read.device && file.identity.st_ino == read.inode &&
        static_cast<std::size_t>(file.identity.st_size) == read.bytes.size()) {
        if (const int err = compareWithFile(file.fd.get(), read.bytes.view(), same); err != 0)
            return {transferError(err), ReadingDisk};
    }
    return {};
}

}  // namespace zelk
