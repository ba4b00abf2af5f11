// Cell record layout and record access on real files.
#include "common/files/cell_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/values/answer_items.h"
#include "tests/unit/unit_helpers.h"

namespace zelk {
namespace {

// The caller gives the field's width as N and storeFixedText fits the value to it, so the result
// can be assigned straight to a text member of the record. A value that is too long is cut without
// an error.
template <std::size_t N>
std::array<char, N> text(std::string_view value) {
    std::array<char, N> field{};
    storeFixedText(field, value);
    return field;
}

// A record whose every field has a distinct value.
CellRecord sampleRecord() {
    CellRecord r;
    // 500 is 1 * 256 + 244, so both of its bytes are in use and differ; a swapped pair would not
    // pass the layout test.
    r.cellNumber = 500;
    r.lastPerson = text<30>("LAST");
    r.path1 = 1;
    r.path2 = -1;
    r.path3 = 0x1234;
    // This and the 32767 of money are the two ends of the signed 16-bit range, stored as 00 80 and
    // FF 7F.
    r.path4 = -32768;
    r.weapon = 7;
    r.guard = text<30>("GUARD");
    r.money = 32767;
    r.store = text<20>("STORE");
    r.otherPerson1 = text<30>("ONE");
    r.otherPerson2 = text<30>("TWO");
    r.otherPerson3 = text<30>("THREE");
    r.bombInCell = text<5>("ABC");
    r.bombOwner = text<30>("BOMBER");
    r.prisonIndustry = text<30>("LAUNDRY");
    r.industryOwner = text<30>("OWNER");
    r.guardCount = 12;
    r.guardOwner = text<30>("BOSS");
    r.guardGang = 3;
    return r;
}

// The length is passed on, so zero bytes inside the range are kept and do not end the string.
// Offset and width must stay within the record, as nothing here checks them.
std::string bytesAt(const CellRecordBytes& bytes, std::size_t offset, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, width);
}

// Gives the text as a field holds it, filled up with spaces. A value longer than the width would
// be cut by the resize, which none of the callers relies on.
std::string padded(std::string_view value, std::size_t width) {
    std::string s(value);
    s.resize(width, ' ');
    return s;
}

// The offsets are written out as numbers instead of being taken from the record's own code, so a
// change that moves a field in encode and decode alike still fails here.
TEST(CellRecordLayout, EveryFieldAtItsOffset) {
    const CellRecordBytes b = encodeCellRecord(sampleRecord());
    struct Integer {
        std::size_t offset;
        unsigned char low, high;
    };
    // Each integer takes two bytes, the low one first: path3 is 0x1234 and is expected as 34 at
    // offset 36 and 12 at 37.
    const Integer integers[] = {
        {0, 244, 1},       // cellNumber 500
        {32, 1, 0},        // path1 1
        {34, 255, 255},    // path2 -1
        {36, 0x34, 0x12},  // path3
        {38, 0x00, 0x80},  // path4 -32768
        {40, 7, 0},        // weapon
        {72, 0xFF, 0x7F},  // money 32767
        {279, 12, 0},      // guardCount
        {311, 3, 0},       // guardGang
    };
    for (const Integer& i : integers) {
        SCOPED_TRACE(i.offset);
        EXPECT_EQ(b[i.offset], i.low);
        EXPECT_EQ(b[i.offset + 1], i.high);
    }
    struct Text {
        std::size_t offset, width;
        const char* value;
    };
    // The fields follow each other without gaps: lastPerson takes 2 to 31 and path1 starts at 32;
    // guardOwner takes 281 to 310 and guardGang starts at 311, which ends the record at 313 bytes.
    const Text texts[] = {
        {2, 30, "LAST"},      {42, 30, "GUARD"},  {74, 20, "STORE"}, {94, 30, "ONE"},
        {124, 30, "TWO"},     {154, 30, "THREE"}, {184, 5, "ABC"},   {189, 30, "BOMBER"},
        {219, 30, "LAUNDRY"}, {249, 30, "OWNER"}, {281, 30, "BOSS"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.value);
        EXPECT_EQ(bytesAt(b, t.offset, t.width), padded(t.value, t.width));
    }
}

TEST(CellRecordLayout, DecodeIsTheInverseOfEncode) {
    CellRecordBytes bytes;
    // The text fields get bytes that are neither padded nor readable. Decoding has to keep them as
    // they are, or encoding could not give the same record back.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(encodeCellRecord(decodeCellRecord(bytes)), bytes);
    // A record of zero bytes is valid input, as a read beyond the end of the file gives one. Its
    // texts stay zero bytes and are not turned into spaces.
    const CellRecord zero = decodeCellRecord(CellRecordBytes{});
    EXPECT_EQ(zero.cellNumber, 0);
    EXPECT_EQ(zero.guardGang, 0);
    EXPECT_EQ(std::string(zero.lastPerson.data(), 30), std::string(30, '\0'));
}

TEST(CellRecordLayout, StoreRuleCutsAndPads) {
    EXPECT_EQ(std::string(text<5>("ABC").data(), 5), "ABC  ");
    EXPECT_EQ(std::string(text<30>(std::string(35, 'X') + "!").data(), 30), std::string(30, 'X'));
    EXPECT_EQ(std::string(text<20>("").data(), 20), std::string(20, ' '));
}

// Runs each test in its own empty folder, with one cell file as the program holds it.
class CellFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/cellfile-XXXXXX";
        // mkdtemp writes the folder's real name over the X's, which is why the pattern is a
        // writable array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The old folder has to be noted before the change, as TearDown goes back to it. The tests
        // use bare file names, so the current folder decides which files they touch.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // The file is closed and the folder left before it is removed, so the process never stands
        // in a deleted folder.
        cells.close();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(folder_);
    }
    static std::string contents() {
        std::ifstream in(CellFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void setContents(const std::string& bytes) {
        // The stream is a temporary that ends with the statement, so the bytes are in the file
        // before the caller's next line runs. Earlier contents are replaced.
        std::ofstream(CellFileName, std::ios::binary) << bytes;
    }
    // Record n's bytes; a failure fails the test.
    CellRecordBytes read(std::int32_t n) {
        CellRecord record;
        // The calls return a failure that tests true when something went wrong, so EXPECT_FALSE
        // means success. An ASSERT cannot stand here, as the function returns a value.
        EXPECT_FALSE(cells.readRecord(n, record));
        return encodeCellRecord(record);
    }
    // Declared before cells, which is built with a reference to it: members are built in this
    // order and destroyed in reverse, so the run outlives the cell file.
    FileRun run;
    CellFile cells{run};
    std::filesystem::path folder_, old_;
};

TEST_F(CellFileTest, OpenCreatesAnEmptyFileAndReadsZeroRecords) {
    ASSERT_FALSE(cells.openOrCreate());
    ASSERT_TRUE(std::filesystem::exists(CellFileName));
    EXPECT_EQ(std::filesystem::file_size(CellFileName), 0u);
    // Reading a record that the file does not hold succeeds with zero bytes, and the size checked
    // next shows that the read did not grow the file.
    EXPECT_EQ(read(1), CellRecordBytes{});
    EXPECT_EQ(std::filesystem::file_size(CellFileName), 0u);
    cells.close();
    cells.close();  // closing again does nothing
    // The run created the file: it has no old bytes to keep.
    ASSERT_EQ(run.changes.files.size(), 1u);
    EXPECT_EQ(run.changes.files[0].old, OldBytes::NoneBefore);
}

TEST_F(CellFileTest, PartialLastRecordIsFilledWithZeroBytes) {
    std::string bytes;
    // Two whole records and 100 bytes of a third. 313 is 12 * 26 + 1, so each record starts one
    // letter later than the one before, and reading the wrong record would show.
    for (int i = 0; i < 313 * 2 + 100; ++i) bytes += static_cast<char>('A' + i % 26);
    setContents(bytes);
    ASSERT_FALSE(cells.openOrCreate());
    // Records count from 1 and record n starts at (n - 1) * 313: the second at 313, the third at
    // 626.
    const CellRecordBytes second = read(2);
    EXPECT_EQ(bytesAt(second, 0, 313), bytes.substr(313, 313));
    const CellRecordBytes third = read(3);
    EXPECT_EQ(bytesAt(third, 0, 100), bytes.substr(626, 100));
    EXPECT_EQ(bytesAt(third, 100, 213), std::string(213, '\0'));
    EXPECT_EQ(read(501), CellRecordBytes{});
}

TEST_F(CellFileTest, WriteBeyondTheEndGrowsTheFile) {
    ASSERT_FALSE(cells.openOrCreate());
    // Record 5 starts at 4 * 313 = 1252 and ends at 1565. The four records skipped over must read
    // as zero bytes.
    ASSERT_FALSE(cells.writeRecord(5, sampleRecord()));
    cells.close();
    const std::string bytes = contents();
    ASSERT_EQ(bytes.size(), 1565u);
    const CellRecordBytes expected = encodeCellRecord(sampleRecord());
    EXPECT_EQ(bytes.substr(1252), bytesAt(expected, 0, 313));
    EXPECT_EQ(bytes.substr(0, 1252), std::string(1252, '\0'));
}

TEST_F(CellFileTest, WriteInsideChangesOnlyThatRecord) {
    const std::string before(std::size_t{313} * 4, '\x5A');
    setContents(before);
    ASSERT_FALSE(cells.openOrCreate());
    ASSERT_FALSE(cells.writeRecord(2, sampleRecord()));
    EXPECT_EQ(read(2), encodeCellRecord(sampleRecord()));
    // Closed first, so that the comparison sees the finished file.
    cells.close();
    std::string expected = before;
    expected.replace(313, 313, bytesAt(encodeCellRecord(sampleRecord()), 0, 313));
    EXPECT_EQ(contents(), expected);
    // Kept before the first change, and the change noted.
    std::ifstream in("ZELK.DAT.bak", std::ios::binary);
    // The backup holds the whole file as it was before the write, not just the record that
    // changed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    ASSERT_EQ(run.changes.files.size(), 1u);
    EXPECT_EQ(run.changes.files[0].old, OldBytes::InBackup);
}

TEST_F(CellFileTest, LockAfterTheNameMovedOnTakesTheFileItLeadsToNow) {
    setContents(std::string(313, 'A'));
    ASSERT_FALSE(cells.openOrCreate());
    // Another file renamed over the name: the lock and the records are that file's.
    std::ofstream("ZELK.NEW", std::ios::binary) << std::string(313, 'B');
    // The open file is still the old one with the A's, although the name now leads to the one with
    // the B's. If lock kept the old file, the read would give A's and the write would go to a file
    // without a name.
    std::filesystem::rename("ZELK.NEW", CellFileName);
    ASSERT_FALSE(cells.lock());
    EXPECT_EQ(bytesAt(read(1), 0, 313), std::string(313, 'B'));
    ASSERT_FALSE(cells.writeRecord(2, sampleRecord()));
    cells.unlock();
    EXPECT_EQ(contents(),
              std::string(313, 'B') + bytesAt(encodeCellRecord(sampleRecord()), 0, 313));
    // No name at all: created empty, as open does.
    std::filesystem::remove(CellFileName);
    ASSERT_FALSE(cells.lock());
    // Written under the lock just taken, with no unlock before the close that follows.
    ASSERT_FALSE(cells.writeRecord(1, sampleRecord()));
    cells.close();
    EXPECT_EQ(contents(), bytesAt(encodeCellRecord(sampleRecord()), 0, 313));
}

// Each failure is answered naming the file, with the report's error and the reason.
TEST_F(CellFileTest, FailuresAreAnsweredNamingTheFile) {
    ASSERT_FALSE(cells.openOrCreate());
    CellRecord record;
    // Record numbers start at 1, so both 0 and -1 are refused, for reading and for writing. Both
    // calls have run before the loop looks at the first answer.
    for (const FileFailure& f :
         {cells.readRecord(0, record), cells.writeRecord(-1, CellRecord{})}) {
        EXPECT_EQ(errorText(f.error), "Bad record number");
        EXPECT_EQ(f.file, "ZELK.DAT");
    }
    EXPECT_EQ(errorText(cells.openOrCreate().error), "File already open");
    cells.close();
    std::filesystem::remove(CellFileName);
    // A folder under the file's name cannot be opened as a cell file. The failed open must also
    // leave the object closed, as the last check says.
    std::filesystem::create_directory(CellFileName);
    const FileFailure folder = cells.openOrCreate();
    EXPECT_EQ(errorText(folder.error), "Path/File access error");
    EXPECT_EQ(folder.file, "ZELK.DAT");
    EXPECT_EQ(folder.reason(), "not a regular file");
    EXPECT_FALSE(cells.isOpen());
}

}  // namespace
}  // namespace zelk
