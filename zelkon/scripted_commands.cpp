// The scripted commands: their files opened, locked, read and written through the files layer
// (the door, the shared lock of a read, the cell file, the replacement); what they find and
// change is worked out by zelkon/cell_rows.* and zelkon/text_search.*.
//
// A change of ZELK.DAT is made through the cell file, as the field editing makes it: under the
// exclusive lock, the backup ZELK.DAT.bak made by a copy before the first record written, each
// record read again right before it is written with only the named fields put onto it (the
// game's writes to the other fields are kept), written in place, then flushed. A write that
// fails puts back the records already written. Termination signals wait while the records are
// written.
#include "zelkon/scripted_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/exchange/json_rows.h"
#include "common/files/byte_buffer.h"
#include "common/files/cell_file.h"
#include "common/files/data_file.h"
#include "common/files/file_run.h"
#include "common/files/replacement.h"
#include "common/files/roster.h"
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
constexpr FailurePlace ReadingFile{0x3500, 0x0030};      // a read of a data file
constexpr FailurePlace RosterEndsEarly{0x3500, 0x0040};  // an entry without its 11 fields
constexpr FailurePlace RosterTooLarge{0x3500, 0x0090};
// The program whose commands these are, as its messages and reports name it.
constexpr std::string_view ProgramName = "zelkon";
// The largest input an import reads, and the largest roster read: far above any game's.
constexpr std::size_t InputLimit = WholeFileLimit;
constexpr std::size_t CellFileLimit = std::numeric_limits<std::size_t>::max() / 4;
// The highest record number the cell file takes.
constexpr std::size_t HighestRecord = std::numeric_limits<std::int32_t>::max();

// How a command ended, when not with its output: the status, and the message after "zelkon: ";
// a fatal one has the failure instead, for the line that names its file and the report.
struct Outcome {
    int status = ExitOrderly;
    std::string message;
    FileFailure failure;
    bool done() const { return status == ExitOrderly; }
};

Outcome refused(std::string message) {
    return {ExitRefused, std::move(message), {}};
}

Outcome fatal(FileFailure failure) {
    return {ExitFatal, "", std::move(failure)};
}

// A fatal failure of the command's own: `file` and the reason.
Outcome fatal(std::string_view file, std::string_view reason, int error, FailurePlace place) {
    FileFailure failure = refusedFailure(error, place, reason);
    failure.file = std::string(file);
    return fatal(std::move(failure));
}

// A read of `file` that failed with `err`.
Outcome readFailed(std::string_view file, int err) {
    FileFailure failure = systemFailure(err, FileStep::Transferring, ReadingFile);
    failure.file = std::string(file);
    return fatal(std::move(failure));
}

// Another program held the lock of `file` for the whole wait: nothing was `done`.
Outcome lockHeld(std::string_view file, std::string_view done) {
    return {ExitLockHeld,
            std::string(file) + " stayed locked by another program for " +
                std::to_string(LockWaitMs / 1000) + " seconds; nothing was " + std::string(done),
            {}};
}

// A failure of the files layer as the commands answer it: a missing file (or a link that leads
// to none) is refused, a lock held by another program for the whole wait asks for a later try,
// anything else is fatal.
Outcome answerTo(FileFailure failure) {
    if (failure.refused == Refusal::Missing) return refused(failure.file + ": no such file");
    if (failure.refused == Refusal::DanglingLink)
        return refused(failure.file + ": a symbolic link that leads to no file");
    if (failure.lockHeld) return lockHeld(failure.file, "done");
    return fatal(std::move(failure));
}

// The message on standard error, or for a fatal outcome the line that names the file (with what
// `run` has changed) and the report's line after it; returns the status.
int report(const Outcome& outcome, const FileRun* run = nullptr) {
    std::string text = std::string(ProgramName) + ": ";
    if (outcome.status == ExitFatal) {
        const FileFailure& failure = outcome.failure;
        // A termination signal cut the step short: the program ends by it.
        if (failure.interrupted()) actOnPendingTermination();
        const ChangedFiles none;
        text += causeLine(causeOf(failure), run != nullptr ? run->changes : none) + "\n" +
                fatalReportLine(failure.error, failure.place, moduleNameOf(ProgramName));
    } else {
        text += outcome.message;
    }
    writeFully(STDERR_FILENO, text + "\n");
    return outcome.status;
}

int usage(const CommandLine& commandLine, std::string_view message) {
    return refuseCommandLine(*commandLine.program, message);
}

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

// ---- data files read ----

// The whole of a data file, read under its shared lock, which is let go before this returns.
Outcome readLocked(const char* name, std::size_t limit, ByteBuffer& bytes) {
    OpenedFile file;
    if (FileFailure f = openLockedForReading(name, nullptr, file)) return answerTo(std::move(f));
    const auto length = static_cast<std::size_t>(file.identity.st_size);
    if (const int err = readOpenFile(file.fd.get(), length, limit, bytes); err != 0)
        return readFailed(name, err);
    return {};
}

// Drops a partial record at the end of the records read.
void wholeRecordsOnly(ByteBuffer& records) {
    records.shrink(records.size() - records.size() % CellRecordSize);
}

// ZELK.DAT's whole records, read under its shared lock.
Outcome readCells(ByteBuffer& records) {
    Outcome read = readLocked(CellFileName, CellFileLimit, records);
    wholeRecordsOnly(records);
    return read;
}

// Why a roster read ends inside an entry: "entry 4 ends after 3 of its 11 fields".
std::string entryEndsEarly(const RosterParse& parse) {
    return "entry " + std::to_string(parse.roster.count() + 1) + " ends after " +
           std::to_string(parse.fieldsOfLast) + " of its 11 fields";
}

// The roster, read under its shared lock, whole entries only: one that ends before its
// eleventh field is fatal, as it is for the player editor.
Outcome readPlayers(RosterParse& parse) {
    ByteBuffer bytes;
    if (Outcome read = readLocked(RosterFileName, InputLimit, bytes); !read.done()) return read;
    if (bytes.size() > InputLimit) {
        return fatal(RosterFileName, "larger than " + std::to_string(InputLimit >> 20) + " MiB",
                     ErrPathFileAccess, RosterTooLarge);
    }
    parse = parseRoster(std::move(bytes));
    if (!parse.complete)
        return fatal(RosterFileName, entryEndsEarly(parse), ErrInputPastEnd, RosterEndsEarly);
    return {};
}

// ---- ZELK.DAT changed ----

// The changes of one cell, as they are to be made.
struct CellChange {
    std::size_t cell = 0;
    const CellEdit* edit = nullptr;
};

// ZELK.DAT opened through the cell file for a change of its records (never created) and locked
// exclusively; how many whole records it holds now into `count`.
Outcome openForChange(CellFile& cells, std::size_t& count) {
    if (FileFailure f = cells.openExisting()) return answerTo(std::move(f));
    if (FileFailure f = cells.lock()) return answerTo(std::move(f));
    struct stat now {};
    if (fstat(cells.fd.get(), &now) != 0) return readFailed(CellFileName, errno);
    count = std::min(static_cast<std::size_t>(now.st_size) / CellRecordSize, HighestRecord);
    return {};
}

// The same, with the whole records it holds read into `records`.
Outcome readForChange(CellFile& cells, ByteBuffer& records) {
    std::size_t count = 0;
    if (Outcome opened = openForChange(cells, count); !opened.done()) return opened;
    if (const int err =
            readOpenFile(cells.fd.get(), count * CellRecordSize, CellFileLimit, records);
        err != 0)
        return readFailed(CellFileName, err);
    wholeRecordsOnly(records);
    return {};
}

// Makes the changes in ZELK.DAT, open and locked for them (openForChange), as one change of the
// cell file: each record read again, changed by its fields and written when that changes it,
// the backup made before the first; then the records flushed. The change lines of what was
// written go to `lines`.
Outcome makeChanges(CellFile& cells, std::span<const CellChange> changes, std::string& lines) {
    const TerminationDeferred deferred;
    cells.beginChange();
    for (const CellChange& change : changes) {
        const auto n = static_cast<std::int32_t>(change.cell);
        CellRecord record;
        if (FileFailure f = cells.readRecord(n, record)) return fatal(std::move(f));
        if (cells.lastFileLength >= 0) {
            // Cut short under our lock, by the game: the cell is no longer there, and the
            // records written before it are put back.
            const auto count = static_cast<std::size_t>(cells.lastFileLength) / CellRecordSize;
            cells.close();
            return refused(noSuchCell(static_cast<std::int64_t>(change.cell), count));
        }
        const CellRecordBytes before = encodeCellRecord(record);
        CellRecordBytes after = before;
        applyEdit(after, *change.edit);
        if (after == before) continue;  // the game has made it so meanwhile
        if (FileFailure f = cells.writeRecord(n, decodeCellRecord(after)))
            return fatal(std::move(f));
        appendChangeLines(lines, change.cell, before, after);
    }
    if (FileFailure f = cells.finishChange()) return fatal(std::move(f));
    return {};
}

// The record of `cell` of the records read, as bytes.
CellRecordBytes recordAt(const ByteBuffer& records, std::size_t cell) {
    CellRecordBytes bytes;
    std::memcpy(bytes.data(), records.data() + (cell - 1) * CellRecordSize, CellRecordSize);
    return bytes;
}

// --set's change of one cell, through the open cell file; with `dryRun`, only its lines, from
// the records read under the shared lock.
Outcome setCell(CellFile& cells, std::int64_t cell, const CellEdit& edit, bool dryRun,
                std::string& lines) {
    if (dryRun) {
        ByteBuffer records;
        if (Outcome read = readCells(records); !read.done()) return read;
        const std::size_t count = records.size() / CellRecordSize;
        if (cell < 1 || static_cast<std::uint64_t>(cell) > count)
            return refused(noSuchCell(cell, count));
        const auto n = static_cast<std::size_t>(cell);
        const CellRecordBytes before = recordAt(records, n);
        CellRecordBytes after = before;
        applyEdit(after, edit);
        appendChangeLines(lines, n, before, after);
        return {};
    }
    std::size_t count = 0;
    if (Outcome opened = openForChange(cells, count); !opened.done()) return opened;
    if (cell < 1 || static_cast<std::uint64_t>(cell) > count)
        return refused(noSuchCell(cell, count));
    const CellChange change{static_cast<std::size_t>(cell), &edit};
    return makeChanges(cells, {&change, 1}, lines);
}

// ---- the input of an import ----

std::string systemError(int err) {
    return std::strerror(err);
}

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

// ---- TAVOX.DAT rewritten without a player ----

// The roster read as the player editor reads it: put back in place only if the file still is
// that file with those bytes (or whole lines appended since, which are carried over). An entry
// that ends before its eleventh field is fatal.
Outcome readRosterToDelete(RosterParse& parse) {
    FileSnapshot snapshot;
    if (FileFailure f = readWholeFile(RosterFileName, snapshot)) return answerTo(std::move(f));
    const FileIdentity identity = snapshot.identity;
    parse = parseRoster(std::move(snapshot.bytes));
    parse.roster.file.identity = identity;
    if (!parse.complete)
        return fatal(RosterFileName, entryEndsEarly(parse), ErrInputPastEnd, RosterEndsEarly);
    return {};
}

// The rewrite of the roster without player `number`, refused when there is no such player,
// when its name is not `expected`, and where the rewrite could not carry the rest whole.
Outcome rewriteWithout(const Roster& roster, std::int64_t number, std::string_view expected,
                       RosterRewrite& rewrite) {
    const std::size_t count = roster.count();
    if (number < 1 || static_cast<std::uint64_t>(number) > count) {
        return refused("no player " + std::to_string(number) + ": TAVOX.DAT has " +
                       (count == 1 ? std::string("1 player") : std::to_string(count) + " players"));
    }
    const auto chosen = static_cast<std::size_t>(number);
    const std::string name = utf8FromCp437(playerNameAt(roster, chosen));
    if (name != expected) {
        return refused("player " + std::to_string(chosen) + " is " + asciiJsonString(name) +
                       ", not " + asciiJsonString(std::string(expected)) + "; nothing was deleted");
    }
    rewrite = rosterRewrite(roster, chosen);
    if (rewrite.refusal == RosterRewrite::Refusal::DoubleQuote) {
        return refused("entry " + std::to_string(rewrite.quotedEntry) +
                       " of TAVOX.DAT holds a double quote (\") in a field, which the file "
                       "cannot carry; nothing was deleted");
    }
    if (rewrite.refusal == RosterRewrite::Refusal::BytesAfterEndMark) {
        const std::size_t after = rewrite.afterMark.count;
        return refused(
            "TAVOX.DAT holds " + std::to_string(after) + (after == 1 ? " byte" : " bytes") +
            " after its end mark (byte 26) at offset " + std::to_string(rewrite.afterMark.offset) +
            ", which a rewrite would drop; nothing was deleted");
    }
    return {};
}

// The rewrite put in place of the roster read, only while TAVOX.DAT still is that file with its
// bytes (or whole lines appended since, carried over).
Outcome putRewriteInPlace(FileRun& run, const Roster& roster, RosterRewrite& rewrite) {
    const std::string changed = std::string(RosterFileName) +
                                " changed while it was being rewritten (the game may be "
                                "running); nothing was deleted";
    Replacement target;
    if (FileFailure f = beginReplacement(RosterFileName, run, target)) return fatal(std::move(f));
    if (!target.file.isOpen() || identityOf(target.opened) != roster.file.identity)
        return refused(changed);
    const TerminationDeferred deferred;
    ReplaceResult result = finishReplacement(target, rewrite.bytes, &roster.file);
    releaseReplacement(target);
    switch (result.outcome) {
        case ReplaceOutcome::Done:
            return {};
        case ReplaceOutcome::Changed:
            return refused(changed);
        case ReplaceOutcome::InUse:
            return lockHeld(RosterFileName, "deleted");
        case ReplaceOutcome::Failed:
            break;
    }
    return fatal(std::move(result.failure));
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
    FileRun run;  // the command's run: ZELK.DAT kept as ZELK.DAT.bak before it changes
    CellFile cells(run);
    std::string lines;
    if (Outcome made = setCell(cells, cell, set.edit, dryRun, lines); !made.done())
        return report(made, &run);
    cells.close();  // the lock is let go before the lines are written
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

    FileRun run;  // the command's run: ZELK.DAT kept as ZELK.DAT.bak before it changes
    CellFile cells(run);
    ByteBuffer records;
    if (Outcome read = dryRun ? readCells(records) : readForChange(cells, records); !read.done())
        return report(read, &run);
    const std::size_t count = records.size() / CellRecordSize;
    if (const std::string outside = cellsOutside(reading, count); !outside.empty())
        return report(refused(source + ": " + outside));
    // The rows that change their cell, as the file holds it now.
    std::vector<CellChange> changes;
    std::string lines;
    for (const CellEdit& edit : reading.edits) {
        const auto n = static_cast<std::size_t>(edit.cell);
        const CellRecordBytes before = recordAt(records, n);
        CellRecordBytes after = before;
        applyEdit(after, edit);
        if (after == before) continue;
        changes.push_back({n, &edit});
        if (dryRun) appendChangeLines(lines, n, before, after);
    }
    if (!dryRun && !changes.empty()) {
        if (Outcome made = makeChanges(cells, changes, lines); !made.done())
            return report(made, &run);
    }
    cells.close();
    return printOptionOutput(*commandLine.program, lines, ExitOrderly);
}

int runDeletePlayer(const CommandLine& commandLine) {
    std::int64_t number = 0;
    if (!readWholeNumber(*commandLine.command.value, number))
        return usage(commandLine, "'--delete-player' needs a player number, not " +
                                      quoted(*commandLine.command.value));
    const std::string_view expected = *givenSetting(commandLine, "--expect-name")->value;
    RosterParse parse;
    if (Outcome read = readRosterToDelete(parse); !read.done()) return report(read);
    const Roster& roster = parse.roster;
    RosterRewrite rewrite;
    if (Outcome allowed = rewriteWithout(roster, number, expected, rewrite); !allowed.done())
        return report(allowed);
    FileRun run;  // the command's run: the roster kept as TAVOX.DAT.bak before it changes
    if (Outcome put = putRewriteInPlace(run, roster, rewrite); !put.done())
        return report(put, &run);
    const auto chosen = static_cast<std::size_t>(number);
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
