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
    TextReader file;
    openForReading(file, path);
    std::vector<std::string> fields;
    while (!atEnd(file)) fields.push_back(readField(file));
    return fields;
}

TEST(ReadField, ByteRules) {
    struct Case {
        std::string bytes;
        std::vector<std::string> fields;
    };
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
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        folder.write("F.TXT", c.bytes);
        EXPECT_EQ(readAll(folder.file("F.TXT")), c.fields);
    }
}

TEST(ReadField, EndOfFileTestConsumesNothing) {
    TempFolder folder;
    folder.write("F.TXT", "\"A\"\r\n");
    TextReader file;
    openForReading(file, folder.file("F.TXT"));
    EXPECT_FALSE(atEnd(file));
    EXPECT_FALSE(atEnd(file));
    EXPECT_EQ(readField(file), "A");
    EXPECT_TRUE(atEnd(file));
}

TEST(WriteQuotedRecord, Bytes) {
    TempFolder folder;
    folder.write("F.TXT", std::string(1000, 'o'));
    TextWriter file;
    openForWriting(file, folder.file("F.TXT"));
    const std::vector<std::string> first{"ABC", "", " X "};
    const std::vector<std::string> second{"", "X"};
    const std::vector<std::string> third{"A\"B"};
    writeQuotedRecord(file, first);
    writeQuotedRecord(file, second);
    writeQuotedRecord(file, third);
    close(file);
    EXPECT_EQ(folder.read("F.TXT"), "\"ABC\",\"\",\" X \"\r\n\"\",\"X\"\r\n\"A\"B\"\r\n");
    // The file as it was is kept beside it.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"F.TXT", "F.TXT.bak"}));
    EXPECT_EQ(folder.read("F.TXT.bak"), std::string(1000, 'o'));
}

TEST(WriteQuotedRecord, OneRecordReplacesALongerFile) {
    TempFolder folder;
    folder.write("F.TXT", std::string(1000, 'o'));
    TextWriter file;
    openForWriting(file, folder.file("F.TXT"));
    const std::vector<std::string> fields{"ABCDEF"};
    writeQuotedRecord(file, fields);
    close(file);
    EXPECT_EQ(folder.read("F.TXT"), "\"ABCDEF\"\r\n");
}

// A whole file is read into, and written from, memory that starts on a page boundary, however
// large the file and however the buffer grew.
TEST(WholeFileBuffers, StartOnAPageBoundary) {
    const auto onPage = [](const ByteBuffer& b) {
        return reinterpret_cast<std::uintptr_t>(b.data()) % BufferAlignment == 0;
    };
    TempFolder folder;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{300} << 10}) {
        SCOPED_TRACE(size);
        folder.write("F.TXT", std::string(size, 'x'));
        FileSnapshot read;
        ASSERT_EQ(readWholeFile(folder.file("F.TXT"), read).error, 0);
        EXPECT_EQ(read.bytes.size(), size);
        EXPECT_TRUE(onPage(read.bytes));
        ByteBuffer grown;
        for (std::size_t i = 0; i < size; i += 1000) grown.append(std::string(1000, 'y'));
        EXPECT_TRUE(grown.data() == nullptr || onPage(grown));
    }
}

TEST(OpenForWriting, KeepsModeAndFollowsSymbolicLinks) {
    TempFolder folder;
    folder.write("REAL.TXT", "old");
    chmod(folder.file("REAL.TXT").c_str(), 0640);
    ASSERT_EQ(symlink("REAL.TXT", folder.file("LINK.TXT").c_str()), 0);
    TextWriter file;
    openForWriting(file, folder.file("LINK.TXT"));
    const std::vector<std::string> fields{"new"};
    writeQuotedRecord(file, fields);
    close(file);
    struct stat st;
    ASSERT_EQ(lstat(folder.file("LINK.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(folder.file("REAL.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.read("REAL.TXT"), "\"new\"\r\n");
    // The backup is beside the file the link leads to.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"LINK.TXT", "REAL.TXT", "REAL.TXT.bak"}));
    EXPECT_EQ(folder.read("REAL.TXT.bak"), "old");
}

TEST(OpenForWriting, HardLinkedFileIsWrittenInPlace) {
    TempFolder folder;
    folder.write("A.TXT", "old contents");
    ASSERT_EQ(link(folder.file("A.TXT").c_str(), folder.file("B.TXT").c_str()), 0);
    TextWriter file;
    openForWriting(file, folder.file("A.TXT"));
    const std::vector<std::string> fields{"x"};
    writeQuotedRecord(file, fields);
    close(file);
    EXPECT_EQ(folder.read("A.TXT"), "\"x\"\r\n");
    EXPECT_EQ(folder.read("B.TXT"), "\"x\"\r\n");
}

TEST(OpenForWriting, KeepsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    TempFolder folder;
    folder.write("F.TXT", "old");
    ASSERT_EQ(chown(folder.file("F.TXT").c_str(), 65534, 65534), 0);
    TextWriter file;
    openForWriting(file, folder.file("F.TXT"));
    const std::vector<std::string> fields{"new"};
    writeQuotedRecord(file, fields);
    close(file);
    struct stat st;
    ASSERT_EQ(stat(folder.file("F.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(folder.read("F.TXT"), "\"new\"\r\n");
}

TEST(OpenForWriting, CreatesAMissingFile) {
    TempFolder folder;
    TextWriter file;
    openForWriting(file, folder.file("NEW.TXT"));
    const std::vector<std::string> fields{"1", "2"};
    writeQuotedRecord(file, fields);
    close(file);
    EXPECT_EQ(folder.read("NEW.TXT"), "\"1\",\"2\"\r\n");
}

TEST(CloseAll, AbandonsAFileOpenForWriting) {
    TempFolder folder;
    folder.write("F.TXT", "old");
    TextWriter file;
    openForWriting(file, folder.file("F.TXT"));
    const std::vector<std::string> fields{"new"};
    writeQuotedRecord(file, fields);
    closeAll();
    EXPECT_EQ(folder.read("F.TXT"), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"F.TXT"});
    close(file);  // no longer open: ignored
}

TEST(TextFileDeathTest, FailuresEndTheProgram) {
    TempFolder folder;
    folder.write("F.TXT", "\"A\"  ");
    folder.write("W.TXT", "old");
    const std::string f = folder.file("F.TXT");
    const std::string w = folder.file("W.TXT");
    const std::vector<std::string> record{"x"};
    TextReader r;
    TextWriter x;
    EXPECT_FATAL(openForReading(r, folder.file("NONE.TXT")), "File not found");
    EXPECT_FATAL(openForReading(r, folder.file("NO/F.TXT")), "Path not found");
    EXPECT_FATAL(openForReading(r, folder.path), "Path/File access error");
    // Only spaces remain after the first field.
    EXPECT_FATAL(openForReading(r, f); readField(r); readField(r), "Input past end of file");
    EXPECT_FATAL(writeQuotedRecord(x, record), "Bad file name or number");
    EXPECT_FATAL(openForWriting(x, w); writeQuotedRecord(x, record);
                 openForWriting(x, w), "File already open");
    EXPECT_FATAL(openForWriting(x, folder.path), "Path/File access error");
    folder.write("RO.TXT", "read-only");
    chmod(folder.file("RO.TXT").c_str(), 0444);
    EXPECT_FATAL(openForWriting(x, folder.file("RO.TXT")), "Path/File access error");
    EXPECT_EQ(folder.read("RO.TXT"), "read-only");
    std::remove(folder.file("RO.TXT").c_str());
    EXPECT_FATAL(openForWriting(x, folder.file("NO/W.TXT")), "Path not found");
    // Only regular files are read or replaced, also through a link; a link that leads
    // nowhere is refused rather than followed to create a file.
    ASSERT_EQ(symlink("/dev/null", folder.file("DEV.TXT").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE.TXT", folder.file("DANGLING.TXT").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.file("FIFO.TXT").c_str(), 0666), 0);
    for (const char* name : {"DEV.TXT", "DANGLING.TXT", "FIFO.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_FATAL(openForWriting(x, folder.file(name)), "Path/File access error");
    }
    EXPECT_FATAL(openForReading(r, folder.file("DEV.TXT")), "Path/File access error");
    EXPECT_FATAL(openForReading(r, folder.file("FIFO.TXT")), "Path/File access error");
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    for (const char* name : {"DEV.TXT", "DANGLING.TXT", "FIFO.TXT"})
        std::remove(folder.file(name).c_str());
    // Every failure left the written file as it was and no temporary file behind.
    EXPECT_EQ(folder.read("W.TXT"), "old");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"F.TXT", "W.TXT"}));
}

}  // namespace
}  // namespace zelk
