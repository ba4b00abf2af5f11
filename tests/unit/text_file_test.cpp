// Field reading and writing of the sequential text files, on real files.
#include "common/files/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/program_end/program_end.h"
#include "tests/unit/unit_helpers.h"

using namespace std::string_literals;

namespace zelk {
namespace {

using TempFolder = testing_helpers::ScratchFolder;

// Reads fields until the end-of-file test is true.
std::vector<std::string> readAll(const std::string& path) {
    // EXPECT_FALSE on the result is the check for success: a failure converts to true, and none is
    // wanted here.
    TextReader file;
    EXPECT_FALSE(openForReading(file, path));
    std::vector<std::string> fields;
    std::string field;
    // The end has to be asked before each read, since a read with no field left is a failure. An
    // empty file so gives no fields at all, not one empty field.
    while (!atEnd(file)) {
        EXPECT_FALSE(readField(file, field));
        fields.push_back(field);
    }
    return fields;
}

// Each row's bytes are written to a real file and read back field by field. Quotes keep inner
// spaces, commas and line ends; outside them blanks around a field go. Byte 0x1a ends the file
// wherever it stands in these rows, and zero bytes are dropped.
TEST(ReadField, ByteRules) {
    struct Case {
        std::string bytes;
        std::vector<std::string> fields;
    };
    // In the row `"AB"CD,E` the closing quote ends the first field without a comma, CD starts the
    // next, the comma ends that, and the end of the file ends E. A line end alone gives one empty
    // field, two commas and a line end give three. The row with zero bytes needs the `s` suffix,
    // as a plain literal would stop at the first of them.
    const Case cases[] = {
        {"\"A\",\"B\"\r\n", {"A", "B"}},
        {"\"A, B\"", {"A, B"}},
        {"\" A \"", {" A "}},
        {"A , B", {"A", "B"}},
        {"\"AB\"CD,E", {"AB", "CD", "E"}},
        {"\r\n\"X\"\r\n", {"", "X"}},
        {"\"A\"\r\n\x1a\"B\"\r\n", {"A"}},
        {"\"A\"\x1a", {"A"}},
        {"\t\tA  \r\n", {"A"}},
        {"A\nB,C", {"AB", "C"}},
        {"A\"B,C", {"A\"B", "C"}},
        {"\"A\0B\"\0,\0C"s, {"AB", "C"}},
        {"\"A\r\nB\",C", {"A\r\nB", "C"}},
        {"\"A\"  ,  \"B\"   \r\n", {"A", "B"}},
        {"\"unclosed", {"unclosed"}},
        {"12,-3.5,\"X\"\r\n", {"12", "-3.5", "X"}},
        {",,\r\n", {"", "", ""}},
        {"", {}},
        {"\x1a\"A\"", {}},
        {"\"" + std::string(300, 'x') + "\"", {std::string(300, 'x')}},
        {std::string(5000, 'y') + "," + std::string(5000, 'z'),
         {std::string(5000, 'y'), std::string(5000, 'z')}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // PrintToString shows control bytes as escapes, so a failing row can be told from its
        // neighbours in the output.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // The same name serves every row: the helper's output stream truncates the file, so
        // nothing of a longer row before it remains.
        folder.write("F.TXT", c.bytes);
        EXPECT_EQ(readAll(folder.file("F.TXT")), c.fields);
    }
}

// The end test is asked twice before the read: if it used up a byte, the opening quote would be
// lost and the field would not come back as A. After the read it must be true at once, so the CR
// LF has gone with the field and does not count as another, empty one.
TEST(ReadField, EndOfFileTestConsumesNothing) {
    TempFolder folder;
    folder.write("F.TXT", "\"A\"\r\n");
    TextReader file;
    ASSERT_FALSE(openForReading(file, folder.file("F.TXT")));
    EXPECT_FALSE(atEnd(file));
    EXPECT_FALSE(atEnd(file));
    std::string field;
    EXPECT_FALSE(readField(file, field));
    EXPECT_EQ(field, "A");
    EXPECT_TRUE(atEnd(file));
}

TEST(WriteQuotedRecord, Bytes) {
    TempFolder folder;
    // The old contents are far longer than the 31 bytes the three records make (16, 8 and 7), so a
    // tail left over from them would show in the comparison.
    folder.write("F.TXT", std::string(1000, 'o'));
    TextWriter file;
    FileRun run;
    ASSERT_FALSE(openForWriting(file, folder.file("F.TXT"), run));
    const std::vector<std::string> first{"ABC", "", " X "};
    const std::vector<std::string> second{"", "X"};
    // A quote inside a field is written as it is, neither doubled nor escaped.
    const std::vector<std::string> third{"A\"B"};
    writeQuotedRecord(file, first);
    writeQuotedRecord(file, second);
    writeQuotedRecord(file, third);
    // The new contents are looked for only after the close, because a writer let go before it
    // leaves the old file in place.
    ASSERT_FALSE(close(file));
    EXPECT_EQ(folder.read("F.TXT"), "\"ABC\",\"\",\" X \"\r\n\"\",\"X\"\r\n\"A\"B\"\r\n");
    // The file as it was is kept beside it.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"F.TXT", "F.TXT.bak"}));
    EXPECT_EQ(folder.read("F.TXT.bak"), std::string(1000, 'o'));
}

// The shortest normal use: one field, no comma, 10 bytes in place of 1000.
TEST(WriteQuotedRecord, OneRecordReplacesALongerFile) {
    TempFolder folder;
    folder.write("F.TXT", std::string(1000, 'o'));
    TextWriter file;
    FileRun run;
    ASSERT_FALSE(openForWriting(file, folder.file("F.TXT"), run));
    const std::vector<std::string> fields{"ABCDEF"};
    writeQuotedRecord(file, fields);
    ASSERT_FALSE(close(file));
    EXPECT_EQ(folder.read("F.TXT"), "\"ABCDEF\"\r\n");
}

// A whole file is read into, and written from, memory that starts on a page boundary, however
// large the file and however the buffer grew.
TEST(WholeFileBuffers, StartOnAPageBoundary) {
    // The address itself is tested as a number; a remainder of 0 means that the buffer starts on a
    // multiple of BufferAlignment.
    const auto onPage = [](const ByteBuffer& b) {
        return reinterpret_cast<std::uintptr_t>(b.data()) % BufferAlignment == 0;
    };
    TempFolder folder;
    // The sizes run from an empty file over a single byte to 307200 bytes, so both small and large
    // allocations are met.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{300} << 10}) {
        SCOPED_TRACE(size);
        folder.write("F.TXT", std::string(size, 'x'));
        FileSnapshot read;
        ASSERT_EQ(readWholeFile(folder.file("F.TXT"), read).error, 0);
        EXPECT_EQ(read.bytes.size(), size);
        EXPECT_TRUE(onPage(read.bytes));
        ByteBuffer grown;
        // Growing goes in pieces of 1000 bytes, so the buffer ends at the next multiple of 1000
        // and not at `size`: one piece for size 1, 308 for the largest. For size 0 nothing is
        // appended, which is why a null pointer is accepted below.
        for (std::size_t i = 0; i < size; i += 1000) grown.append(std::string(1000, 'y'));
        EXPECT_TRUE(grown.data() == nullptr || onPage(grown));
    }
}

TEST(OpenForWriting, KeepsModeAndFollowsSymbolicLinks) {
    TempFolder folder;
    folder.write("REAL.TXT", "old");
    // Setting the mode by chmod makes it exactly 0640, whatever the umask of the test run took
    // away when the file was created.
    chmod(folder.file("REAL.TXT").c_str(), 0640);
    // The link's target is a bare name, which the system resolves from the folder the link is in,
    // not from the working folder.
    ASSERT_EQ(symlink("REAL.TXT", folder.file("LINK.TXT").c_str()), 0);
    TextWriter file;
    FileRun run;
    ASSERT_FALSE(openForWriting(file, folder.file("LINK.TXT"), run));
    const std::vector<std::string> fields{"new"};
    writeQuotedRecord(file, fields);
    ASSERT_FALSE(close(file));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. A new file renamed over LINK.TXT
    // would show here as a regular file.
    ASSERT_EQ(lstat(folder.file("LINK.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(folder.file("REAL.TXT").c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.read("REAL.TXT"), "\"new\"\r\n");
    // The backup is beside the file the link leads to.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"LINK.TXT", "REAL.TXT", "REAL.TXT.bak"}));
    EXPECT_EQ(folder.read("REAL.TXT.bak"), "old");
}

// Both names lead to one file. Putting a new file in place of A.TXT would cut that tie and leave
// B.TXT with the old contents, so the bytes must go into the existing file. The 5 new bytes also
// replace 12, so the rest has to be cut off.
TEST(OpenForWriting, HardLinkedFileIsWrittenInPlace) {
    TempFolder folder;
    folder.write("A.TXT", "old contents");
    ASSERT_EQ(link(folder.file("A.TXT").c_str(), folder.file("B.TXT").c_str()), 0);
    TextWriter file;
    FileRun run;
    ASSERT_FALSE(openForWriting(file, folder.file("A.TXT"), run));
    const std::vector<std::string> fields{"x"};
    writeQuotedRecord(file, fields);
    ASSERT_FALSE(close(file));
    EXPECT_EQ(folder.read("A.TXT"), "\"x\"\r\n");
    EXPECT_EQ(folder.read("B.TXT"), "\"x\"\r\n");
}

TEST(OpenForWriting, KeepsOwnerAndGroup) {
    // Only a privileged process may give a file to another owner, so for other users the test is
    // skipped, not failed.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    TempFolder folder;
    folder.write("F.TXT", "old");
    // The ids differ from root's, so a replacement file created by root and left with its first
    // owner would be caught.
    ASSERT_EQ(chown(folder.file("F.TXT").c_str(), 65534, 65534), 0);
    TextWriter file;
    FileRun run;
    ASSERT_FALSE(openForWriting(file, folder.file("F.TXT"), run));
    const std::vector<std::string> fields{"new"};
    writeQuotedRecord(file, fields);
    ASSERT_FALSE(close(file));
    struct stat st;
    ASSERT_EQ(stat(folder.file("F.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(folder.read("F.TXT"), "\"new\"\r\n");
}

// A missing file in an existing folder is no failure for a writer; a missing folder is, as the
// failure table further down shows.
TEST(OpenForWriting, CreatesAMissingFile) {
    TempFolder folder;
    TextWriter file;
    FileRun run;
    ASSERT_FALSE(openForWriting(file, folder.file("NEW.TXT"), run));
    const std::vector<std::string> fields{"1", "2"};
    writeQuotedRecord(file, fields);
    ASSERT_FALSE(close(file));
    EXPECT_EQ(folder.read("NEW.TXT"), "\"1\",\"2\"\r\n");
}

// A writer let go before its close (its scope left, as on a failure elsewhere) leaves the file
// as it was, and nothing of it beside.
TEST(TextWriter, LetGoAbandonsTheFile) {
    TempFolder folder;
    folder.write("F.TXT", "old");
    // The run is declared outside the block so that it outlives the writer and can be examined
    // after the writer is gone.
    FileRun run;
    {
        TextWriter file;
        ASSERT_FALSE(openForWriting(file, folder.file("F.TXT"), run));
        const std::vector<std::string> fields{"new"};
        writeQuotedRecord(file, fields);
        // Even a successful prepareWriting does not commit: only the close would put the new bytes
        // under the name, and here the scope ends first.
        ASSERT_FALSE(prepareWriting(file));
    }
    EXPECT_EQ(folder.read("F.TXT"), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"F.TXT"});
    EXPECT_TRUE(run.changes.files.empty());
}

// A change made is noted in the run, once, with where its old bytes are.
TEST(TextWriter, TheRunNotesEachChangeOnce) {
    TempFolder folder;
    folder.write("F.TXT", "old");
    FileRun run;
    // Two rounds change the same file within one run, each with its own writer, so the second
    // finds the first one's backup and note already there.
    for (const char* text : {"one", "two"}) {
        TextWriter file;
        ASSERT_FALSE(openForWriting(file, folder.file("F.TXT"), run));
        writeText(file, text);
        ASSERT_FALSE(close(file));
    }
    TextWriter created;
    // Nothing is written to this one; opening and closing it is enough to create the file and have
    // it noted.
    ASSERT_FALSE(openForWriting(created, folder.file("NEW.TXT"), run));
    ASSERT_FALSE(close(created));
    // Three closes leave two entries, in the order in which the files were first changed.
    ASSERT_EQ(run.changes.files.size(), 2u);
    EXPECT_EQ(run.changes.files[0].name, folder.file("F.TXT"));
    EXPECT_EQ(run.changes.files[0].old, OldBytes::InBackup);
    EXPECT_EQ(run.changes.files[1].old, OldBytes::NoneBefore);
    // Kept once: the backup is the file before the run's first change.
    EXPECT_EQ(folder.read("F.TXT.bak"), "old");
    EXPECT_EQ(folder.read("F.TXT"), "two");
}

// Every failure is answered, naming the file and why, and leaves the written file as it was and
// no temporary file behind; nothing ends the program.
TEST(TextFile, FailuresAreAnsweredNamingTheFile) {
    TempFolder folder;
    folder.write("F.TXT", "\"A\"  ");
    folder.write("W.TXT", "old");
    folder.write("RO.TXT", "read-only");
    // Root may open a file of mode 0444 for writing, so the refusal expected below cannot rest on
    // the system's answer alone.
    chmod(folder.file("RO.TXT").c_str(), 0444);
    // Only regular files are read or replaced, also through a link; a link that leads
    // nowhere is refused rather than followed to create a file.
    ASSERT_EQ(symlink("/dev/null", folder.file("DEV.TXT").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE.TXT", folder.file("DANGLING.TXT").c_str()), 0);
    // An ordinary open of a FIFO for reading waits until a writer comes, so a reader that did not
    // guard against this would hang the test.
    ASSERT_EQ(mkfifo(folder.file("FIFO.TXT").c_str(), 0666), 0);
    struct Case {
        const char* what;
        bool reading;
        std::string name;
        std::string report;
        std::string reason;
    };
    // An empty name stands for the scratch folder itself. NONE.TXT and NO/F.TXT fail for the same
    // system reason but differ in the report: it depends on whether the folder of the file exists.
    const Case cases[] = {
        {"missing", true, "NONE.TXT", "File not found", "No such file or directory"},
        {"no such folder", true, "NO/F.TXT", "Path not found", "No such file or directory"},
        {"a folder", true, "", "Path/File access error", "not a regular file"},
        {"a device", true, "DEV.TXT", "Path/File access error", "not a regular file"},
        {"a FIFO", true, "FIFO.TXT", "Path/File access error", "not a regular file"},
        {"a folder, written", false, "", "Path/File access error", "not a regular file"},
        {"read-only", false, "RO.TXT", "Path/File access error", "a file that no user may write"},
        {"no such folder, written", false, "NO/W.TXT", "Path not found",
         "No such file or directory"},
        {"a device, written", false, "DEV.TXT", "Path/File access error", "not a regular file"},
        {"a dangling link, written", false, "DANGLING.TXT", "Path/File access error",
         "a link that leads nowhere"},
        {"a FIFO, written", false, "FIFO.TXT", "Path/File access error", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.name.empty() ? folder.path : folder.file(c.name);
        FileRun run;
        TextReader r;
        TextWriter w;
        // Reader, writer and run are new for each row, so no failure can carry over into the next.
        const FileFailure f = c.reading ? openForReading(r, path) : openForWriting(w, path, run);
        EXPECT_EQ(errorText(f.error), c.report);
        EXPECT_EQ(f.file, path);
        EXPECT_EQ(f.reason(), c.reason);
        EXPECT_FALSE(isOpen(w));
    }
    // Only spaces remain after the first field.
    TextReader r;
    std::string field;
    ASSERT_FALSE(openForReading(r, folder.file("F.TXT")));
    EXPECT_FALSE(readField(r, field));
    // The first read succeeded without asking for the end; this one finds two spaces and no field,
    // and must fail instead of returning an empty one.
    const FileFailure past = readField(r, field);
    EXPECT_EQ(errorText(past.error), "Input past end of file");
    EXPECT_EQ(past.file, folder.file("F.TXT"));
    // A writer opened twice.
    FileRun run;
    TextWriter w;
    ASSERT_FALSE(openForWriting(w, folder.file("W.TXT"), run));
    // The second opening must fail and leave the first to be abandoned, after which W.TXT still
    // has to read "old".
    EXPECT_EQ(errorText(openForWriting(w, folder.file("W.TXT"), run).error), "File already open");
    abandon(w);
    struct stat st;
    // The device behind DEV.TXT must still be a character device, so the refused write did not put
    // a regular file in its place.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(folder.read("W.TXT"), "old");
    EXPECT_EQ(folder.read("RO.TXT"), "read-only");
    // The full list proves that no temporary file and no backup was left by any of the failures.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"DANGLING.TXT", "DEV.TXT", "F.TXT",
                                                        "FIFO.TXT", "RO.TXT", "W.TXT"}));
}

}  // namespace
}  // namespace zelk
