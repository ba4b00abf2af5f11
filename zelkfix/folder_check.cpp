// `zelkfix --check`: each data file opened read-only, locked shared, read in pieces and let go,
// then one report written to standard output.
#include "zelkfix/folder_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/files/descriptor.h"
#include "common/files/file_lock.h"
#include "common/program_end/program_end.h"
#include "zelkfix/folder_findings.h"

namespace zelk {

namespace {

// Failure places of the check (segment 4400), one per step; the report's last digit names the
// file (forFile: 1 ZELK.DAT, 2 ZELK.TXT, 3 MAIL.TXT, 4 TAVOX.DAT).
constexpr FailurePlace OpeningFile{0x4400, 0x0010};  // the file cannot be opened
constexpr FailurePlace LockNotHad{0x4400, 0x0020};   // its shared lock not had within the wait
constexpr FailurePlace ReadingFile{0x4400, 0x0030};  // a read that failed
constexpr const char* ModuleName = "ZELKFIX ";
constexpr std::size_t PieceSize = std::size_t{64} * 1024;
// After a rename over the file (a repair putting a new file in place) the name is opened
// again; a name that keeps moving is reported as a lock not had.
constexpr int MovedRetries = 20;

struct DataFile {
    const char* name;
    std::uint16_t number;  // the last digit of its failure places
};

constexpr DataFile CellFile{"ZELK.DAT", 1};
constexpr DataFile NewsFile{"ZELK.TXT", 2};
constexpr DataFile MailFile{"MAIL.TXT", 3};
constexpr DataFile RosterFile{"TAVOX.DAT", 4};

// The place of a step for one file.
FailurePlace forFile(FailurePlace step, const DataFile& file) {
    return {step.segment, static_cast<std::uint16_t>(step.offset + file.number)};
}

// A fatal error of the check: its number and place.
struct Fatal {
    int error = 0;
    FailurePlace place{0, 0};
};

int openErrorOf(int err) {
    switch (err) {
        case EMFILE:
        case ENFILE:
            return ErrTooManyFiles;
        case EACCES:
        case EPERM:
        case ELOOP:
        case ENAMETOOLONG:
            return ErrPathFileAccess;
        default:
            return ErrDeviceIo;
    }
}

// Opens the file read-only and takes its shared lock. Returns the descriptor, or -1 with
// `state` saying why the file is not read (missing, not a regular file) or `fatal` set.
int openLocked(const DataFile& file, FileState& state, Fatal& fatal) {
    for (int attempt = 0; attempt <= MovedRetries; ++attempt) {
        // Non-blocking, so that a pipe without a writer cannot hang the open; no O_CREAT.
        const int fd = ::open(file.name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                state = FileState::Missing;
            } else if (errno == ENXIO || errno == EISDIR) {
                state = FileState::NotRegular;
            } else {
                fatal = {openErrorOf(errno), forFile(OpeningFile, file)};
            }
            return -1;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            state = FileState::NotRegular;
            return -1;
        }
        clearNonBlocking(fd);
        switch (lockFile(fd, LockKind::Shared, AT_FDCWD, file.name)) {
            case LockOutcome::Held:
                state = FileState::Read;
                return fd;
            case LockOutcome::Moved:
                ::close(fd);
                continue;
            case LockOutcome::TimedOut:
            case LockOutcome::Failed:
                break;
        }
        ::close(fd);
        break;
    }
    fatal = {ErrPermissionDenied, forFile(LockNotHad, file)};
    return -1;
}

// Reads the locked file to its end (or `limit` bytes), handing each piece to `take`.
bool readPieces(int fd, std::uint64_t limit, const std::function<void(std::string_view)>& take) {
    static char piece[PieceSize];
    std::uint64_t total = 0;
    while (total < limit) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        take(std::string_view(piece, static_cast<std::size_t>(n)));
    }
    return true;
}

// Examines one file: opened, locked, read whole and closed (which lets the lock go).
FileState examine(const DataFile& file, std::uint64_t limit,
                  const std::function<void(std::string_view)>& take, Fatal& fatal) {
    FileState state = FileState::Missing;
    const int fd = openLocked(file, state, fatal);
    if (fd < 0) return state;
    if (!readPieces(fd, limit, take)) fatal = {ErrDeviceIo, forFile(ReadingFile, file)};
    ::close(fd);
    return state;
}

FolderFindings examineFolder(Fatal& fatal) {
    FolderFindings f;
    constexpr std::uint64_t whole = ~std::uint64_t{0};
    f.cellState = examine(
        CellFile, whole, [&](std::string_view bytes) { addCellBytes(f.cells, bytes); }, fatal);
    if (fatal.error != 0) return f;
    f.newsState = examine(
        NewsFile, whole, [&](std::string_view bytes) { addHeadedTextBytes(f.news, bytes); }, fatal);
    if (fatal.error != 0) return f;
    f.mailState = examine(
        MailFile, whole, [&](std::string_view bytes) { addHeadedTextBytes(f.mail, bytes); }, fatal);
    if (fatal.error != 0) return f;
    // The roster is parsed whole: at most RosterLimit bytes of it are kept.
    std::string roster;
    f.rosterState = examine(
        RosterFile, RosterLimit + 1,
        [&](std::string_view bytes) {
            if (roster.size() <= RosterLimit) roster.append(bytes);
        },
        fatal);
    if (fatal.error != 0) return f;
    if (f.rosterState == FileState::Read) {
        if (roster.size() > RosterLimit) {
            f.rosterState = FileState::TooLarge;
        } else {
            f.roster = scanRoster(std::move(roster));
        }
    }
    return f;
}

// The fatal report as the programs print it when output is redirected.
std::string fatalReport(const Fatal& fatal) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(fatal.place.segment),
                  static_cast<unsigned>(fatal.place.offset));
    return "\n" + std::string(errorText(fatal.error)) + " in module " + ModuleName +
           " at address " + address + "\n";
}

}  // namespace

int runFolderCheck(const ProgramCommandLine& program) {
    Fatal fatal;
    const FolderFindings findings = examineFolder(fatal);
    std::string text;
    int status = ExitOrderly;
    if (fatal.error != 0) {
        text = fatalReport(fatal);
        status = ExitFatal;
    } else {
        const FolderReport report = folderReport(findings);
        for (const std::string& line : report.lines) text += line + "\n";
        status = report.defects.empty() ? ExitOrderly : ExitDefectFound;
    }
    return printOptionOutput(program, text, status);
}

}  // namespace zelk
