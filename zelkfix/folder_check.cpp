// `zelkfix --check`: each data file opened, locked shared and read by the files layer's readers
// and let go, then one report written to standard output. A file that cannot be opened or read is
// a finding of the report like any other.
#include "zelkfix/folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files/beside.h"
#include "common/files/byte_buffer.h"
#include "common/files/cell_file.h"
#include "common/files/data_file.h"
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

struct DataFile {
    const char* name;
    std::size_t index;                 // in FolderFindings::backups and ::reasons
    FileState FolderFindings::*state;  // where its state is noted
};

constexpr DataFile CellFile{"ZELK.DAT", 0, &FolderFindings::cellState};
constexpr DataFile NewsFile{"ZELK.TXT", 1, &FolderFindings::newsState};
constexpr DataFile MailFile{"MAIL.TXT", 2, &FolderFindings::mailState};
constexpr DataFile RosterFile{"TAVOX.DAT", 3, &FolderFindings::rosterState};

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
            return FileState::NotRegular;
        case Refusal::SystemError:
            break;
    }
    return FileState::Unreadable;
}

// What has the name of the backup `base`.bak in `folder`, looked at without following a link;
// `file`, when known, is the data file itself.
BackupFinding backupIn(int folder, const std::string& base, const struct stat* file = nullptr) {
    BackupFinding found;
    struct stat st {};
    if (fstatat(folder, backupNameOf(base).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return found;
    if (file != nullptr && S_ISREG(st.st_mode) && sameFile(st, *file)) {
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
BackupFinding backupOf(const DataFile& file, const OpenedFile& opened) {
    Descriptor folder;
    std::string base;
    if (opened.fd.isOpen() && locateFile(file.name, opened.identity, folder, base))
        return backupIn(folder.get(), base, &opened.identity);
    return backupIn(AT_FDCWD, file.name);
}

// Opens the file for the check (files layer: read-only through the door, under its shared lock)
// and notes what was found: its state, and why it was not read when it was not. The file is
// open on return only when it may be read.
OpenedFile openForCheck(const DataFile& file, FolderFindings& f) {
    OpenedFile opened;
    const FileFailure failure = openLockedForReading(file.name, nullptr, opened);
    FileState& state = f.*file.state;
    state = FileState::Read;
    // No refusal of the door: the lock was not had.
    if (failure) state = stateOfRefusal(opened.refusal);
    if (failure && opened.refusal == Refusal::None) state = FileState::Unreadable;
    if (state == FileState::Unreadable) f.reasons[file.index] = failure.reason();
    f.backups[file.index] = backupOf(file, opened);
    return opened;
}

// A read of an open file that failed (`err`): the file is reported as one that cannot be read.
void readFailed(const DataFile& file, int err, FolderFindings& f) {
    f.*file.state = FileState::Unreadable;
    f.reasons[file.index] = std::strerror(err);
}

// The cell file: the records a repair touches are read (their paths too, for the notes), the
// rest counted by the file's size.
void examineCells(FolderFindings& f, CellBlock& paths) {
    const OpenedFile opened = openForCheck(CellFile, f);
    if (!opened.fd.isOpen()) return;
    std::uint64_t read = 0;
    const int err = readInPieces(opened.fd.get(), ExaminedCellBytes, [&](std::string_view bytes) {
        read += bytes.size();
        addCellBytes(f.cells, bytes);
        addBlockBytes(paths, bytes);
    });
    if (err != 0) return readFailed(CellFile, err, f);
    struct stat st {};
    const auto size = static_cast<std::uint64_t>(fstat(opened.fd.get(), &st) == 0 ? st.st_size : 0);
    if (read == ExaminedCellBytes && size > read) addUnreadCellBytes(f.cells, size - read);
}

void examineHeadedText(const DataFile& file, HeadedTextScan& scan, FolderFindings& f) {
    const OpenedFile opened = openForCheck(file, f);
    if (!opened.fd.isOpen()) return;
    constexpr std::uint64_t whole = ~std::uint64_t{0};
    if (const int err =
            readInPieces(opened.fd.get(), whole,
                         [&](std::string_view bytes) { addHeadedTextBytes(scan, bytes); });
        err != 0)
        readFailed(file, err, f);
}

// The roster: read whole into one buffer of its length (not beyond RosterLimit: TooLarge), in
// which the roster's reader then finds the entries where they lie.
void examineRoster(FolderFindings& f) {
    const OpenedFile opened = openForCheck(RosterFile, f);
    if (!opened.fd.isOpen()) return;
    const auto length = static_cast<std::uint64_t>(opened.identity.st_size);
    ByteBuffer bytes;
    if (length > RosterLimit) {
        f.rosterState = FileState::TooLarge;
        return;
    }
    if (const int err = readOpenFile(opened.fd.get(), length, RosterLimit, bytes); err != 0)
        return readFailed(RosterFile, err, f);
    if (bytes.size() > RosterLimit) {
        f.rosterState = FileState::TooLarge;
        return;
    }
    f.roster = scanRoster(std::move(bytes));
}

}  // namespace

CellFileReading readCellFile(const std::function<void(std::string_view)>& take) {
    CellFileReading reading;
    OpenedFile opened;
    reading.failure = openLockedForReading(CellFileName, nullptr, opened);
    reading.refusal = opened.refusal;
    if (reading.failure) return reading;
    if (const int err = readInPieces(opened.fd.get(), ExaminedCellBytes, take); err != 0) {
        reading.failure = systemFailure(err, FileStep::Transferring, {0, 0});
        reading.failure.file = CellFileName;
        reading.readFailed = true;
    }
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
    // Every file is examined, whatever the one before it gave.
    FolderFindings findings;
    CellBlock paths;
    examineCells(findings, paths);
    examineHeadedText(NewsFile, findings.news, findings);
    examineHeadedText(MailFile, findings.mail, findings);
    examineRoster(findings);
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
