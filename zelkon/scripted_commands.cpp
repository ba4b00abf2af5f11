// The scripted commands: their files opened through the door, locked, read and written here
// and nowhere else; what they find and change is worked out by zelkon/cell_rows.* and
// zelkon/text_search.*.
//
// A change of ZELK.DAT is made as the field editing makes it: under the exclusive lock, the
// backup ZELK.DAT.bak made by a copy before the first record written, each record read again
// right before it is written with only the named fields put onto it (the game's writes to the
// other fields are kept), written in place, then flushed. A write that fails puts back the
// records already written. Termination signals wait while the records are written.
#include "zelkon/scripted_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/exchange/json_rows.h"
#include "common/files/beside.h"
#include "common/files/byte_buffer.h"
#include "common/files/cell_file.h"
#include "common/files/data_file.h"
#include "common/files/file_lock.h"
#include "common/files/roster.h"
#include "common/files/safe_write.h"
#include "common/files/whole_file.h"
#include "common/program_end/program_end.h"
#include "common/system/descriptor.h"
#include "common/values/code_page_437.h"
#include "common/values/escaped_text.h"
#include "zelkon/cell_rows.h"
#include "zelkon/text_search.h"

namespace zelk {

namespace {

// Failure places of the scripted commands (segment 3500).
constexpr FailurePlace OpeningFile{0x3500, 0x0010};      // the door or the system refused it
constexpr FailurePlace LockFailed{0x3500, 0x0020};       // flock failed, or the name kept moving
constexpr FailurePlace ReadingFile{0x3500, 0x0030};      // a read of a data file
constexpr FailurePlace RosterEndsEarly{0x3500, 0x0040};  // an entry without its 11 fields
constexpr FailurePlace BackupFolder{0x3500, 0x0050};     // the folder of ZELK.DAT, for its backup
constexpr FailurePlace WritingRecord{0x3500, 0x0060};    // a record written
constexpr FailurePlace FlushingRecords{0x3500, 0x0070};  // the records flushed to the disk
constexpr FailurePlace RosterTooLarge{0x3500, 0x0090};
// The program whose commands these are, as its messages and reports name it.
constexpr std::string_view ProgramName = "zelkon";
// The largest input an import reads, and the largest roster read: far above any game's.
constexpr std::size_t InputLimit = WholeFileLimit;
constexpr std::size_t CellFileLimit = std::numeric_limits<std::size_t>::max() / 4;

// How a command ended, when not with its output: the status, and the message after "zelkon: ".
// A fatal one also has the report's error number and place.
struct Outcome {
    int status = ExitOrderly;
    std::string message;
    int error = 0;
    FailurePlace place{0, 0};
    bool done() const { return status == ExitOrderly; }
};

Outcome refused(std::string message) {
    return {ExitRefused, std::move(message)};
}

Outcome fatal(std::string message, int error, FailurePlace place) {
    return {ExitFatal, std::move(message), error, place};
}

std::string systemError(int err) {
    return std::strerror(err);
}

// The message on standard error (and the fatal report's line after it); returns the status.
int report(const Outcome& outcome) {
    std::string text = std::string(ProgramName) + ": " + outcome.message + "\n";
    if (outcome.status == ExitFatal)
        text += fatalReportLine(outcome.error, outcome.place, moduleNameOf(ProgramName)) + "\n";
    writeFully(STDERR_FILENO, text);
    return outcome.status;
}

int usage(const CommandLine& commandLine, std::string_view message) {
    return refuseCommandLine(*commandLine.program, message);
}

// Termination signals wait while it exists (a change is never cut between its records); one
// that came meanwhile ends the program when it goes.
class TerminationDeferred {
  public:
    TerminationDeferred() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~TerminationDeferred() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    TerminationDeferred(const TerminationDeferred&) = delete;
    TerminationDeferred& operator=(const TerminationDeferred&) = delete;

  private:
    sigset_t before_;
};

// ---- the command line's values ----

// --format: JSON Lines unless csv is asked for; false for any other name.
bool rowFormat(const CommandLine& commandLine, RowFormat& format) {
    format = RowFormat::JsonLines;
    const GivenOption* given = givenSetting(commandLine, "--format");
    if (given == nullptr || given->value == "jsonl") return true;
    format = RowFormat::Csv;
    return given->value == "csv";
}

// An argument in a message, between single quotes, escaped (nothing in it acts on a terminal).
std::string quoted(std::string_view argument) {
    return "'" + escapedText(argument) + "'";
}

std::string escapedName(std::string_view path) {
    return escapedText(path);
}

// ---- data files ----

// A data file opened through the door and locked.
struct LockedFile {
    const char* name = nullptr;
    Descriptor fd;
    struct stat identity {};  // as it is once the lock is had
};

// Why the door did not open the file: a missing one is refused, anything else is fatal.
Outcome notOpened(const char* name, const OpenedFile& file) {
    const std::string named(name);
    switch (file.refusal) {
        case Refusal::Missing:
            return refused(named + ": no such file");
        case Refusal::DanglingLink:
            return refused(named + ": a symbolic link that leads to no file");
        case Refusal::ForeignLink:
            return fatal(named + ": a link owned by another user in a shared folder, not followed",
                         refusalFailure(file, name, true, OpeningFile).error, OpeningFile);
        case Refusal::Swapped:
            return fatal(named + ": swapped for a link as it was opened",
                         refusalFailure(file, name, true, OpeningFile).error, OpeningFile);
        case Refusal::NotRegular:
            return fatal(named + ": not a regular file",
                         refusalFailure(file, name, true, OpeningFile).error, OpeningFile);
        case Refusal::SystemError:
        case Refusal::None:
            break;
    }
    return fatal(named + ": " + systemError(file.error), openError(file.error), OpeningFile);
}

// Opens `name` through the door with `access` and takes its lock of `kind` (the bounded wait of
// lockFile); when the name has meanwhile been given to another file, that one is opened
// (lockFollowingName).
Outcome openLocked(const char* name, int access, LockKind kind, LockedFile& into) {
    into.name = name;
    OpenedFile file = openDataFile(name, access);
    if (!file.opened()) return notOpened(name, file);
    Outcome notReopened;
    const FollowedLock lock =
        lockFollowingName(file.fd, kind, AT_FDCWD, name, nullptr, [&]() -> FileFailure {
            file = openDataFile(name, access);
            if (file.opened()) return {};
            notReopened = notOpened(name, file);
            return refusalFailure(file, name, true, OpeningFile);
        });
    if (lock.failure) return notReopened;
    switch (lock.outcome) {
        case LockOutcome::Held:
            into.fd = std::move(file.fd);
            if (fstat(into.fd.get(), &into.identity) != 0)
                return fatal(std::string(name) + ": " + systemError(errno), ErrDeviceIo,
                             ReadingFile);
            return {};
        case LockOutcome::TimedOut:
            return {ExitLockHeld, std::string(name) + " stayed locked by another program for " +
                                      std::to_string(LockWaitMs / 1000) +
                                      " seconds; nothing was done"};
        case LockOutcome::Failed:
        case LockOutcome::Interrupted:
            return fatal(std::string(name) + ": its lock cannot be taken: " + systemError(errno),
                         ErrPermissionDenied, LockFailed);
        case LockOutcome::Moved:
            break;
    }
    return fatal(std::string(name) + ": renamed over again and again while its lock was taken",
                 ErrPermissionDenied, LockFailed);
}

// The whole of a locked file, from its first byte.
Outcome readLocked(const LockedFile& file, std::size_t limit, ByteBuffer& bytes) {
    const auto length = static_cast<std::size_t>(file.identity.st_size);
    if (const int err = readOpenFile(file.fd.get(), length, limit, bytes); err != 0) {
        return fatal(std::string(file.name) + ": " + systemError(err), transferError(err),
                     ReadingFile);
    }
    return {};
}

// ZELK.DAT's whole records, read under its shared lock, which is let go before this returns.
Outcome readCells(ByteBuffer& records) {
    LockedFile file;
    if (Outcome opened = openLocked(CellFileName, O_RDONLY, LockKind::Shared, file); !opened.done())
        return opened;
    Outcome read = readLocked(file, CellFileLimit, records);
    records.shrink(records.size() - records.size() % CellRecordSize);  // a partial record
    return read;
}

// The roster, read under its shared lock, whole entries only: one that ends before its
// eleventh field is fatal, as it is for the player editor.
Outcome readPlayers(RosterParse& parse) {
    LockedFile file;
    if (Outcome opened = openLocked(RosterFileName, O_RDONLY, LockKind::Shared, file);
        !opened.done())
        return opened;
    ByteBuffer bytes;
    if (Outcome read = readLocked(file, InputLimit, bytes); !read.done()) return read;
    if (bytes.size() > InputLimit) {
        return fatal(std::string(RosterFileName) + ": larger than " +
                         std::to_string(InputLimit >> 20) + " MiB",
                     ErrPathFileAccess, RosterTooLarge);
    }
    parse = parseRoster(std::move(bytes));
    if (!parse.complete) {
        return fatal(std::string(RosterFileName) + ": entry " +
                         std::to_string(parse.roster.count() + 1) + " ends after " +
                         std::to_string(parse.fieldsOfLast) + " of its 11 fields",
                     ErrInputPastEnd, RosterEndsEarly);
    }
    return {};
}

off_t recordOffset(std::size_t cell) {
    return static_cast<off_t>(cell - 1) * static_cast<off_t>(CellRecordSize);
}

std::string_view bytesOf(const CellRecordBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::size_t wholeRecords(const LockedFile& file) {
    return static_cast<std::size_t>(file.identity.st_size) / CellRecordSize;
}

Outcome readRecord(const LockedFile& file, std::size_t cell, CellRecordBytes& bytes) {
    const Transfer t = readFullyAt(file.fd.get(), reinterpret_cast<char*>(bytes.data()),
                                   bytes.size(), recordOffset(cell));
    if (t.error != 0) {
        return fatal(std::string(CellFileName) + ": " + systemError(t.error),
                     transferError(t.error), ReadingFile);
    }
    if (t.done < bytes.size()) {
        // Cut short under our lock, by the game: the cell is no longer there.
        return refused(noSuchCell(static_cast<std::int64_t>(cell),
                                  (recordOffset(cell) + t.done) / CellRecordSize));
    }
    return {};
}

// The changes of one cell, as they are to be made.
struct CellChange {
    std::size_t cell = 0;
    const CellEdit* edit = nullptr;
};

// A record written, and what it held before, to put back after a failure.
struct WrittenRecord {
    std::size_t cell = 0;
    CellRecordBytes before{};
};

// Puts back what the records written held; false when a write of that fails too.
bool putBack(const LockedFile& file, const std::vector<WrittenRecord>& written) {
    bool whole = true;
    for (auto r = written.rbegin(); r != written.rend(); ++r)
        whole = writeFullyAt(file.fd.get(), bytesOf(r->before), recordOffset(r->cell)).error == 0 &&
                whole;
    return whole && fdatasync(file.fd.get()) == 0;
}

// Makes the changes in ZELK.DAT, locked exclusively: the backup first, then each record read
// again, changed by its fields and written when that changes it; then the file flushed. The
// change lines of what was written go to `lines`.
Outcome makeChanges(const LockedFile& file, std::span<const CellChange> changes,
                    std::string& lines) {
    const TerminationDeferred deferred;
    Descriptor folder;
    std::string base;
    if (!locateFile(CellFileName, file.identity, folder, base)) {
        return fatal(
            std::string(CellFileName) + ": the folder that holds it cannot be told, for its backup",
            ErrPathFileAccess, BackupFolder);
    }
    Kept kept = Kept::Made;
    PlacedBackup backup;
    if (const FileFailure f =
            keepByCopy(folder.get(), base, file.fd.get(), file.identity, kept, backup);
        f.error != 0) {
        return fatal(backupNameOf(base) + ": the backup cannot be made; nothing was changed",
                     f.error, f.place);
    }
    std::vector<WrittenRecord> written;
    for (const CellChange& change : changes) {
        WrittenRecord record{change.cell, {}};
        if (Outcome read = readRecord(file, change.cell, record.before); !read.done()) {
            const bool whole = putBack(file, written);
            if (whole) undoBackup(folder.get(), base, backup);
            if (!whole) confirmBackup(folder.get(), backup);
            return read;
        }
        CellRecordBytes after = record.before;
        applyEdit(after, *change.edit);
        if (after == record.before) continue;  // the game has made it so meanwhile
        written.push_back(record);
        const Transfer t = writeFullyAt(file.fd.get(), bytesOf(after), recordOffset(change.cell));
        if (t.error != 0) {
            const bool whole = putBack(file, written);
            if (whole) {
                undoBackup(folder.get(), base, backup);
            } else {
                confirmBackup(folder.get(), backup);
            }
            return fatal(std::string(CellFileName) + ": " + systemError(t.error) +
                             (whole ? "; nothing was changed"
                                    : "; cell " + std::to_string(change.cell) +
                                          " and the cells written before it may be changed, "
                                          "ZELK.DAT.bak holds the file as it was"),
                         transferError(t.error), WritingRecord);
        }
        appendChangeLines(lines, change.cell, record.before, after);
    }
    if (written.empty()) {
        undoBackup(folder.get(), base, backup);
        return {};
    }
    if (fdatasync(file.fd.get()) != 0) {
        const int err = errno;
        confirmBackup(folder.get(), backup);
        return fatal(std::string(CellFileName) + ": the changes cannot be flushed to the disk: " +
                         systemError(err) + "; ZELK.DAT.bak holds the file as it was",
                     transferError(err), FlushingRecords);
    }
    confirmBackup(folder.get(), backup);
    return {};
}

// ---- the input of an import ----

Outcome readInput(std::string_view path, ByteBuffer& input) {
    if (path == "-") {
        if (const int err = readOpenFile(STDIN_FILENO, 0, InputLimit, input); err != 0)
            return refused("standard input: " + systemError(err));
    } else {
        const std::string name(path);
        const OpenedFile file = openDataFile(name, O_RDONLY);
        if (!file.opened()) {
            if (file.refusal == Refusal::SystemError)
                return refused(escapedName(name) + ": " + systemError(file.error));
            if (file.refusal == Refusal::NotRegular)
                return refused(escapedName(name) + ": not a regular file (- reads standard input)");
            return refused(escapedName(name) + ": no such file");
        }
        const auto length = static_cast<std::size_t>(file.identity.st_size);
        if (const int err = readOpenFile(file.fd.get(), length, InputLimit, input); err != 0)
            return refused(escapedName(name) + ": " + systemError(err));
    }
    if (input.size() > InputLimit)
        return refused(std::string(path == "-" ? "standard input" : escapedName(path)) +
                       ": larger than " + std::to_string(InputLimit >> 20) + " MiB");
    return {};
}

}  // namespace

// ---- the commands ----

int runExport(const CommandLine& commandLine) {
    const std::string_view what = *commandLine.command.value;
    RowFormat format;
    if (!rowFormat(commandLine, format))
        return usage(commandLine, "'--format' takes jsonl or csv, not " +
                                      quoted(*givenSetting(commandLine, "--format")->value));
    const GivenOption* onlyCell = givenSetting(commandLine, "--cell");
    std::string out;
    if (what == "players") {
        if (onlyCell != nullptr)
            return usage(commandLine, "'--cell' goes only with --export=cells");
        RosterParse parse;
        if (Outcome read = readPlayers(parse); !read.done()) return report(read);
        appendPlayerRows(out, parse.roster, format);
        return printOptionOutput(*commandLine.program, out, ExitOrderly);
    }
    if (what != "cells")
        return usage(commandLine, "'--export' takes cells or players, not " + quoted(what));
    std::int64_t cell = 0;
    if (onlyCell != nullptr && !readWholeNumber(*onlyCell->value, cell))
        return usage(commandLine, "'--cell' needs a cell number, not " + quoted(*onlyCell->value));
    ByteBuffer records;
    if (Outcome read = readCells(records); !read.done()) return report(read);
    const std::size_t count = records.size() / CellRecordSize;
    appendCellHeader(out, format);
    if (onlyCell == nullptr) {
        out.reserve(out.size() + count * 640);
        appendCellRows(out, records.view(), 1, format);
    } else {
        if (cell < 1 || static_cast<std::uint64_t>(cell) > count)
            return report(refused(noSuchCell(cell, count)));
        const auto n = static_cast<std::size_t>(cell);
        appendCellRows(out, records.substr((n - 1) * CellRecordSize, CellRecordSize), n, format);
    }
    return printOptionOutput(*commandLine.program, out, ExitOrderly);
}

int runSet(const CommandLine& commandLine) {
    std::int64_t cell = 0;
    if (!readWholeNumber(*commandLine.command.value, cell))
        return usage(commandLine,
                     "'--set' needs a cell number, not " + quoted(*commandLine.command.value));
    if (commandLine.operands.empty()) return usage(commandLine, "'--set' needs FIELD=VALUE");
    const SetOperands set = readSetOperands(commandLine.operands);
    if (set.usage) return usage(commandLine, set.refusal);
    if (!set.refusal.empty()) return report(refused(set.refusal));
    const bool dryRun = givenSetting(commandLine, "--dry-run") != nullptr;

    LockedFile file;
    if (Outcome opened = openLocked(CellFileName, dryRun ? O_RDONLY : O_RDWR,
                                    dryRun ? LockKind::Shared : LockKind::Exclusive, file);
        !opened.done())
        return report(opened);
    const std::size_t records = wholeRecords(file);
    if (cell < 1 || static_cast<std::uint64_t>(cell) > records)
        return report(refused(noSuchCell(cell, records)));
    const auto n = static_cast<std::size_t>(cell);
    CellRecordBytes before{};
    if (Outcome read = readRecord(file, n, before); !read.done()) return report(read);
    CellRecordBytes after = before;
    applyEdit(after, set.edit);
    std::string lines;
    if (dryRun || after == before) {
        appendChangeLines(lines, n, before, after);
    } else {
        const CellChange change{n, &set.edit};
        if (Outcome made = makeChanges(file, {&change, 1}, lines); !made.done())
            return report(made);
    }
    file.fd.close();  // the lock is let go before the lines are written
    return printOptionOutput(*commandLine.program, lines, ExitOrderly);
}

int runImport(const CommandLine& commandLine) {
    const std::string_view path = *commandLine.command.value;
    if (path.empty())
        return usage(commandLine, "'--import' needs a file name, or - for standard input");
    RowFormat format;
    if (!rowFormat(commandLine, format))
        return usage(commandLine, "'--format' takes jsonl or csv, not " +
                                      quoted(*givenSetting(commandLine, "--format")->value));
    const bool dryRun = givenSetting(commandLine, "--dry-run") != nullptr;
    const std::string source = path == "-" ? "standard input" : escapedName(path);
    ByteBuffer input;
    if (Outcome read = readInput(path, input); !read.done()) return report(read);
    const ImportReading reading = readImport(input.view(), format);
    if (!reading.error.empty()) return report(refused(source + ": " + reading.error));

    LockedFile file;
    if (Outcome opened = openLocked(CellFileName, dryRun ? O_RDONLY : O_RDWR,
                                    dryRun ? LockKind::Shared : LockKind::Exclusive, file);
        !opened.done())
        return report(opened);
    ByteBuffer records;
    if (Outcome read = readLocked(file, CellFileLimit, records); !read.done()) return report(read);
    const std::size_t count = records.size() / CellRecordSize;
    if (const std::string outside = cellsOutside(reading, count); !outside.empty())
        return report(refused(source + ": " + outside));
    // The rows that change their cell, as the file holds it now.
    std::vector<CellChange> changes;
    std::string lines;
    for (const CellEdit& edit : reading.edits) {
        const auto n = static_cast<std::size_t>(edit.cell);
        CellRecordBytes before;
        std::memcpy(before.data(), records.data() + (n - 1) * CellRecordSize, CellRecordSize);
        CellRecordBytes after = before;
        applyEdit(after, edit);
        if (after == before) continue;
        changes.push_back({n, &edit});
        if (dryRun) appendChangeLines(lines, n, before, after);
    }
    if (!dryRun && !changes.empty()) {
        if (Outcome made = makeChanges(file, changes, lines); !made.done()) return report(made);
    }
    file.fd.close();
    return printOptionOutput(*commandLine.program, lines, ExitOrderly);
}

int runDeletePlayer(const CommandLine& commandLine) {
    std::int64_t number = 0;
    if (!readWholeNumber(*commandLine.command.value, number))
        return usage(commandLine, "'--delete-player' needs a player number, not " +
                                      quoted(*commandLine.command.value));
    const std::string_view expected = *givenSetting(commandLine, "--expect-name")->value;

    // Read as the player editor reads it, and put in place only if the file still is that file
    // with those bytes (or whole lines appended since, which are carried over).
    FileSnapshot snapshot;
    if (const FileFailure f = readWholeFile(RosterFileName, snapshot); f.error != 0) {
        if (f.error == ErrFileNotFound)
            return report(refused(std::string(RosterFileName) + ": no such file"));
        return report(fatal(std::string(RosterFileName) + ": cannot be read", f.error, f.place));
    }
    const FileIdentity identity = snapshot.identity;
    RosterParse parse = parseRoster(std::move(snapshot.bytes));
    Roster& roster = parse.roster;
    roster.file.identity = identity;
    if (!parse.complete) {
        return report(fatal(std::string(RosterFileName) + ": entry " +
                                std::to_string(roster.count() + 1) + " ends after " +
                                std::to_string(parse.fieldsOfLast) + " of its 11 fields",
                            ErrInputPastEnd, RosterEndsEarly));
    }
    const std::size_t count = roster.count();
    if (number < 1 || static_cast<std::uint64_t>(number) > count) {
        return report(
            refused("no player " + std::to_string(number) + ": TAVOX.DAT has " +
                    (count == 1 ? std::string("1 player") : std::to_string(count) + " players")));
    }
    const auto chosen = static_cast<std::size_t>(number);
    const std::string name = utf8FromCp437(playerNameAt(roster, chosen));
    if (name != expected) {
        return report(refused("player " + std::to_string(chosen) + " is " + asciiJsonString(name) +
                              ", not " + asciiJsonString(std::string(expected)) +
                              "; nothing was deleted"));
    }
    RosterRewrite rewrite = rosterRewrite(roster, chosen);
    if (rewrite.refusal == RosterRewrite::Refusal::DoubleQuote) {
        return report(refused("entry " + std::to_string(rewrite.quotedEntry) +
                              " of TAVOX.DAT holds a double quote (\") in a field, which the "
                              "file cannot carry; nothing was deleted"));
    }
    if (rewrite.refusal == RosterRewrite::Refusal::BytesAfterEndMark) {
        const std::size_t after = rewrite.afterMark.count;
        return report(refused(
            "TAVOX.DAT holds " + std::to_string(after) + (after == 1 ? " byte" : " bytes") +
            " after its end mark (byte 26) at offset " + std::to_string(rewrite.afterMark.offset) +
            ", which a rewrite would drop; nothing was deleted"));
    }

    const std::string changed = std::string(RosterFileName) +
                                " changed while it was being rewritten (the game may be "
                                "running); nothing was deleted";
    FileRun run;  // the command's run: the roster kept as TAVOX.DAT.bak before it changes
    Replacement target;
    if (const FileFailure f = beginReplacement(RosterFileName, run, target); f.error != 0)
        return report(
            fatal(std::string(RosterFileName) + ": cannot be rewritten", f.error, f.place));
    if (!target.file.isOpen() || identityOf(target.opened) != identity)
        return report(refused(changed));
    const TerminationDeferred deferred;
    const ReplaceResult result = finishReplacement(target, rewrite.bytes, &roster.file);
    releaseReplacement(target);
    switch (result.outcome) {
        case ReplaceOutcome::Done:
            break;
        case ReplaceOutcome::Changed:
            return report(refused(changed));
        case ReplaceOutcome::InUse:
            return report({ExitLockHeld, std::string(RosterFileName) +
                                             " stayed locked by another program for " +
                                             std::to_string(LockWaitMs / 1000) +
                                             " seconds; nothing was deleted"});
        case ReplaceOutcome::Failed:
            return report(fatal(std::string(RosterFileName) + ": cannot be rewritten; nothing "
                                                              "was deleted",
                                result.failure.error, result.failure.place));
    }
    std::string out = "deleted player " + std::to_string(chosen) + " ";
    appendCp437JsonString(out, playerNameAt(roster, chosen));
    out += "\n";
    return printOptionOutput(*commandLine.program, out, ExitOrderly);
}

int runFind(const CommandLine& commandLine) {
    const std::string_view text = *commandLine.command.value;
    if (text.empty()) return usage(commandLine, "'--find' needs a text to find");
    const Cp437Text needle = cp437FromUtf8(text);
    if (needle.status == Cp437Text::Status::NotUtf8)
        return report(refused("the text to find is not UTF-8"));
    if (needle.status == Cp437Text::Status::Lacking)
        return report(
            refused("no field holds " + asciiJsonString(text) +
                    ": code page 437, the files' character set, lacks a character of it"));
    ByteBuffer records;
    if (Outcome read = readCells(records); !read.done()) return report(read);
    RosterParse parse;
    if (Outcome read = readPlayers(parse); !read.done()) return report(read);
    std::string out;
    std::size_t found = findInCells(out, records.view(), needle.bytes);
    found += findInPlayers(out, parse.roster, needle.bytes);
    return printOptionOutput(*commandLine.program, out, found > 0 ? ExitOrderly : ExitRefused);
}

}  // namespace zelk
