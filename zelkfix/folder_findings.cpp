// The findings of `zelkfix --check`, from the files' bytes: cells, news and mail, roster, and
// the report that says per repair what it would change.
#include "zelkfix/folder_findings.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <iterator>
#include <utility>

#include "common/exchange/json_rows.h"
#include "common/files/cell_record.h"
#include "common/files/headed_text_file.h"
#include "common/files/roster.h"
#include "common/files/text_file.h"
#include "common/terminal/codeset.h"
#include "common/terminal/glyphs.h"
#include "common/terminal/terminal.h"

namespace zelk {

namespace {

// Gathers facts from the bytes of the data files and then words them as a report. Cells and headed
// texts are scanned in pieces, with the unfinished part kept in the scan between calls, while the
// roster is scanned whole. folderReport then builds the lines in a fixed order from the finished
// scans and the file states. A line may also be filed under notes, repairs or backups, and defects
// are collected beside them under short names. folderReportJson writes those groups instead of the
// lines, so a finding has to reach its group to appear in both forms.
constexpr std::uint64_t SmallGame = SmallGameSize;
constexpr std::uint64_t LargeGame = LargeGameSize;

// ---- cells ----

enum class OtherPersons { Blank, ZeroBytes, Person };

// A field of nothing but spaces, as the game and the clearing leave an empty one.
constexpr std::string_view BlankPerson = "                              ";
// A literal of another length would equal no field, and otherPersonsOf would quietly take its
// slower way through the characters for each blank one.
static_assert(BlankPerson.size() == OtherPersonWidth);

// Ranks what the fields hold: a person outweighs zero bytes, and zero bytes outweigh spaces. Zero
// bytes are therefore just noted while the search goes on: a record with a zeroed first field and
// a name in the second is a Person.
OtherPersons otherPersonsOf(std::string_view record) {
    OtherPersons found = OtherPersons::Blank;
    for (const std::size_t offset : OtherPersonOffsets) {
        const std::string_view field = record.substr(offset, OtherPersonWidth);
        if (field == BlankPerson) continue;
        for (const char c : field) {
            if (c == '\0') {
                found = OtherPersons::ZeroBytes;
            } else if (c != ' ') {
                return OtherPersons::Person;
            }
        }
    }
    return found;
}

// Records are numbered by counting them, so they must come in file order and whole. One up to 500
// goes into the lists of both clearing repairs, one from 501 to 1000 into those of the larger
// repair alone.
void examineRecord(CellScan& scan, std::string_view record) {
    const std::uint64_t r = ++scan.examined;
    if (r > LargeGame) return;  // beyond every repair
    const OtherPersons persons = otherPersonsOf(record);
    if (persons == OtherPersons::Person) {
        if (r <= SmallGame) scan.occupied500.add(r);
        scan.occupied1000.add(r);
    } else if (persons == OtherPersons::ZeroBytes) {
        if (r <= SmallGame) scan.zeroed500.add(r);
        scan.zeroed1000.add(r);
    }
    const std::int16_t number = cellNumberOf(reinterpret_cast<const unsigned char*>(record.data()));
    // Both sides are compared as signed numbers, so a negative cell number in the file stays
    // negative and cannot match a record number.
    if (number != static_cast<std::int64_t>(r)) scan.misnumbered.add(r);
}

// ---- report wording ----

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
    std::string text = decimal(n);
    text += ' ';
    text += n == 1 ? one : many;
    return text;
}

std::string byteCount(std::uint64_t n) {
    return groupedNumber(n) + (n == 1 ? " byte" : " bytes");
}

// Shows the numbers that were kept; the dots say that count went on past them.
std::string listed(const NumberList& list) {
    std::string text;
    for (const std::uint64_t n : list.first) {
        if (!text.empty()) text += ", ";
        appendDecimal(text, n);
    }
    if (list.count > list.first.size()) text += ", ...";
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// The index of a data file in BackedUpFiles (and FolderFindings::reasons).
std::size_t indexOf(std::string_view file) {
    // The search stops at the last name without comparing it, so an unknown name gets the last
    // index rather than one outside the table. The order of the names has to match the indexes
    // that the check uses when it stores the reasons.
    std::size_t i = 0;
    while (i + 1 < std::size(BackedUpFiles) && file != BackedUpFiles[i]) ++i;
    return i;
}

// Why a file was not opened or read, for a state other than Read, Missing and TooLarge:
// "a link that leads nowhere", "cannot be read: Permission denied", ...
std::string refusalText(const FolderFindings& f, std::string_view file, FileState state) {
    switch (state) {
        case FileState::ForeignLink:
            return "a link owned by another user in a shared folder";
        case FileState::DanglingLink:
            return "a link that leads nowhere";
        case FileState::Unreadable:
            return "cannot be read: " + f.reasons[indexOf(file)];
        default:
            return "not a regular file";
    }
}

// The defect's short name for such a state.
std::string_view refusalDefect(FileState state) {
    switch (state) {
        case FileState::ForeignLink:
            return "another user's link";
        case FileState::DanglingLink:
            return "a link that leads nowhere";
        case FileState::Unreadable:
            return "cannot be read";
        default:
            return "not a regular file";
    }
}

// The file was refused by the rules of the door (never opened, or not a regular file), or could
// not be read.
bool refused(FileState state) {
    // Missing and TooLarge are left out because the report words them separately: a repair creates
    // a missing file, but stops on a refused one.
    return state == FileState::NotRegular || state == FileState::ForeignLink ||
           state == FileState::DanglingLink || state == FileState::Unreadable;
}

// "ZELK.DAT is not a regular file", "ZELK.DAT cannot be read: Permission denied", ...
std::string isRefused(const FolderFindings& f, std::string_view file, FileState state) {
    // The text for an unreadable file brings its own verb, "cannot be read", so it takes no "is".
    return std::string(file) + (state == FileState::Unreadable ? " " : " is ") +
           refusalText(f, file, state);
}

bool cellsRead(const FolderFindings& f) {
    return f.cellState == FileState::Read;
}

// Why a cell repair cannot be judged from the file, or "" when it was read.
std::string unreadCells(const FolderFindings& f, std::uint64_t cells) {
    // The number of cells appears in this sentence alone; the one for a refused file does without
    // it.
    if (f.cellState == FileState::Missing)
        return "ZELK.DAT is missing (the repair would create it with " + decimal(cells) + " cells)";
    if (refused(f.cellState))
        return isRefused(f, "ZELK.DAT", f.cellState) + " (the repair would stop on it)";
    return "";
}

std::string clearingLine(const FolderFindings& f, int repair, std::uint64_t cells) {
    std::string line = "repair " + decimal(repair) + " (clear " + decimal(cells) + " cells): ";
    if (!cellsRead(f)) return line + unreadCells(f, cells);
    // The caller passes 500 or 1000, and the lists must belong to the same range as the count in
    // the line's opening, or the line would name cells that its repair does not touch.
    const NumberList& occupied = cells == SmallGame ? f.cells.occupied500 : f.cells.occupied1000;
    const NumberList& zeroed = cells == SmallGame ? f.cells.zeroed500 : f.cells.zeroed1000;
    std::vector<std::string> parts;
    if (occupied.count == 0) {
        parts.push_back("no cell holds other persons");
    } else {
        parts.push_back(plural(occupied.count, "cell holds", "cells hold") +
                        " other persons: " + listed(occupied));
    }
    if (zeroed.count > 0) {
        parts.push_back(plural(zeroed.count, "cell holds", "cells hold") +
                        " zero bytes there, which the repair sets to spaces: " + listed(zeroed));
    }
    // Counts the records by the file's length: with 480 of them, the first repair reports 480 of
    // 500 cells and the second 480 of 1000.
    if (f.cells.records < cells) {
        parts.push_back("the file holds " + decimal(f.cells.records) + " of " + decimal(cells) +
                        " cells (the repair would grow it)");
    }
    return line + joined(parts, "; ");
}

// Words one file's half of the line for repair 3. The state is tested first, since the scan of a
// file that was not read says nothing about its contents; then the heading difference chooses
// between whole, cut short and different headings.
std::string headedTextPart(const FolderFindings& f, std::string_view name, FileState state,
                           const HeadedTextScan& scan, const Codeset& shownIn) {
    const std::string file(name);
    if (state == FileState::Missing) return file + " is missing (the repair would create it)";
    if (state != FileState::Read)
        return isRefused(f, file, state) + " (the repair would stop on it)";
    const std::int64_t difference = headingDifference(scan);
    if (difference < 0) {
        const std::uint64_t lines = linesAfterHeadings(scan);
        if (lines == 0) return file + " holds only its headings";
        return file + " holds " + plural(lines, "line", "lines") + " after its headings";
    }
    // A difference at the very end of the file means that all its bytes agree and the rest is
    // absent. A file of 40 matching bytes gives 40 for both; with a wrong byte at offset 10 it
    // gives 10 and goes on to the last message. An empty file gives 0 for both and counts as cut
    // short.
    if (static_cast<std::uint64_t>(difference) == scan.length)
        return file + " ends inside its headings (" + groupedNumber(scan.length) + " of " +
               groupedNumber(scan.headings.size()) + " bytes)";
    // The first line as found, up to its line end, at most one heading line long.
    std::string_view first = scan.start;
    // Without a line end the search gives npos, which the minimum turns into the whole length.
    first = first.substr(0, std::min(first.find_first_of("\r\n"), first.size()));
    // A longer line is cut at 48 bytes, and the dots then follow the closing quote, so that they
    // are not taken for text of the file.
    const std::size_t shown = std::min<std::size_t>(first.size(), 48);
    return file + " does not begin with its headings (first difference at byte " +
           groupedNumber(static_cast<std::uint64_t>(difference)) + "; its first line: \"" +
           shownText(first.substr(0, shown), shownIn) + (first.size() > shown ? "\"...)" : "\")");
}

std::string renumberingLine(const FolderFindings& f) {
    std::string line = "repair 4 (renumber): ";
    if (!cellsRead(f)) {
        if (f.cellState == FileState::Missing)
            return line + "ZELK.DAT is missing (the repair would create it)";
        // The 0 is not shown: a missing file, the one case that prints the number, has been dealt
        // with above.
        return line + unreadCells(f, 0);
    }
    std::vector<std::string> parts;
    // This comes before the test for wrong numbers, because a file without records has none of
    // those either and would be reported as correctly numbered.
    if (f.cells.records == 0) {
        parts.push_back("the file holds no record");
    } else if (f.cells.misnumbered.count == 0) {
        parts.push_back("every record carries its own cell number");
    } else {
        parts.push_back(plural(f.cells.misnumbered.count, "record carries", "records carry") +
                        " another cell number: " + listed(f.cells.misnumbered));
    }
    // Below 500 records either size would grow the file, from 500 to 999 just the larger one, and
    // from 1000 on neither, so nothing is added.
    if (f.cells.records < SmallGame) {
        parts.push_back("renumbering 500 or 1000 cells would grow the file");
    } else if (f.cells.records < LargeGame) {
        parts.push_back("renumbering 1000 cells would grow the file");
    }
    return line + joined(parts, "; ");
}

// Adds exactly one line whatever the state, and with it a defect when the file was not read or its
// length is wrong. What the records hold is left to the repair lines.
void addCellFileLine(const FolderFindings& f, FolderReport& report) {
    if (f.cellState == FileState::Missing) {
        report.lines.push_back("ZELK.DAT: missing");
        report.defects.push_back("ZELK.DAT missing");
        return;
    }
    if (f.cellState != FileState::Read) {
        std::string line = "ZELK.DAT: " + refusalText(f, "ZELK.DAT", f.cellState);
        if (f.cellState == FileState::ForeignLink || f.cellState == FileState::DanglingLink)
            line += ": not opened";
        report.lines.push_back(line);
        report.defects.push_back("ZELK.DAT " + std::string(refusalDefect(f.cellState)));
        return;
    }
    const CellScan& c = f.cells;
    // A file of 1000 bytes gives "3 records and 61 bytes more (1,000 bytes)", as three records
    // take 939 bytes. The odd bytes make it a defect.
    const std::uint64_t partial = partialRecordBytes(c);
    std::string line = "ZELK.DAT: " + plural(c.records, "record", "records");
    if (partial != 0) line += " and " + byteCount(partial) + " more";
    line += " (" + byteCount(c.length) + ")";
    if (partial != 0) {
        line += ": not a whole number of 313-byte records";
        report.defects.push_back("ZELK.DAT length");
    }
    // Surplus records are mentioned without becoming a defect: the repairs leave them alone.
    if (c.records > LargeGame) {
        line += "; " + plural(c.records - LargeGame, "record", "records") +
                " after record 1000, which no repair reaches";
    }
    report.lines.push_back(line);
}

// States other than Read give one line and one defect and return, so the code after the switch can
// rely on a filled scan. Below it, each kind of trouble in the contents adds its own line and
// defect, and several may occur together.
void addRosterLines(const FolderFindings& f, FolderReport& report, const Codeset& shownIn) {
    switch (f.rosterState) {
        case FileState::Missing:
            report.lines.push_back("TAVOX.DAT: missing (the player editor stops on it)");
            report.defects.push_back("TAVOX.DAT missing");
            return;
        case FileState::NotRegular:
        case FileState::ForeignLink:
        case FileState::DanglingLink:
        case FileState::Unreadable: {
            std::string line = "TAVOX.DAT: " + refusalText(f, "TAVOX.DAT", f.rosterState);
            if (f.rosterState == FileState::ForeignLink || f.rosterState == FileState::DanglingLink)
                line += ": not opened";
            report.lines.push_back(line + " (the player editor stops on it)");
            report.defects.push_back("TAVOX.DAT " + std::string(refusalDefect(f.rosterState)));
            return;
        }
        case FileState::TooLarge:
            report.lines.push_back("TAVOX.DAT: larger than " + byteCount(RosterLimit) +
                                   " (not examined; no roster of the game comes near it)");
            report.defects.push_back("TAVOX.DAT too large");
            return;
        case FileState::Read:
            break;
    }
    const RosterScan& r = f.roster;
    std::string line = "TAVOX.DAT: " + plural(r.entries, "entry", "entries");
    // More entries than the table has are pointed out in the line but add no defect.
    if (r.entries > 51) line += " (more than the 51 of the game's table)";
    // The entry that breaks off is not among the counted ones, hence the number plus one: after 12
    // whole entries and 4 more fields, the line says that entry 13 ends after 4 fields. Without a
    // single field there is no entry to name, just trailing spaces.
    if (!r.complete) {
        if (r.fieldsOfLast == 0) {
            line += ", then only spaces (the player editor stops on them)";
        } else {
            line += ", then entry " + std::to_string(r.entries + 1) + " (line " +
                    decimal(r.lineOfLast) + ") ends after " +
                    plural(r.fieldsOfLast, "field", "fields") +
                    " of its 11 (the player editor stops on it)";
        }
        report.defects.push_back("TAVOX.DAT ends inside an entry");
    }
    report.lines.push_back(line);
    if (r.quoted.count > 0) {
        std::string quoted = "TAVOX.DAT: " + plural(r.quoted.count, "entry holds", "entries hold") +
                             " a double quote in a field (the player editor deletes no player "
                             "then): ";
        // The numbers, lines and names are read by one index, which relies on scanRoster filling
        // all three together.
        for (std::size_t i = 0; i < r.quoted.first.size(); ++i) {
            if (i > 0) quoted += ", ";
            quoted += std::to_string(r.quoted.first[i]) + " (line " + decimal(r.quotedLines[i]) +
                      ": " + shownText(r.quotedNames[i], shownIn) + ")";
        }
        if (r.quoted.count > r.quoted.first.size()) quoted += ", ...";
        report.lines.push_back(quoted);
        report.defects.push_back("TAVOX.DAT double quote");
    }
    if (r.bareLineFeeds > 0) {
        report.lines.push_back("TAVOX.DAT: " + plural(r.bareLineFeeds, "line ends", "lines end") +
                               " with a line feed alone (LF, not CR LF), the first on line " +
                               decimal(r.firstBareLineFeedLine) +
                               " (the player editor reads the next line's first field wrong)");
        report.defects.push_back("TAVOX.DAT LF-only line ends");
    }
    if (r.afterEndMark > 0) {
        report.lines.push_back("TAVOX.DAT: " + byteCount(r.afterEndMark) +
                               " after the end mark at offset " + groupedNumber(r.endMarkOffset));
        report.defects.push_back("TAVOX.DAT bytes after the end mark");
    }
}

// Must be given the same state and scan as headedTextPart, so that the defect and the repair line
// agree. Headings cut short and headings that differ both give a difference of 0 or more, and so
// share one defect.
void addHeadedTextDefects(std::string_view name, FileState state, const HeadedTextScan& scan,
                          FolderReport& report) {
    const std::string file(name);
    if (state == FileState::Missing) {
        report.defects.push_back(file + " missing");
    } else if (state != FileState::Read) {
        report.defects.push_back(file + " " + std::string(refusalDefect(state)));
    } else if (headingDifference(scan) >= 0) {
        report.defects.push_back(file + " headings");
    }
}

// "ZELK.DAT.bak: 156,500 bytes, made 2026-12-25 14:03:07 UTC", "TAVOX.DAT.bak: none".
std::string backupLine(std::string_view file, const BackupFinding& b) {
    // What is not a regular file leaves the switch and is described by the text found with it,
    // such as "a folder".
    std::string line = std::string(file) + ".bak: ";
    switch (b.kind) {
        case BackupFinding::Kind::None:
            return line + "none";
        case BackupFinding::Kind::Regular:
            return line + byteCount(b.size) + ", made " + utcTime(b.changed);
        case BackupFinding::Kind::TheFile:
            return line + "the file itself (a second name of " + std::string(file) + "), no backup";
        case BackupFinding::Kind::NotRegular:
            break;
    }
    return line + b.what + ", not a backup of ours (not followed)";
}

}  // namespace

std::string utcTime(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // The question mark remains when gmtime_r cannot express the time as a calendar date.
    char text[32] = "?";
    if (gmtime_r(&t, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// The count goes on after the list is full, so that totals stay exact while the memory for the
// numbers stays bounded.
void NumberList::add(std::uint64_t number) {
    ++count;
    if (first.size() < ListedNumbers) first.push_back(number);
}

// Pieces may end anywhere in a record. With pieces of 200 and 500 bytes, the first is kept; 113
// bytes of the second complete record 1, the next 313 are record 2, and 74 wait for the next call.
void addCellBytes(CellScan& scan, std::string_view bytes) {
    scan.length += bytes.size();
    // Taken from the total length rather than from the records examined, so that it stays right
    // when addUnreadCellBytes adds the rest of the file.
    scan.records = scan.length / CellRecordSize;
    if (!scan.pending.empty()) {
        const std::size_t take = std::min(CellRecordSize - scan.pending.size(), bytes.size());
        scan.pending.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // The piece was used up without completing the record, and what has been gathered must
        // survive until the next call.
        if (scan.pending.size() < CellRecordSize) return;
        examineRecord(scan, scan.pending);
        scan.pending.clear();
    }
    // Whole records are examined where they lie in the piece; just the remainder is copied.
    while (bytes.size() >= CellRecordSize) {
        examineRecord(scan, bytes.substr(0, CellRecordSize));
        bytes.remove_prefix(CellRecordSize);
    }
    scan.pending.assign(bytes);
}

// For the end of the file, after the last addCellBytes: these bytes enter the length but are not
// examined, and record bytes added later would be numbered as if these did not exist. A file of
// 1002 records ends with 1000 examined and 1002 counted.
void addUnreadCellBytes(CellScan& scan, std::uint64_t bytes) {
    scan.length += bytes;
    scan.records = scan.length / CellRecordSize;
}

std::uint64_t partialRecordBytes(const CellScan& scan) {
    return scan.length % CellRecordSize;
}

std::string_view newsHeadings() {
    // Built at the first call and kept until the program ends, so the view returned does not
    // dangle.
    static const std::string headings = headingRecords(NewsTitle);
    return headings;
}

std::string_view mailHeadings() {
    static const std::string headings = headingRecords(MailTitle);
    return headings;
}

// The headings have to be set before any bytes are added, since their length decides how many
// bytes are set aside for comparison and where the counting of lines begins.
HeadedTextScan startHeadedText(std::string_view headings) {
    HeadedTextScan scan;
    scan.headings = headings;
    return scan;
}

// Divides the file into two parts: as many bytes as the headings have go to start, and the lines
// are counted in what follows. An end mark among those first bytes is not looked for; it shows up
// as a heading difference instead.
void addHeadedTextBytes(HeadedTextScan& scan, std::string_view bytes) {
    scan.length += bytes.size();
    if (scan.start.size() < scan.headings.size()) {
        const std::size_t take = std::min(scan.headings.size() - scan.start.size(), bytes.size());
        scan.start.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
    }
    // Bytes after the end mark still count towards the length, added above, but no longer as
    // lines.
    if (scan.ended) return;
    // The end of the data is looked for by memchr; the lines before it sixteen bytes at a time.
    const std::size_t end = bytes.find(EndOfData);
    scan.ended = end != std::string_view::npos;
    // When the piece holds no end mark, end is npos and the whole piece is counted. The line state
    // lives in the scan, so a line may run on into the next piece.
    countLineEnds(scan.lines, bytes.substr(0, end));
}

std::uint64_t linesAfterHeadings(const HeadedTextScan& scan) {
    // Text after the last line end is a line too, and openLine adds it.
    return scan.lines.count + (scan.lines.openLine ? 1 : 0);
}

// Gives the offset of the first byte that differs, the number of bytes present when they agree but
// are too few, or -1 when the headings are whole. Indexing the headings by i is in range because
// addHeadedTextBytes does not let start grow longer than they are.
std::int64_t headingDifference(const HeadedTextScan& scan) {
    const std::size_t n = scan.start.size();
    for (std::size_t i = 0; i < n; ++i)
        if (scan.start[i] != scan.headings[i]) return static_cast<std::int64_t>(i);
    if (n < scan.headings.size()) return static_cast<std::int64_t>(n);
    return -1;
}

RosterScan scanRoster(std::string_view bytes) {
    return scanRoster(ByteBuffer(bytes));
}

// Takes the buffer over and hands it to the parser; from then on the bytes are reached through the
// parse, which ends with this function. Positions are therefore turned into line numbers here.
RosterScan scanRoster(ByteBuffer bytes) {
    const RosterParse parse = parseRoster(std::move(bytes));
    RosterScan scan;
    scan.entries = parse.roster.count();
    scan.complete = parse.complete;
    scan.fieldsOfLast = parse.fieldsOfLast;
    if (!parse.complete) scan.lineOfLast = lineAt(parse.roster, parse.startOfLast);
    for (const std::size_t k : entriesWithDoubleQuote(parse.roster)) {
        // The test must come before the number is added. At the last free place the list is one
        // short, so name and line are kept and then the number fills it. The other way round, that
        // number would have no name or line, and addRosterLines would read past the end of both.
        if (scan.quoted.first.size() < ListedNumbers) {
            scan.quotedNames.emplace_back(entryAt(parse.roster, k).playerName);
            scan.quotedLines.push_back(lineAt(parse.roster, entryStart(parse.roster, k)));
        }
        scan.quoted.add(k);
    }
    const BytesAfterEndMark after = bytesAfterEndMark(parse.roster);
    scan.afterEndMark = after.count;
    scan.endMarkOffset = after.offset;
    // The line ends, in the file's bytes before the end mark: a line feed alone ends a line
    // for every other reader, but not for the field reading, which then starts the next
    // entry's first field with it (and drops it from that field: only then are they counted).
    if (!parse.lineFeedsInFields) return scan;
    const std::string_view file = parse.roster.file.bytes.view();
    // Without an end mark, find gives npos and the whole file is searched.
    const std::string_view data = file.substr(0, file.find(EndOfData));
    std::uint64_t line = 1;
    for (std::size_t i = data.find('\n'); i != std::string_view::npos; i = data.find('\n', i + 1)) {
        // A line feed as the very first byte counts as bare, and testing for it first keeps the
        // look at the byte before inside the data.
        if (i == 0 || data[i - 1] != '\r') {
            if (scan.bareLineFeeds == 0) scan.firstBareLineFeedLine = line;
            ++scan.bareLineFeeds;
        }
        ++line;
    }
    return scan;
}

FolderReport folderReport(const FolderFindings& f) {
    return folderReport(f, outputCodeset());
}

// Fixes the order of the report: the cell file, the four repairs, the roster, the backups and last
// the defects. The defects come out in the order in which the steps add them, and the closing line
// has to wait until all of them are in.
FolderReport folderReport(const FolderFindings& f, const Codeset& shownIn) {
    FolderReport report;
    // The lines added since `from` are notes.
    const auto notesSince = [&report](std::size_t from) {
        // Copies everything from the given index to the end, so it has to run before a line of
        // another kind is added.
        report.notes.insert(report.notes.end(),
                            report.lines.begin() + static_cast<std::ptrdiff_t>(from),
                            report.lines.end());
    };
    const auto addRepair = [&report](std::string line) {
        // The copy comes before the move: afterwards the string may be empty.
        report.repairs.push_back(line);
        report.lines.push_back(std::move(line));
    };
    addCellFileLine(f, report);
    notesSince(0);
    addRepair(clearingLine(f, 1, SmallGame));
    addRepair(clearingLine(f, 2, LargeGame));
    addRepair(
        "repair 3 (news and mail): " + headedTextPart(f, "ZELK.TXT", f.newsState, f.news, shownIn) +
        "; " + headedTextPart(f, "MAIL.TXT", f.mailState, f.mail, shownIn));
    addHeadedTextDefects("ZELK.TXT", f.newsState, f.news, report);
    addHeadedTextDefects("MAIL.TXT", f.mailState, f.mail, report);
    addRepair(renumberingLine(f));
    // Wrong cell numbers are a defect, while other persons and zero bytes in cells appear just in
    // the lines of the clearing repairs.
    if (cellsRead(f) && f.cells.misnumbered.count > 0)
        report.defects.push_back("ZELK.DAT cell numbers");
    const std::size_t rosterLines = report.lines.size();
    addRosterLines(f, report, shownIn);
    notesSince(rosterLines);
    // File names and backup findings are matched by index, so both must keep the same order.
    for (std::size_t i = 0; i < std::size(BackedUpFiles); ++i) {
        report.backups.push_back(backupLine(BackedUpFiles[i], f.backups[i]));
        report.lines.push_back(report.backups.back());
        // A backup that is the data file under a second name protects nothing, as a change to one
        // changes both; a backup that does not exist is no defect.
        if (f.backups[i].kind == BackupFinding::Kind::TheFile)
            report.defects.push_back(std::string(BackedUpFiles[i]) + ".bak is the file itself");
    }
    if (report.defects.empty()) {
        report.lines.push_back("defects: none");
    } else {
        report.lines.push_back("defects: " + decimal(report.defects.size()) + " (" +
                               joined(report.defects, "; ") + ")");
    }
    return report;
}

// The notes on paths arrive separately and are appended to a copy, because the report itself is
// not to be changed. "healthy" rests on the same test as the check's exit status: no defects.
std::string folderReportJson(const FolderReport& report, std::span<const std::string> pathNotes) {
    std::vector<std::string> notes = report.notes;
    notes.insert(notes.end(), pathNotes.begin(), pathNotes.end());
    // The spans refer to the vectors without owning them, so the combined notes must live until
    // the text has been built.
    const JsonReportMember members[] = {
        {"healthy", report.defects.empty()},
        {"defects", std::span<const std::string>(report.defects)},
        {"notes", std::span<const std::string>(notes)},
        {"repairs", std::span<const std::string>(report.repairs)},
        {"backups", std::span<const std::string>(report.backups)},
    };
    std::string out;
    appendJsonReport(out, members);
    return out;
}

std::string shownText(std::string_view bytes) {
    return shownText(bytes, outputCodeset());
}

std::string shownText(std::string_view bytes, const Codeset& codeset) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, bytes from 128 up are negative and would index before the table;
        // the cast turns -56 into 200.
        const SentGlyph& glyph = codeset.sent[static_cast<unsigned char>(c)];
        out.append(glyph.bytes, glyph.size);
    }
    return out;
}

std::string groupedNumber(std::uint64_t number) {
    char digits[24];
    // to_chars writes no terminating zero, so the length is taken from the pointer it returns. The
    // largest 64-bit number has 20 digits and fits.
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const auto size = static_cast<std::size_t>(end - digits);
    std::string text;
    text.reserve(size + size / 3);
    // For 156500 the size is 6, and at i = 3 the three digits left bring the comma: 156,500. The
    // test for i > 0 keeps one from the front.
    for (std::size_t i = 0; i < size; ++i) {
        // A comma before each group of three digits from the right.
        if (i > 0 && (size - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace zelk
