// The roster file TAVOX.DAT read and written back, on real files.
#include "common/files/roster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/program_end/program_end.h"
#include "tests/unit/unit_helpers.h"

namespace zelk {
namespace {

// Runs each test in a fresh temporary folder, the roster's home.
class RosterTest : public testing::Test {
  protected:
    // The roster calls take no path and use the current folder, so each test moves the whole
    // process into its own folder. The old folder is saved first because TearDown has to return to
    // it.
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zelk-roster-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
    }
    void TearDown() override {
        // Leave the folder before deleting it: with the process still inside a removed folder,
        // getcwd in the next SetUp would fail.
        ASSERT_EQ(chdir(previous_), 0);
        std::filesystem::remove_all(folder_);
    }
    static void writeRoster(const std::string& bytes) {
        // The unnamed stream is flushed and closed at the end of this statement, so a read that
        // follows sees all the bytes. Opening truncates, so no tail of a longer roster is left,
        // and binary mode keeps CR LF and Ctrl-Z as given.
        std::ofstream(RosterFileName, std::ios::binary) << bytes;
    }
    static std::string readBytes() {
        std::ifstream in(RosterFileName, std::ios::binary);
        // A missing file reads as an empty string, just as an empty file does.
        return {std::istreambuf_iterator<char>(in), {}};
    }

  private:
    char previous_[PATH_MAX] = {};
    std::string folder_;
};

// One entry as this system writes it: eleven quoted fields.
std::string entryLine(int k) {
    std::string line = "\"P" + std::to_string(k) + "\",\"01-0" + std::to_string(k % 10) + "-92\"";
    // Fields 3 to 10 hold k * 100 + i, so no two entries or fields share a number and a mix-up
    // shows: entry 51 carries 5103 to 5110.
    for (int i = 3; i <= 10; ++i) line += ",\"" + std::to_string(k * 100 + i) + "\"";
    return line + ",\"REAL " + std::to_string(k) + "\"\r\n";
}

// Writes the roster back as a deletion does, with `deleted` left out (0: none).
void writeBack(const Roster& roster, std::size_t deleted = 0, ByteBuffer* written = nullptr) {
    RosterRewrite rewrite = rosterRewrite(roster, deleted);
    ASSERT_EQ(rewrite.refusal, RosterRewrite::Refusal::None);
    FileRun run;
    RosterWriter writer;
    ASSERT_EQ(RosterOutput::openFor(writer, roster, run).outcome, RewriteOutcome::Done);
    RosterOutput::writeRewrite(writer, rewrite);
    ASSERT_EQ(RosterOutput::close(writer, written).outcome, RewriteOutcome::Done);
}

// The roster as read; a failure fails the test.
Roster readRoster() {
    Roster roster;
    const FileFailure f = zelk::readRoster(roster);
    EXPECT_FALSE(f) << errorText(f.error) << ": " << f.reason();
    return roster;
}

TEST_F(RosterTest, EntriesAreReadWholeAndWrittenBackByteForByte) {
    // With 0 the file exists but is empty, which gives a roster without entries and not the fatal
    // report of a missing file.
    for (int count : {0, 1, 51, 52, 130}) {
        SCOPED_TRACE(count);
        std::string bytes;
        for (int k = 1; k <= count; ++k) bytes += entryLine(k);
        writeRoster(bytes);
        Roster roster = readRoster();
        ASSERT_EQ(roster.count(), static_cast<std::size_t>(count));
        if (count > 0) {
            const PlayerEntry last = entryAt(roster, roster.count());
            EXPECT_EQ(last.playerName, "P" + std::to_string(count));
            // carried[0] is the third field of the line, so carried[7] is the tenth: 5210 for
            // entry 52.
            EXPECT_EQ(last.carried[7], std::to_string(count * 100 + 10));
            EXPECT_EQ(last.realName, "REAL " + std::to_string(count));
        }
        writeBack(roster);
        EXPECT_EQ(readBytes(), bytes);
    }
}

TEST_F(RosterTest, GameFormsAreWrittenBackQuoted) {
    struct Case {
        std::string file;
        std::string rewritten;
    };
    const Case cases[] = {
        // Bare numbers, as the game writes them.
        {"\"A\",\"B\",1,2,-3,4.5,5,6,7,8,\"R\"\r\n",
         "\"A\",\"B\",\"1\",\"2\",\"-3\",\"4.5\",\"5\",\"6\",\"7\",\"8\",\"R\"\r\n"},
        // A quoted comma stays in its field.
        {"\"A\",\"B\",\"1,2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"SMITH, JO\"\r\n",
         "\"A\",\"B\",\"1,2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"SMITH, JO\"\r\n"},
        // An entry spread over lines; Ctrl-Z after the last entry ends the data.
        {"\"A\",\"B\"\r\n1,2,3,4\r\n5,6,7,8,\"R\"\r\n\x1a",
         "\"A\",\"B\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"R\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        writeRoster(c.file);
        writeBack(readRoster());
        EXPECT_EQ(readBytes(), c.rewritten);
    }
}

TEST_F(RosterTest, DoubleQuoteInAFieldIsFound) {
    writeRoster("\"A\",\"B\",1,2,3,4,5,6,7,8,\"R\"\r\n\"C\",\"D\",1,2,3,4,5,6,7,X\"Y,\"R\"\r\n");
    Roster roster = readRoster();
    ASSERT_EQ(roster.count(), 2u);
    // The result is a span of entry numbers counted from 1. It is copied into a vector to be
    // compared, since std::span has no equality operator. In the second entry the quote stands
    // inside a bare field, where it is data and not a delimiter.
    const std::span<const std::size_t> quoted = entriesWithDoubleQuote(roster);
    EXPECT_EQ(std::vector<std::size_t>(quoted.begin(), quoted.end()), std::vector<std::size_t>{2});
}

// The roster worked out after a rewrite is the roster that reading the file gives: entry for
// entry and field for field, for entries in every form the reader takes; and when the file
// changed after the rewrite, it is the changed file that is read.
TEST_F(RosterTest, TheRosterAfterARewriteIsTheRosterReadAgain) {
    using namespace std::string_literals;
    const std::string longField(200, 'L');
    struct Case {
        const char* name;
        std::string file;
        std::size_t deleted;
        std::string changedTo;  // written over TAVOX.DAT after the rewrite ("": left alone)
    };
    const Case cases[] = {
        {"quoted entries", entryLine(1) + entryLine(2) + entryLine(3), 2, ""},
        {"the game's form",
         "\"A\",\"B\",1,2,3,4,5,6,7,8,\"R\"\r\n\"C\",\"D\",1,2,3,4,5,6,7,8,\"S\"\r\n", 1, ""},
        {"spaces, lines, a long field, NUL and LF inside a field",
         " \"A\" ,B\r\nC,D,E,F,G,H,I,J,K\r\n\"" + longField +
             "\",2,3,4,5,6,7,8,9,10,11\r\nX\nY,2,3,4,5,6,7,8,9,1\0"
             "0,11\r\n"s +
             entryLine(4),
         1, ""},
        {"the only entry", entryLine(1), 1, ""},
        {"changed after the rewrite", entryLine(1) + entryLine(2), 1, entryLine(5) + entryLine(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoster(c.file);
        Roster roster = readRoster();
        ByteBuffer written;
        writeBack(roster, c.deleted, &written);
        EXPECT_EQ(written, readBytes());
        if (!c.changedTo.empty()) writeRoster(c.changedTo);
        Roster after = std::move(roster);
        ASSERT_FALSE(readRosterAfterRewrite(after, c.deleted, written));
        const Roster again = readRoster();
        EXPECT_EQ(rosterText(after), rosterText(again));
        EXPECT_EQ(after.file.identity, again.file.identity);
        EXPECT_EQ(after.file.bytes, again.file.bytes);
        ASSERT_EQ(after.count(), again.count());
        for (std::size_t k = 1; k <= again.count(); ++k) {
            const PlayerEntry a = entryAt(after, k);
            const PlayerEntry b = entryAt(again, k);
            EXPECT_EQ(a.playerName, b.playerName);
            EXPECT_EQ(a.lastPlayed, b.lastPlayed);
            EXPECT_EQ(a.carried, b.carried);
            EXPECT_EQ(a.realName, b.realName);
        }
    }
}

TEST_F(RosterTest, AMissingFileAndAShortLastEntryAreAnsweredNamingTheFile) {
    Roster roster;
    FileFailure f = zelk::readRoster(roster);
    EXPECT_EQ(errorText(f.error), "File not found");
    EXPECT_EQ(f.file, "TAVOX.DAT");
    EXPECT_EQ(f.reason(), "No such file or directory");
    const std::string shortLast = entryLine(1) + "\"A\",\"B\",1,2,3,4,5,6,7,8\r\n";
    writeRoster(shortLast);
    f = zelk::readRoster(roster);
    EXPECT_EQ(errorText(f.error), "Input past end of file");
    EXPECT_EQ(f.reason(), "it ends inside entry 2");
    EXPECT_EQ(readBytes(), shortLast);
}

}  // namespace
}  // namespace zelk
