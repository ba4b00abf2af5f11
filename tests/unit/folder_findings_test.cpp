// The findings of zelkfix --check from the files' bytes: cells, news and mail headings and
// lines, the roster as the player editor reads it, and the report's wording.
#include "zelkfix/folder_findings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/files/roster.h"
#include "common/terminal/codeset.h"

namespace zelk {
namespace {

// Builds the bytes of the cell, news, mail and roster files in memory and checks what the scanners
// and the report make of them. Cell and headed-text scans keep their state between calls, so tests
// feed them in pieces; scanRoster takes the whole text at once. The report tests start from
// healthyFolder, change one or more findings, and compare the sentences folderReport derives from
// them. Records, roster entries and lines count from 1, while indexes into report lines, backups
// and reasons count from 0.
constexpr std::size_t RecordSize = 313;

// Record r: cell number r, every text field spaces, no other person.
std::string record(int r) {
    // Starting from spaces leaves the other-person fields empty: a field of spaces counts neither
    // as occupied nor as zeroed.
    std::string bytes(RecordSize, ' ');
    // The cell number takes two bytes, low byte first: 300 is stored as 44 and 1, since 44 + 1 *
    // 256 = 300.
    bytes[0] = static_cast<char>(r & 0xFF);
    bytes[1] = static_cast<char>((r >> 8) & 0xFF);
    // These two-byte integers must not keep their spaces, which would read as 8224 (0x2020). The
    // last one fills bytes 311 and 312, the end of the record. Their zero bytes do not put a
    // record in the zeroed lists, because they lie outside the other-person fields.
    for (const std::size_t integer : {32, 34, 36, 38, 40, 72, 279, 311}) {
        bytes[integer] = '\0';
        bytes[integer + 1] = '\0';
    }
    return bytes;
}

// Overwrites the start of one 30-byte other-person field and returns the changed copy; field 2
// starts at 94 + 60 = 154. The record keeps its length because as many bytes go in as come out. A
// name over 30 bytes would run on into what follows the field.
std::string withOtherPerson(std::string bytes, std::size_t field, std::string_view name) {
    bytes.replace(94 + 30 * field, name.size(), name);
    return bytes;
}

// Joins records 1 to count, so that each carries the number of its own place and a scan finds
// nothing misnumbered.
std::string cells(int count) {
    std::string bytes;
    for (int r = 1; r <= count; ++r) bytes += record(r);
    return bytes;
}

// Gives the numbers a list names, which stop at ten; the full total is in count, so tests with
// more findings check both.
std::vector<std::uint64_t> numbers(const NumberList& list) {
    return list.first;
}

TEST(CellScan, OtherPersonsZeroBytesAndCellNumbersPerRecord) {
    std::string file = cells(1002);
    auto put = [&](int r, const std::string& bytes) {
        // Record r starts at (r - 1) * 313. The replacement has the same length, so the records
        // after it keep their places.
        file.replace(static_cast<std::size_t>(r - 1) * RecordSize, RecordSize, bytes);
    };
    put(3, withOtherPerson(record(3), 0, "ANNA"));
    put(4, withOtherPerson(record(4), 2, "        X"));  // spaces, then a person
    // Thirty zero bytes fill the field exactly, so the record is zeroed but holds no person.
    put(5, withOtherPerson(record(5), 1, std::string(30, '\0')));
    // Field 0 gets one zero byte before its spaces and field 1 gets a person. The length argument
    // is needed because a literal that starts with a zero byte would otherwise give an empty
    // string.
    put(6, withOtherPerson(withOtherPerson(record(6), 0, std::string("\0", 1)), 1, "B"));
    put(7, record(8));                                   // carries another number
    put(600, withOtherPerson(record(600), 0, "CARL"));   // only the 1000-cell game
    put(700, std::string(RecordSize, '\0'));             // never written: number 0, zero bytes
    put(1001, withOtherPerson(record(5), 0, "BEYOND"));  // beyond every repair

    // The same findings whatever the pieces the file comes in.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{312}, std::size_t{4096}, file.size()}) {
        SCOPED_TRACE(piece);
        CellScan scan;
        // The scan has to carry a partly read record from call to call: pieces of one byte split
        // even the cell number, and pieces of 312 end one byte earlier in the record each time.
        // substr shortens the last piece to what is left.
        for (std::size_t at = 0; at < file.size(); at += piece)
            addCellBytes(scan, std::string_view(file).substr(at, piece));
        EXPECT_EQ(scan.length, 1002u * RecordSize);
        // The record count covers the whole file, although the lists below stop at record 1000.
        EXPECT_EQ(scan.records, 1002u);
        EXPECT_EQ(partialRecordBytes(scan), 0u);
        // Record 6 has both a zero byte and a person and counts as occupied only; the zeroed lists
        // below leave it out.
        EXPECT_EQ(numbers(scan.occupied500), (std::vector<std::uint64_t>{3, 4, 6}));
        EXPECT_EQ(numbers(scan.occupied1000), (std::vector<std::uint64_t>{3, 4, 6, 600}));
        EXPECT_EQ(numbers(scan.zeroed500), (std::vector<std::uint64_t>{5}));
        EXPECT_EQ(numbers(scan.zeroed1000), (std::vector<std::uint64_t>{5, 700}));
        // Record 7 carries 8 and record 700 carries 0. Record 1001 carries 5 but is not listed,
        // because it lies past the 1000 cells the lists cover.
        EXPECT_EQ(numbers(scan.misnumbered), (std::vector<std::uint64_t>{7, 700}));
    }
}

TEST(CellScan, APartialRecordIsKeptApartAndTheListsStopAtTen) {
    std::string file;
    // Each record carries the number of the next one and holds a person, so all twelve land in
    // both the occupied and the misnumbered list.
    for (int r = 1; r <= 12; ++r) file += withOtherPerson(record(r + 1), 0, "P");
    file += "abc";
    CellScan scan;
    addCellBytes(scan, file);
    EXPECT_EQ(scan.records, 12u);
    // The three bytes after the last whole record add to the length but make no thirteenth record.
    EXPECT_EQ(partialRecordBytes(scan), 3u);
    EXPECT_EQ(scan.occupied500.count, 12u);
    EXPECT_EQ(numbers(scan.occupied500),
              (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(scan.misnumbered.count, 12u);
}

// Past the records a repair touches, the file is only counted by its size.
TEST(CellScan, BytesAfterRecord1000AreCountedNotRead) {
    CellScan scan;
    addCellBytes(scan, cells(1000));
    // Adds two whole records and five bytes by size alone. The records grow from 1000 to 1002
    // while examined stays at 1000, so a reader can tell counted records from inspected ones.
    addUnreadCellBytes(scan, 2 * RecordSize + 5);
    EXPECT_EQ(scan.length, 1002u * RecordSize + 5);
    EXPECT_EQ(scan.records, 1002u);
    EXPECT_EQ(partialRecordBytes(scan), 5u);
    EXPECT_EQ(scan.examined, 1000u);
    EXPECT_EQ(scan.misnumbered.count, 0u);
}

TEST(CellScan, CellNumbersAreSignedLowByteFirst) {
    CellScan scan;
    std::string r1 = record(1);
    // The low byte still holds 1, so the number becomes 1 + 1 * 256 = 257 and no longer matches
    // the first place.
    r1[1] = 1;  // 257
    addCellBytes(scan, r1);
    EXPECT_EQ(scan.misnumbered.count, 1u);
    // Three hundred records also cover 128 to 255, where the low byte has its top bit set. Taking
    // that byte as a signed value would turn 200 into -56 and report the record.
    std::string file = cells(300);
    CellScan whole;
    addCellBytes(whole, file);
    EXPECT_EQ(whole.misnumbered.count, 0u);  // 256 and above take the high byte
}

TEST(HeadedText, HeadingsByteForByteAndLinesByTheirLineEnds) {
    const std::string news(newsHeadings());
    // difference is the zero-based offset of the first byte that departs from the headings, or -1
    // when they all match. A file that ends too early differs at its own length: 95 matching bytes
    // give 95, and an empty file gives 0.
    const struct {
        std::string bytes;
        std::int64_t difference;
        std::uint64_t lines;
    } rows[] = {
        {news, -1, 0},
        {news + "\"A\",\"1\"\r\n\"B\",\"2\"\r\n", -1, 2},
        {news + "A\nB\n", -1, 2},        // line feeds alone
        {news + "A\rB\r", -1, 2},        // carriage returns alone
        {news + "A\r\nB", -1, 2},        // a last line without its end
        {news + "\r\n\r\n\r\n", -1, 3},  // empty lines count
        {news + "A\r\n\x1a"
                "B\r\nC\r\n",
         -1, 1},  // byte 26 ends the data
        {news + "\x1a", -1, 0},
        {std::string(mailHeadings()), 31, 0},  // the mail's headings in the news file
        {news.substr(0, 95), 95, 0},           // ends inside them
        {news.substr(0, 94) + "\n", 94, 0},    // a line feed alone after the second heading
        {"", 0, 0},
        {news.substr(0, 48) + news.substr(0, 48), 79, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        // One-byte pieces put the CR and the LF of a line end in separate calls, so the scan must
        // remember the CR or it would count two lines. Pieces of 50 cut inside the headings, and
        // 1000 takes each row whole.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{50}, std::size_t{1000}}) {
            // Each piece size needs a newly started scan, since a scan holds its position in the
            // headings and its line count.
            HeadedTextScan scan = startHeadedText(newsHeadings());
            for (std::size_t at = 0; at < row.bytes.size(); at += piece)
                addHeadedTextBytes(scan, std::string_view(row.bytes).substr(at, piece));
            // The length covers the bytes after byte 26 too, although they add no lines.
            EXPECT_EQ(scan.length, row.bytes.size());
            EXPECT_EQ(headingDifference(scan), row.difference);
            // Lines are compared only when the headings match, so the 0 in the other rows is not
            // checked.
            if (row.difference < 0) {
                EXPECT_EQ(linesAfterHeadings(scan), row.lines);
            }
        }
    }
}

// Eleven quoted fields and CR LF: one entry as the game writes it.
std::string entry(const std::string& name) {
    std::string line = "\"" + name + "\"";
    // The name is field 1, so the loop adds F2 to F11 and makes eleven. The name goes in as it is:
    // a double quote inside it is not doubled, which some roster rows rely on.
    for (int i = 2; i <= 11; ++i) line += ",\"F" + std::to_string(i) + "\"";
    return line + "\r\n";
}

std::string entries(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += entry("P" + std::to_string(i));
    return bytes;
}

// One roster text and what a scan of it must give. fieldsOfLast counts the fields read of an
// unfinished entry. It is 0 for a complete roster, but also when only spaces follow the last
// entry, so complete has to be checked by itself.
struct RosterRow {
    std::string bytes;
    std::size_t entries;
    bool complete;
    std::size_t fieldsOfLast;
    // The numbers, from 1, of the entries in which some field keeps a double quote; quotes that
    // enclose a field are removed and do not count.
    std::vector<std::uint64_t> quoted;
};

const std::vector<RosterRow>& rosterRows() {
    // Eleven fields make an entry wherever the lines end, so one stray field shifts all that
    // follow. In the row with \"A\"B\", the field A ends at the inner quote and B\" becomes field
    // 2. F2 to F10 then complete entry 2, and F11 is left as the single field of an unfinished
    // entry 3. Text after a closing quote, as in \"K\"X, is likewise a field of its own. A tab
    // before the opening quote makes the field unquoted, so it keeps its quotes.
    static const std::vector<RosterRow> rows = {
        {"", 0, true, 0, {}},
        {entries(1), 1, true, 0, {}},
        {entries(51), 51, true, 0, {}},
        {entries(60), 60, true, 0, {}},
        {"A,B,C,D,E,F,G,H,I,J,K\r\n", 1, true, 0, {}},          // unquoted fields
        {"\"A,B\",2,3,4,5,6,7,8,9,10,11\r\n", 1, true, 0, {}},  // a comma in quotes
        {"1,2,3,4,5,6\r\n7,8,9,10,11\r\n", 1, true, 0, {}},     // an entry on two lines
        {entries(2) + "\x1a"
                      "garbage",
         2,
         true,
         0,
         {}},                                                   // byte 26 ends the data
        {entries(2) + std::string("\0\0", 2), 2, true, 0, {}},  // zero bytes dropped
        {std::string("\"A\0B\"", 5) + entry("X").substr(3), 1, true, 0, {}},
        {entries(2) + "\r\n", 2, false, 1, {}},  // an empty line after
        {entries(2) + "   ", 2, false, 0, {}},   // only spaces after
        {entries(1) + "\"A\",\"B\",\"C\"\r\n", 1, false, 3, {}},
        {"1,2,3,4,5,6,7,8,9,10\r\n", 0, false, 10, {}},   // ten fields
        {entry("P1") + entry("A\"B"), 2, false, 1, {2}},  // the inner quote splits the field
        {entry("P1") + "A\"B,2,3,4,5,6,7,8,9,10,11\r\n", 2, true, 0, {2}},
        {entry("P1") + "1,2,3,4,5,6,7,8,9,10,\"K\"X\r\n", 2, false, 1, {}},
        {"\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\"\n"
         "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\"\n",
         2,
         false,
         1,
         {2}},  // line feeds alone: a field keeps its quotes, the last one is left
        {"\t\"A\",2,3,4,5,6,7,8,9,10,11\r\n", 1, true, 0, {1}},
        {"\"open", 0, false, 1, {}},  // ends inside quotes
    };
    return rows;
}

TEST(RosterScan, EntriesAsThePlayerEditorReadsThem) {
    for (const RosterRow& row : rosterRows()) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        const RosterScan scan = scanRoster(row.bytes);
        EXPECT_EQ(scan.entries, row.entries);
        EXPECT_EQ(scan.complete, row.complete);
        EXPECT_EQ(scan.fieldsOfLast, row.fieldsOfLast);
        EXPECT_EQ(numbers(scan.quoted), row.quoted);
    }
}

TEST(RosterScan, NamesTheFirstTenEntriesWithADoubleQuote) {
    std::string bytes;
    // The last field, 1\"1, does not begin with a quote, so it stays one field and keeps the
    // quote. Each line is therefore still one entry of eleven fields.
    for (int i = 1; i <= 12; ++i) bytes += "N" + std::to_string(i) + ",2,3,4,5,6,7,8,9,10,1\"1\r\n";
    const RosterScan scan = scanRoster(bytes);
    EXPECT_EQ(scan.quoted.count, 12u);
    // Stops the test here if the size is wrong, because the next lines index the vector.
    ASSERT_EQ(scan.quotedNames.size(), 10u);
    EXPECT_EQ(scan.quotedNames[0], "N1");
    EXPECT_EQ(scan.quotedNames[9], "N10");
}

// ---- the report ----

FolderFindings healthyFolder() {
    // News and mail are fed without startHeadedText, so this relies on new findings already
    // holding scans set to the right headings.
    FolderFindings f;
    f.cellState = FileState::Read;
    std::string file = cells(500);
    // Twelve occupied cells are two more than a list names, so the report has to end the list with
    // an ellipsis. All lie below 500, so repairs 1 and 2 name the same ones.
    for (int r : {3, 17, 42, 55, 61, 90, 101, 133, 150, 172, 200, 201}) {
        file.replace(static_cast<std::size_t>(r - 1) * RecordSize, RecordSize,
                     withOtherPerson(record(r), 1, "SOMEONE"));
    }
    addCellBytes(f.cells, file);
    f.newsState = FileState::Read;
    addHeadedTextBytes(f.news,
                       std::string(newsHeadings()) + "\"NEWS\",\"1\"\r\n\"MORE\",\"2\"\r\n");
    f.mailState = FileState::Read;
    addHeadedTextBytes(f.mail, mailHeadings());
    f.rosterState = FileState::Read;
    f.roster = scanRoster(entries(36));
    return f;
}

// Report lines too long for one source line are two literals joined on purpose.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
TEST(FolderReport, AHealthyFolder) {
    // The order of these lines is what later tests index: 0 is the cell file, 1 to 4 the repairs,
    // 5 the roster, then the four backups and the defects. Further roster findings push the
    // backups down.
    const FolderReport report = folderReport(healthyFolder());
    EXPECT_EQ(report.lines,
              (std::vector<std::string>{
                  "ZELK.DAT: 500 records (156,500 bytes)",
                  "repair 1 (clear 500 cells): 12 cells hold other persons: 3, 17, 42, 55, 61, "
                  "90, 101, 133, 150, 172, ...",
                  "repair 2 (clear 1000 cells): 12 cells hold other persons: 3, 17, 42, 55, 61, "
                  "90, 101, 133, 150, 172, ...; the file holds 500 of 1000 cells (the repair "
                  "would grow it)",
                  "repair 3 (news and mail): ZELK.TXT holds 2 lines after its headings; MAIL.TXT "
                  "holds only its headings",
                  "repair 4 (renumber): every record carries its own cell number; renumbering "
                  "1000 cells would grow the file",
                  "TAVOX.DAT: 36 entries",
                  "ZELK.DAT.bak: none",
                  "ZELK.TXT.bak: none",
                  "MAIL.TXT.bak: none",
                  "TAVOX.DAT.bak: none",
                  "defects: none",
              }));
    EXPECT_TRUE(report.defects.empty());
}
// NOLINTEND(bugprone-suspicious-missing-comma)

// A backup is reported per file, when it was made (its change time, in UTC) or what else has
// its name; none is ever a defect.
TEST(FolderReport, BackupsPerFileAndNeverADefect) {
    FolderFindings f = healthyFolder();
    // The backups are in the order cell file, news, mail, roster. The time is in seconds since
    // 1970 and falls 50,587 seconds into its day: 14 * 3600 + 3 * 60 + 7, shown as 14:03:07.
    f.backups[0] = {BackupFinding::Kind::Regular, 156500, 1798207387, ""};
    f.backups[2] = {BackupFinding::Kind::NotRegular, 0, 0, "a symbolic link"};
    const FolderReport report = folderReport(f);
    const std::size_t n = report.lines.size();
    // Guards the iterator arithmetic below: with fewer than five lines, end() - 5 would point
    // before the start.
    ASSERT_GE(n, 5u);
    EXPECT_EQ(std::vector<std::string>(report.lines.end() - 5, report.lines.end()),
              (std::vector<std::string>{
                  "ZELK.DAT.bak: 156,500 bytes, made 2026-12-25 14:03:07 UTC",
                  "ZELK.TXT.bak: none",
                  "MAIL.TXT.bak: a symbolic link, not a backup of ours (not followed)",
                  "TAVOX.DAT.bak: none",
                  "defects: none",
              }));
    EXPECT_TRUE(report.defects.empty());
    EXPECT_EQ(utcTime(0), "1970-01-01 00:00:00 UTC");
}

TEST(FolderReport, EachDefectOnTheLineOfItsFileAndInTheLastLine) {
    // Each row changes a healthy folder and names one report line by its index, with its full text
    // and the closing defects line. The lambdas capture nothing, which lets them convert to plain
    // function pointers. Rows that set only a state leave the healthy scan in place, so they also
    // check that the state decides the sentence, not the old counts.
    const struct {
        const char* what;
        void (*change)(FolderFindings&);
        std::size_t line;  // the line that names it
        std::string text;
        std::string defects;
    } rows[] = {
        {"a misnumbered record",
         [](FolderFindings& f) {
             // The scan must be emptied first, or the three records would be added as 501 to 503.
             // The second of them carries 1, so the report names record 2.
             f.cells = {};
             addCellBytes(f.cells, record(1) + record(1) + record(3));
         },
         4,
         "repair 4 (renumber): 1 record carries another cell number: 2; renumbering 500 or 1000 "
         "cells would grow the file",
         "defects: 1 (ZELK.DAT cell numbers)"},
        {"a partial record", [](FolderFindings& f) { addCellBytes(f.cells, "xy"); }, 0,
         "ZELK.DAT: 500 records and 2 bytes more (156,502 bytes): not a whole number of 313-byte "
         "records",
         "defects: 1 (ZELK.DAT length)"},
        {"a missing cell file", [](FolderFindings& f) { f.cellState = FileState::Missing; }, 1,
         "repair 1 (clear 500 cells): ZELK.DAT is missing (the repair would create it with 500 "
         "cells)",
         "defects: 1 (ZELK.DAT missing)"},
        {"news whose headings are wrong, shown by their glyphs",
         [](FolderFindings& f) {
             // Starting again drops the healthy bytes already scanned; otherwise this text would
             // count as further lines after good headings. The control bytes must come out as
             // glyphs, so that the escape sequence in the file does not act on the terminal.
             f.news = startHeadedText(newsHeadings());
             addHeadedTextBytes(f.news, "\"\x1b[2J\a\x01\xdb NEWS\",\"12\"\r\n");
         },
         3,
         "repair 3 (news and mail): ZELK.TXT does not begin with its headings (first difference "
         "at byte 1; its first line: \"\"←[2J•☺█ NEWS\",\"12\"\"); MAIL.TXT holds only its "
         "headings",
         "defects: 1 (ZELK.TXT headings)"},
        {"mail that ends inside its headings",
         [](FolderFindings& f) {
             f.mail = startHeadedText(mailHeadings());
             addHeadedTextBytes(f.mail, mailHeadings().substr(0, 50));
         },
         3,
         "repair 3 (news and mail): ZELK.TXT holds 2 lines after its headings; MAIL.TXT ends "
         "inside its headings (50 of 96 bytes)",
         "defects: 1 (MAIL.TXT headings)"},
        {"a missing mail file", [](FolderFindings& f) { f.mailState = FileState::Missing; }, 3,
         "repair 3 (news and mail): ZELK.TXT holds 2 lines after its headings; MAIL.TXT is "
         "missing (the repair would create it)",
         "defects: 1 (MAIL.TXT missing)"},
        {"a roster ending inside an entry",
         [](FolderFindings& f) { f.roster = scanRoster(entries(36) + "\"A\",\"B\"\r\n"); }, 5,
         "TAVOX.DAT: 36 entries, then entry 37 (line 37) ends after 2 fields of its 11 (the "
         "player editor stops on it)",
         "defects: 1 (TAVOX.DAT ends inside an entry)"},
        {"a roster with a double quote",
         [](FolderFindings& f) {
             f.roster = scanRoster(entries(2) + "X\"\x07,2,3,4,5,6,7,8,9,10,11\r\n");
         },
         6,
         "TAVOX.DAT: 1 entry holds a double quote in a field (the player editor deletes no "
         "player then): 3 (line 3: X\"•)",
         "defects: 1 (TAVOX.DAT double quote)"},
        {"a missing roster", [](FolderFindings& f) { f.rosterState = FileState::Missing; }, 5,
         "TAVOX.DAT: missing (the player editor stops on it)", "defects: 1 (TAVOX.DAT missing)"},
        {"a roster too large to look at",
         [](FolderFindings& f) { f.rosterState = FileState::TooLarge; }, 5,
         "TAVOX.DAT: larger than 67,108,864 bytes (not examined; no roster of the game comes near "
         "it)",
         "defects: 1 (TAVOX.DAT too large)"},
        {"a folder for a cell file", [](FolderFindings& f) { f.cellState = FileState::NotRegular; },
         0, "ZELK.DAT: not a regular file", "defects: 1 (ZELK.DAT not a regular file)"},
        {"another user's link for a cell file",
         [](FolderFindings& f) { f.cellState = FileState::ForeignLink; }, 0,
         "ZELK.DAT: a link owned by another user in a shared folder: not opened",
         "defects: 1 (ZELK.DAT another user's link)"},
        {"the repairs of a cell file that is a link that leads nowhere",
         [](FolderFindings& f) { f.cellState = FileState::DanglingLink; }, 2,
         "repair 2 (clear 1000 cells): ZELK.DAT is a link that leads nowhere (the repair would "
         "stop on it)",
         "defects: 1 (ZELK.DAT a link that leads nowhere)"},
        {"another user's link for the news file",
         [](FolderFindings& f) { f.newsState = FileState::ForeignLink; }, 3,
         "repair 3 (news and mail): ZELK.TXT is a link owned by another user in a shared folder "
         "(the repair would stop on it); MAIL.TXT holds only its headings",
         "defects: 1 (ZELK.TXT another user's link)"},
        {"an entry over two lines, ending inside the next",
         [](FolderFindings& f) {
             f.roster =
                 scanRoster(entries(2) + "\"A\",\"B\"\r\n1,2,3,4,5,6,7,8,\"R\"\r\n\"C\"\r\n");
         },
         5,
         "TAVOX.DAT: 3 entries, then entry 4 (line 5) ends after 1 field of its 11 (the player "
         "editor stops on it)",
         "defects: 1 (TAVOX.DAT ends inside an entry)"},
        {"a roster whose lines end with a line feed alone",
         [](FolderFindings& f) {
             // The unquoted 11 runs on over the line feed to the next comma, so entry 1 ends with
             // one field holding 11, the line feed and \"B\" with its quotes. Only ten fields
             // remain for entry 2. One cause thus gives three defects, and the line-feed sentence
             // comes third among the roster lines, at index 7.
             f.roster = scanRoster("\"A\",2,3,4,5,6,7,8,9,10,11\n\"B\",2,3,4,5,6,7,8,9,10,11\n");
         },
         7,
         "TAVOX.DAT: 2 lines end with a line feed alone (LF, not CR LF), the first on line 1 "
         "(the player editor reads the next line's first field wrong)",
         "defects: 3 (TAVOX.DAT ends inside an entry; TAVOX.DAT double quote; TAVOX.DAT LF-only "
         "line ends)"},
        {"the lines of entries that the line feeds alone of the file run together",
         [](FolderFindings& f) {
             f.roster = scanRoster(
                 "\"A\",2,3,4,5,6,7,8,9,10,11\n\"B\",2,3,4,5,6,7,8,9,10,11\n"
                 "\"C\",2,3,4,5,6,7,8,9,10,11\r\n");
         },
         6,
         "TAVOX.DAT: 2 entries hold a double quote in a field (the player editor deletes no "
         "player then): 1 (line 1: A), 2 (line 2: 2)",
         "defects: 3 (TAVOX.DAT ends inside an entry; TAVOX.DAT double quote; TAVOX.DAT LF-only "
         "line ends)"},
        {"a cell file that cannot be read",
         [](FolderFindings& f) {
             f.cellState = FileState::Unreadable;
             // reasons uses the same file order as backups: 0 is the cell file, 2 the mail and 3
             // the roster.
             f.reasons[0] = "Permission denied";
         },
         0, "ZELK.DAT: cannot be read: Permission denied", "defects: 1 (ZELK.DAT cannot be read)"},
        {"the repair of mail that cannot be read",
         [](FolderFindings& f) {
             f.mailState = FileState::Unreadable;
             f.reasons[2] = "Input/output error";
         },
         3,
         "repair 3 (news and mail): ZELK.TXT holds 2 lines after its headings; MAIL.TXT cannot be "
         "read: Input/output error (the repair would stop on it)",
         "defects: 1 (MAIL.TXT cannot be read)"},
        {"a roster that cannot be read",
         [](FolderFindings& f) {
             f.rosterState = FileState::Unreadable;
             f.reasons[3] = "its lock held by another program for the whole wait";
         },
         5,
         "TAVOX.DAT: cannot be read: its lock held by another program for the whole wait (the "
         "player editor stops on it)",
         "defects: 1 (TAVOX.DAT cannot be read)"},
        {"a roster that is a link that leads nowhere",
         [](FolderFindings& f) { f.rosterState = FileState::DanglingLink; }, 5,
         "TAVOX.DAT: a link that leads nowhere: not opened (the player editor stops on it)",
         "defects: 1 (TAVOX.DAT a link that leads nowhere)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new healthy folder for each row keeps the change of one row from showing up in the
        // defects of the next.
        FolderFindings f = healthyFolder();
        row.change(f);
        const FolderReport report = folderReport(f);
        ASSERT_GT(report.lines.size(), row.line);
        EXPECT_EQ(report.lines[row.line], row.text);
        // Taken from the end and not by index, because a roster with several findings adds lines
        // before it.
        EXPECT_EQ(report.lines.back(), row.defects);
    }
}

TEST(FolderReport, AShortOrEmptyCellFileIsNoDefect) {
    FolderFindings f = healthyFolder();
    f.cells = {};
    addCellBytes(f.cells, cells(1));
    FolderReport report = folderReport(f);
    EXPECT_EQ(report.lines[0], "ZELK.DAT: 1 record (313 bytes)");
    EXPECT_EQ(report.lines[1],
              "repair 1 (clear 500 cells): no cell holds other persons; the file holds 1 of 500 "
              "cells (the repair would grow it)");
    EXPECT_EQ(report.lines.back(), "defects: none");
    // An empty scan with the state still Read stands for a file of zero bytes, which is no defect,
    // unlike a missing file.
    f.cells = {};
    report = folderReport(f);
    EXPECT_EQ(report.lines[0], "ZELK.DAT: 0 records (0 bytes)");
    EXPECT_EQ(report.lines[4],
              "repair 4 (renumber): the file holds no record; renumbering 500 or 1000 cells would "
              "grow the file");
    EXPECT_EQ(report.lines.back(), "defects: none");
}

// --check --format=json: the same sentences sorted by what they say, the files' text in UTF-8
// whatever the output's character set.
TEST(FolderReport, AsOneJsonObject) {
    FolderFindings f = healthyFolder();
    f.rosterState = FileState::Missing;
    f.mailState = FileState::Read;
    // Restarted so that the next bytes are the whole mail file. Its two unusual bytes are shown as
    // é and ☺.
    f.mail = startHeadedText(mailHeadings());
    addHeadedTextBytes(f.mail, "\"\x82\x01\"\r\n");
    Codeset latin1;
    ASSERT_EQ(findCodeset("ISO-8859-1", latin1), CodesetSearch::Found);
    Codeset utf8;
    ASSERT_EQ(findCodeset("UTF-8", utf8), CodesetSearch::Found);
    // ISO-8859-1 has é but not ☺, so the two character sets must give different text. This makes
    // sure the UTF-8 comparison below really depends on the codeset passed in.
    EXPECT_NE(folderReport(f, latin1).lines, folderReport(f, utf8).lines);
    const FolderReport report = folderReport(f, utf8);
    // The caller's notes go after the report's own in the same list. They change neither healthy
    // nor the defects.
    const std::string notes[] = {"note: every cell has a path out"};
    EXPECT_EQ(folderReportJson(report, notes),
              "{\n"
              "  \"healthy\": false,\n"
              "  \"defects\": [\n"
              "    \"MAIL.TXT headings\",\n"
              "    \"TAVOX.DAT missing\"\n"
              "  ],\n"
              "  \"notes\": [\n"
              "    \"ZELK.DAT: 500 records (156,500 bytes)\",\n"
              "    \"TAVOX.DAT: missing (the player editor stops on it)\",\n"
              "    \"note: every cell has a path out\"\n"
              "  ],\n"
              "  \"repairs\": [\n"
              "    \"repair 1 (clear 500 cells): 12 cells hold other persons: 3, 17, 42, 55, 61, "
              "90, 101, 133, 150, 172, ...\",\n"
              "    \"repair 2 (clear 1000 cells): 12 cells hold other persons: 3, 17, 42, 55, 61, "
              "90, 101, 133, 150, 172, ...; the file holds 500 of 1000 cells (the repair would "
              "grow it)\",\n"
              "    \"repair 3 (news and mail): ZELK.TXT holds 2 lines after its headings; MAIL.TXT "
              "does not begin with its headings (first difference at byte 1; its first line: "
              "\\\"\\\"\xc3\xa9\xe2\x98\xba\\\"\\\")\",\n"
              "    \"repair 4 (renumber): every record carries its own cell number; renumbering "
              "1000 cells would grow the file\"\n"
              "  ],\n"
              "  \"backups\": [\n"
              "    \"ZELK.DAT.bak: none\",\n"
              "    \"ZELK.TXT.bak: none\",\n"
              "    \"MAIL.TXT.bak: none\",\n"
              "    \"TAVOX.DAT.bak: none\"\n"
              "  ]\n"
              "}\n");
    // Every sentence of the text report but its last line is in exactly one of the lists.
    std::vector<std::string> sorted = report.notes;
    // The comparison uses the report's own three lists, so the caller's note is not among them.
    // The last text line is left out because JSON gives the defects as a list of their own.
    sorted.insert(sorted.end(), report.repairs.begin(), report.repairs.end());
    sorted.insert(sorted.end(), report.backups.begin(), report.backups.end());
    std::vector<std::string> lines(report.lines.begin(), report.lines.end() - 1);
    // Sorting removes the differing order of the lists and the text but keeps duplicates, so a
    // sentence placed in two lists would still fail the comparison.
    std::sort(sorted.begin(), sorted.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(sorted, lines);
}

TEST(FolderReport, ShownTextAndGroupedNumbers) {
    // The length 8 keeps the bytes after the zero byte. Zero is shown as a plain space and 0xFF as
    // a no-break space, which look alike but are different characters in the expected text.
    EXPECT_EQ(shownText(std::string("A\0\a\x1b\x7f\xff\x82z", 8)), "A •←⌂\u00a0éz");
    // 999 and 1000 lie on either side of the first comma. The last row is the largest 64-bit
    // value, with twenty digits and six commas, so a buffer or a signed conversion that is too
    // small would show here.
    const struct {
        std::uint64_t n;
        const char* text;
    } rows[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {156500, "156,500"},
        {67108864, "67,108,864"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& row : rows) EXPECT_EQ(groupedNumber(row.n), row.text);
}

}  // namespace
}  // namespace zelk
