// What `zelkfix --check` finds in a game folder, worked out from the files' bytes alone: what
// each repair would change, which findings are defects, and the report's lines. Pure: the
// reading of the files (read-only, under shared locks) is zelkfix/folder_check.cpp.
//
// A defect is what a repair exists to mend or what stops a program, and what a healthy running
// game never shows: a record of ZELK.DAT whose cell number is not its position, a ZELK.DAT
// whose length is not a whole number of records, news or mail whose first 96 bytes are not
// their two heading lines, a missing data file (or one that is not a regular file, or that
// cannot be read), a roster that the player editor stops on (an entry that ends before its
// eleventh field) or refuses to rewrite (a double quote inside a field), or whose lines end with
// a line feed alone. Other persons in cells, lines of news and mail,
// more than 51 players and a ZELK.DAT shorter than a game are normal findings.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/byte_buffer.h"
#include "common/files/cell_record.h"
#include "common/terminal/codeset.h"
#include "zelkfix/line_ends.h"

namespace zelk {

// How many numbers a finding lists; a longer list ends in ", ...".
inline constexpr std::size_t ListedNumbers = 10;

// A count of numbered things with the first ListedNumbers of their numbers.
struct NumberList {
    std::uint64_t count = 0;
    std::vector<std::uint64_t> first;
    void add(std::uint64_t number);
};

// ---- ZELK.DAT ----

// The cell file as seen so far. Its bytes from the start are fed in pieces of any size by
// addCellBytes, up to the last record any repair touches (record 1000); the rest of the file
// is counted by its size (addUnreadCellBytes), never read.
struct CellScan {
    std::uint64_t length = 0;    // bytes of the file, fed or counted
    std::uint64_t records = 0;   // whole 313-byte records among them
    std::uint64_t examined = 0;  // records examined (at most 1000)
    std::string pending;         // the bytes fed of a record not yet whole
    // Cells whose other-person fields the occupant clearing of a 500-cell and of a 1000-cell
    // game would change: some field holds a byte that is neither a space nor a zero byte
    // (a person), or, in `zeroed`, only spaces and zero bytes with at least one zero byte
    // (a record the game never wrote: the repair sets such fields to spaces too).
    NumberList occupied500, occupied1000;
    NumberList zeroed500, zeroed1000;
    // Records 1 to 1000 whose cell number is not their record number.
    NumberList misnumbered;
};
void addCellBytes(CellScan& scan, std::string_view bytes);
void addUnreadCellBytes(CellScan& scan, std::uint64_t bytes);
// The bytes after the last whole record.
std::uint64_t partialRecordBytes(const CellScan& scan);
// How many bytes of the cell file the scan reads: the first 1000 records, those a repair
// touches.
inline constexpr std::uint64_t ExaminedCellBytes = std::uint64_t{LargeGameSize} * CellRecordSize;

// ---- ZELK.TXT and MAIL.TXT ----

// The two heading lines that the news and mail reset writes, 96 bytes each.
std::string_view newsHeadings();
std::string_view mailHeadings();

// A news or mail file as seen so far, fed in pieces by addHeadedTextBytes.
struct HeadedTextScan {
    std::string_view headings;  // what its first 96 bytes must be (newsHeadings, mailHeadings)
    std::uint64_t length = 0;
    std::string start;  // its first bytes, at most as many as the headings
    // The line ends after the headings, up to a byte 26 (the end of the data for the game's
    // readers), and whether such a byte has come.
    LineEnds lines;
    bool ended = false;
};
HeadedTextScan startHeadedText(std::string_view headings);
void addHeadedTextBytes(HeadedTextScan& scan, std::string_view bytes);
// The lines after the headings (a last line without a line end counts).
std::uint64_t linesAfterHeadings(const HeadedTextScan& scan);
// The offset of the first byte that differs from the headings (the length when the file ends
// inside them), or -1 when the file begins with its headings.
std::int64_t headingDifference(const HeadedTextScan& scan);

// ---- TAVOX.DAT ----

// The roster as the player editor reads it (the roster reader's own parseRoster): the field
// reading of the text files (fields in double quotes or up to a comma or a line end, zero
// bytes dropped, a byte 26 ending the data), eleven fields per entry, the end tested only
// before an entry.
struct RosterScan {
    std::size_t entries = 0;  // whole entries
    // False when the data ends inside an entry; `fieldsOfLast` fields of it were read, and it
    // starts on line `lineOfLast`.
    bool complete = true;
    std::size_t fieldsOfLast = 0;
    std::uint64_t lineOfLast = 0;
    // Whole entries with a double quote in a field, the player names of the first ones and
    // the lines they start on.
    NumberList quoted;
    std::vector<std::string> quotedNames;
    std::vector<std::uint64_t> quotedLines;
    // Line feeds not after a carriage return (the game ends its lines with CR LF): how many, and
    // the line the first one ends.
    std::uint64_t bareLineFeeds = 0;
    std::uint64_t firstBareLineFeedLine = 0;
    // Bytes after the end mark (the first byte 26) that are not all 26 or 0: how many follow
    // it (0: none such), and its offset.
    std::uint64_t afterEndMark = 0;
    std::uint64_t endMarkOffset = 0;
};
RosterScan scanRoster(ByteBuffer bytes);
RosterScan scanRoster(std::string_view bytes);

// The largest roster that is looked at; a larger one is reported, not read.
inline constexpr std::uint64_t RosterLimit = std::uint64_t{64} << 20;

// ---- the folder ----

enum class FileState {
    Read,          // a regular file, read (the cell file up to record 1000)
    Missing,       // no file of that name
    NotRegular,    // a folder, a device, a pipe: not read
    TooLarge,      // the roster beyond RosterLimit: not read
    ForeignLink,   // a link owned by another user in a shared folder: not opened
    DanglingLink,  // a link that leads nowhere: not opened
    Unreadable,    // it could not be opened or read (FolderFindings::reasons says why)
};

// ---- the backups ----

// What is beside a data file under the name of its backup, NAME.bak (looked at without
// following a link).
struct BackupFinding {
    enum class Kind {
        None,        // no such name
        Regular,     // a regular file: a backup
        NotRegular,  // anything else: not a backup of ours, not followed
        TheFile,     // a second name of the data file itself: no backup at all (a defect)
    };
    Kind kind = Kind::None;
    std::uint64_t size = 0;
    std::int64_t changed = 0;  // its change time, seconds since 1970 (UTC)
    std::string what;          // for NotRegular: "a symbolic link", "a folder", ...
};

// "2026-12-25 14:03:07 UTC".
std::string utcTime(std::int64_t seconds);

struct FolderFindings {
    FileState cellState = FileState::Missing;
    CellScan cells;
    FileState newsState = FileState::Missing;
    HeadedTextScan news = startHeadedText(newsHeadings());
    FileState mailState = FileState::Missing;
    HeadedTextScan mail = startHeadedText(mailHeadings());
    FileState rosterState = FileState::Missing;
    RosterScan roster;
    // The backups of ZELK.DAT, ZELK.TXT, MAIL.TXT and TAVOX.DAT, in that order.
    BackupFinding backups[4];
    // Why each of them, in the same order, could not be read (Unreadable): the system's reason,
    // or its lock held elsewhere for the whole wait.
    std::string reasons[4];
};

// The data files in the order of FolderFindings::backups.
inline constexpr const char* BackedUpFiles[4] = {"ZELK.DAT", "ZELK.TXT", "MAIL.TXT", "TAVOX.DAT"};

struct FolderReport {
    std::vector<std::string> lines;    // the report, one finding per line, without line ends
    std::vector<std::string> defects;  // the short names of the defects found
    // The lines again by what they say: the four repairs' lines, the four backups' lines, and
    // the others but the last (the files' own lines: ZELK.DAT's, TAVOX.DAT's).
    std::vector<std::string> repairs;
    std::vector<std::string> backups;
    std::vector<std::string> notes;
};
// The report: ZELK.DAT, repairs 1 to 4, TAVOX.DAT, the backups, then "defects: none" or the
// defects (a backup is never one; a NAME.bak that is the file itself is).
// Text from the files is shown as the screens show it (shownText).
FolderReport folderReport(const FolderFindings& findings);
// The same with the text from the files in `shownIn` in place of the output's character set.
FolderReport folderReport(const FolderFindings& findings, const Codeset& shownIn);

// The report as one JSON object (--check --format=json), on lines of its own and ended by a line
// end: "healthy" (true when there is no defect), "defects" (their short names), "notes" (the
// report's notes, then `pathNotes`), "repairs" and "backups" (their lines), in that order.
std::string folderReportJson(const FolderReport& report, std::span<const std::string> pathNotes);

// Bytes of a data file as text for the report: printable ASCII as it is, every other byte as
// its code page 437 glyph in the output's character set (UTF-8 unless the locale or --charset
// chose another), byte 7 included (shown, not sounded), byte 0 as a blank; so no byte of a
// data file reaches a terminal as a control.
std::string shownText(std::string_view bytes);
std::string shownText(std::string_view bytes, const Codeset& codeset);

// 156500 gives "156,500".
std::string groupedNumber(std::uint64_t number);
// The number's decimal digits, after a minus sign when it is negative.
template <std::integral Number>
void appendDecimal(std::string& text, Number number) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}
template <std::integral Number>
std::string decimal(Number number) {
    std::string text;
    appendDecimal(text, number);
    return text;
}

}  // namespace zelk
