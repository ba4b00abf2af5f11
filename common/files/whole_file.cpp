// Whole files read at once through the door, and compared with what was read.
#include "common/files/whole_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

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
constexpr std::size_t ComparePiece = std::size_t{64} << 10;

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
    // Only a hint: where the system refuses it, the pages come in as they are touched.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<std::uintptr_t>(from);
    // The whole pages inside the buffer: from its first page boundary to its last.
    const std::size_t head = (page - address % page) % page;
    const std::size_t tail = (address + size) % page;
    if (size >= head + tail + PopulateAtLeast)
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
    std::string& bytes = into.bytes;
    // One byte more than the length, to see the end in the same pass; the file may have
    // grown since it was opened, and the limit holds for what is read.
    // Its pages are made present at once, not by a fault per page as they are filled.
    bytes.reserve(length + 1);
    populatePages(bytes.data(), length + 1);
    bytes.assign(length + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > WholeFileLimit) break;
            bytes.resize(std::min(done + ReadPiece, WholeFileLimit + 1));
        }
        const std::size_t want = std::min(bytes.size() - done, ReadPiece);
        const Transfer t = readFully(file.fd.get(), bytes.data() + done, want);
        if (t.error != 0) {
            bytes.clear();
            return {transferError(t.error), ReadingDisk};
        }
        done += t.done;
        actOnPendingSignal();
        if (t.done < want) break;  // the end of the file
    }
    bytes.resize(done);
    if (done > WholeFileLimit) {
        bytes.clear();
        return {ErrPathFileAccess, NotReadable};
    }
    return {};
}

int compareWithFile(int fd, std::string_view expected, bool& same) {
    same = false;
    std::string piece(ComparePiece, '\0');
    std::size_t done = 0;
    for (;;) {
        const Transfer t = readFullyAt(fd, piece.data(), piece.size(), static_cast<off_t>(done));
        if (t.error != 0) return t.error;
        if (t.done == 0) break;
        if (done + t.done > expected.size() ||
            std::string_view(piece.data(), t.done) != expected.substr(done, t.done))
            return 0;
        done += t.done;
        actOnPendingSignal();
        if (t.done < piece.size()) break;
    }
    same = done == expected.size();
    return 0;
}

int compareForAppend(int fd, std::string_view expected, std::string_view more, Holding& holding,
                     std::string& appended) {
    holding = Holding::Changed;
    appended.clear();
    const std::size_t known = expected.size() + more.size();
    // The byte `at` of the bytes expected.
    const auto expectedAt = [&](std::size_t at) {
        return at < expected.size() ? expected[at] : more[at - expected.size()];
    };
    std::string piece(ComparePiece, '\0');
    std::size_t done = 0;
    for (;;) {
        const Transfer t = readFullyAt(fd, piece.data(), piece.size(), static_cast<off_t>(done));
        if (t.error != 0) return t.error;
        std::size_t i = 0;
        for (; i < t.done && done + i < known; ++i)
            if (piece[i] != expectedAt(done + i)) return 0;
        if (i < t.done) {
            if (appended.size() + (t.done - i) > WholeFileLimit) return 0;
            appended.append(piece.data() + i, t.done - i);
        }
        done += t.done;
        actOnPendingSignal();
        if (t.done < piece.size()) break;
    }
    if (done < known) return 0;
    if (appended.empty()) {
        holding = Holding::Same;
        return 0;
    }
    const auto endsWithLine = [](std::string_view bytes) {
        return bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n";
    };
    const bool lineBoundary = known == 0 || (known >= 2 && expectedAt(known - 2) == '\r' &&
                                             expectedAt(known - 1) == '\n');
    if (lineBoundary && endsWithLine(appended)) {
        holding = Holding::Appended;
    } else {
        appended.clear();
    }
    return 0;
}

FileFailure fileStillHolds(std::string_view name, const FileSnapshot& read, bool& same) {
    same = false;
    FileFailure failed;
    const OpenedFile file = openToRead(name, failed);
    if (!file.opened()) return failed;
    if (file.identity.st_dev == read.device && file.identity.st_ino == read.inode &&
        static_cast<std::size_t>(file.identity.st_size) == read.bytes.size()) {
        if (const int err = compareWithFile(file.fd.get(), read.bytes, same); err != 0)
            return {transferError(err), ReadingDisk};
    }
    return {};
}

}  // namespace zelk
