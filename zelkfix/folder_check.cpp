// `zelkfix --check`: each data file opened read-only through the door, locked shared, read in
// pieces and let go, then one report written to standard output.
#include "zelkfix/folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files/beside.h"
#include "common/files/byte_buffer.h"
#include "common/files/data_file.h"
#include "common/files/file_lock.h"
#include "common/files/whole_file.h"
#include "common/program_end/program_end.h"
#include "common/system/descriptor.h"
#include "common/terminal/codeset.h"
#include "common/values/escaped_text.h"
#include "zelkfix/cell_paths.h"
#include "zelkfix/folder_findings.h"
#include "zelkfix/path_notes.h"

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

// What the door's refusal means for the report: a finding, never a byte of the file.
FileState stateOfRefusal(Refusal refusal) {
    switch (refusal) {
        case Refusal::None:
            return FileState::Read;
        case Refusal::Missing:
            return FileState::Missing;
        case Refusal::DanglingLink:
            return FileState::DanglingLink;
        case Refusal::ForeignLink:
        case Refusal::Swapped:  // a link put in the name's place as it was opened
            return FileState::ForeignLink;
        case Refusal::NotRegular:
        case Refusal::SystemError:
            break;
    }
    return FileState::NotRegular;
}

// Opens the file read-only through the door and takes its shared lock. Returns the open
// descriptor, or a closed one with `state` (and `refusal`) saying why the file is not read or
// `fatal` set.
Descriptor openLocked(const DataFile& file, FileState& state, Refusal& refusal, Fatal& fatal) {
    for (int attempt = 0; attempt <= MovedRetries; ++attempt) {
        OpenedFile opened = openDataFile(file.name, O_RDONLY);
        if (opened.refusal == Refusal::SystemError) {
            fatal = {openError(opened.error), forFile(OpeningFile, file)};
            return {};
        }
        state = stateOfRefusal(opened.refusal);
        refusal = opened.refusal;
        if (!opened.opened()) return {};
        switch (lockFile(opened.fd.get(), LockKind::Shared, AT_FDCWD, file.name)) {
            case LockOutcome::Held:
                return std::move(opened.fd);
            case LockOutcome::Moved:
                continue;
            case LockOutcome::TimedOut:
            case LockOutcome::Failed:
                break;
        }
        break;
    }
    fatal = {ErrPermissionDenied, forFile(LockNotHad, file)};
    return {};
}

// Reads the locked file from its start, at most `limit` bytes, handing each piece to `take`.
// Returns the bytes read, or -1 after a read that failed.
std::int64_t readPieces(int fd, std::uint64_t limit,
                        const std::function<void(std::string_view)>& take) {
    ByteBuffer piece;
    piece.reserve(PieceSize);
    std::uint64_t total = 0;
    while (total < limit) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, limit - total));
        const Transfer t = readFully(fd, piece.data(), want);
        if (t.error != 0) return -1;
        total += t.done;
        take(std::string_view(piece.data(), t.done));
        if (t.done < want) break;  // the end of the file
    }
    return static_cast<std::int64_t>(total);
}

// What has the name of the backup `base`.bak in `folder`, looked at without following a link;
// `file`, when known, is the data file itself.
BackupFinding backupIn(int folder, const std::string& base, const struct stat* file = nullptr) {
    BackupFinding found;
    struct stat st {};
    if (fstatat(folder, backupNameOf(base).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return found;
    if (file != nullptr && S_ISREG(st.st_mode) && st.st_dev == file->st_dev &&
        st.st_ino == file->st_ino) {
        found.kind = BackupFinding::Kind::TheFile;
        return found;
    }
    if (S_ISREG(st.st_mode)) {
        found.kind = BackupFinding::Kind::Regular;
        found.size = static_cast<std::uint64_t>(st.st_size);
        found.changed = static_cast<std::int64_t>(st.st_ctime);
        return found;
    }
    found.kind = BackupFinding::Kind::NotRegular;
    found.what = S_ISLNK(st.st_mode)    ? "a symbolic link"
                 : S_ISDIR(st.st_mode)  ? "a folder"
                 : S_ISFIFO(st.st_mode) ? "a FIFO"
                 : S_ISSOCK(st.st_mode) ? "a socket"
                                        : "a device";
    return found;
}

// The backup of a data file: beside the file actually opened (through a link, in the folder
// of the file it leads to), or beside the name when the file was not opened.
BackupFinding backupOf(const DataFile& file, const Descriptor& fd) {
    struct stat st {};
    Descriptor folder;
    std::string base;
    if (fd.isOpen() && fstat(fd.get(), &st) == 0 && locateFile(file.name, st, folder, base))
        return backupIn(folder.get(), base, &st);
    return backupIn(AT_FDCWD, file.name);
}

// Examines one file: opened, locked, read (up to `limit` bytes) and closed, which lets the
// lock go; and what is beside it as its backup, into `backup` unless it is null. `size` is the
// file's length when the lock was had; `refused` the door's refusal.
FileState examine(const DataFile& file, std::uint64_t limit,
                  const std::function<void(std::string_view)>& take, Fatal& fatal,
                  BackupFinding* backup, std::uint64_t* size = nullptr,
                  Refusal* refused = nullptr) {
    FileState state = FileState::Missing;
    Refusal refusal = Refusal::Missing;
    const Descriptor fd = openLocked(file, state, refused != nullptr ? *refused : refusal, fatal);
    if (backup != nullptr) *backup = backupOf(file, fd);
    if (!fd.isOpen()) return state;
    struct stat st {};
    if (size != nullptr && fstat(fd.get(), &st) == 0)
        *size = static_cast<std::uint64_t>(st.st_size);
    if (readPieces(fd.get(), limit, take) < 0) fatal = {ErrDeviceIo, forFile(ReadingFile, file)};
    return state;
}

// The roster: opened, locked and read whole into one buffer of its length (not beyond
// RosterLimit: TooLarge), in which the roster's reader then finds the entries where they lie.
FileState examineRoster(ByteBuffer& bytes, Fatal& fatal, BackupFinding& backup) {
    FileState state = FileState::Missing;
    Refusal refusal = Refusal::Missing;
    const Descriptor fd = openLocked(RosterFile, state, refusal, fatal);
    backup = backupOf(RosterFile, fd);
    if (!fd.isOpen()) return state;
    struct stat st {};
    const auto length = static_cast<std::uint64_t>(fstat(fd.get(), &st) == 0 ? st.st_size : 0);
    if (length > RosterLimit) return FileState::TooLarge;
    if (readOpenFile(fd.get(), length, RosterLimit, bytes) != 0)
        fatal = {ErrDeviceIo, forFile(ReadingFile, RosterFile)};
    if (bytes.size() > RosterLimit) return FileState::TooLarge;
    return state;
}

// The cell file: the records a repair touches are read (their paths too, for the notes), the
// rest counted by the file's size.
FileState examineCells(CellScan& cells, CellBlock& paths, Fatal& fatal, BackupFinding& backup) {
    std::uint64_t size = 0;
    std::uint64_t read = 0;
    const FileState state = examine(
        CellFile, ExaminedCellBytes,
        [&](std::string_view bytes) {
            read += bytes.size();
            addCellBytes(cells, bytes);
            addBlockBytes(paths, bytes);
        },
        fatal, &backup, &size);
    if (read == ExaminedCellBytes && size > read) addUnreadCellBytes(cells, size - read);
    return state;
}

FolderFindings examineFolder(CellBlock& paths, Fatal& fatal) {
    FolderFindings f;
    constexpr std::uint64_t whole = ~std::uint64_t{0};
    f.cellState = examineCells(f.cells, paths, fatal, f.backups[0]);
    if (fatal.error != 0) return f;
    f.newsState = examine(
        NewsFile, whole, [&](std::string_view bytes) { addHeadedTextBytes(f.news, bytes); }, fatal,
        &f.backups[1]);
    if (fatal.error != 0) return f;
    f.mailState = examine(
        MailFile, whole, [&](std::string_view bytes) { addHeadedTextBytes(f.mail, bytes); }, fatal,
        &f.backups[2]);
    if (fatal.error != 0) return f;
    ByteBuffer roster;
    f.rosterState = examineRoster(roster, fatal, f.backups[3]);
    if (fatal.error != 0) return f;
    if (f.rosterState == FileState::Read) f.roster = scanRoster(std::move(roster));
    return f;
}

}  // namespace

CellFileReading readCellFile(std::uint16_t segment,
                             const std::function<void(std::string_view)>& take) {
    Fatal fatal;
    CellFileReading reading;
    examine(CellFile, ExaminedCellBytes, take, fatal, nullptr, nullptr, &reading.refusal);
    reading.error = fatal.error;
    reading.place = {segment, fatal.place.offset};
    return reading;
}

int runFolderCheck(const CommandLine& commandLine) {
    const GivenOption* format = givenSetting(commandLine, "--format");
    const bool json = format != nullptr && format->value == "json";
    if (format != nullptr && !json && format->value != "text") {
        return refuseCommandLine(*commandLine.program, "'--format' takes text or json, not '" +
                                                           escapedText(*format->value) + "'");
    }
    if (json && commandLine.charset) {
        return refuseCommandLine(*commandLine.program,
                                 "'--charset' does not go with --format=json, which is UTF-8");
    }
    Fatal fatal;
    CellBlock paths;
    const FolderFindings findings = examineFolder(paths, fatal);
    if (fatal.error != 0) {
        const std::string line = fatalReportLine(fatal.error, fatal.place, ModuleName);
        if (json) {
            // Standard output holds the JSON object only; the report goes to standard error.
            writeFully(STDERR_FILENO, line + "\n");
            return ExitFatal;
        }
        // The fatal report as the programs print it when output is redirected.
        return printOptionOutput(*commandLine.program, "\n" + line + "\n", ExitFatal);
    }
    // JSON is UTF-8 whatever the locale: the files' text is shown in it.
    Codeset utf8;
    const bool utf8Found = json && findCodeset("UTF-8", utf8) == CodesetSearch::Found;
    const FolderReport report = utf8Found ? folderReport(findings, utf8) : folderReport(findings);
    const int status = report.defects.empty() ? ExitOrderly : ExitDefectFound;
    // The notes on the paths, which are never defects, come after the report.
    std::vector<std::string> notes;
    if (findings.cellState == FileState::Read) notes = pathNotes(paths);
    if (json)
        return printOptionOutput(*commandLine.program, folderReportJson(report, notes), status);
    std::string text;
    for (const std::string& line : report.lines) text += line + "\n";
    for (const std::string& line : notes) text += line + "\n";
    return printOptionOutput(*commandLine.program, text, status);
}

}  // namespace zelk
