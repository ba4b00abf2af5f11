// The roster read from bytes (parseRoster) and the names of the temporary files of a replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files/roster.h"
#include "common/files/replacement.h"

using namespace std::string_literals;

namespace zelk {
namespace {

// Eleven fields of an entry, in file order.
std::vector<std::string> fieldsOf(const PlayerEntry& e) {
    // The order is the file's: name, last played, the carried fields, and the real name as the
    // eleventh. Expected rows are compared by position, so this order must stay.
    std::vector<std::string> fields{std::string(e.playerName), std::string(e.lastPlayed)};
    fields.insert(fields.end(), e.carried.begin(), e.carried.end());
    fields.emplace_back(e.realName);
    return fields;
}

// Only the first and last fields vary, because a line feed without a carriage return at an entry's
// end can touch just these two: in eleven("A", "KA") the eleventh field has taken in the A of the
// next line.
std::vector<std::string> eleven(const std::string& first, const std::string& last = "K") {
    return {first, "B", "C", "D", "E", "F", "G", "H", "I", "J", last};
}

TEST(ParseRoster, FieldRulesAndEntryBounds) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::vector<std::string>> entries;
        // False when the data stops inside an entry. In the LF-only game form the first entry
        // takes the A of the second line, which leaves B to K, ten fields, for the second entry;
        // it is cut short and not listed.
        bool complete;
    };
    // With byte 26 between two copies of this line just the first is read, and the parse is still
    // complete because the cut falls between two entries.
    const std::string quoted =
        "\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\",\"J\",\"K\"\r\n";
    const Case cases[] = {
        {"empty", "", {}, true},
        {"one quoted entry", quoted, {eleven("A")}, true},
        {"two entries", quoted + quoted, {eleven("A"), eleven("A")}, true},
        // A line feed alone does not end an unquoted field: it is dropped inside it.
        {"game form: no quotes, LF only",
         "A,B,C,D,E,F,G,H,I,J,K\nA,B,C,D,E,F,G,H,I,J,K\n",
         {eleven("A", "KA")},
         false},
        {"quoted, LF only: the LF starts the next field",
         "\"A\",B,C,D,E,F,G,H,I,J,\"K\"\n\"A\",B,C,D,E,F,G,H,I,J,\"K\"\n",
         // After the LF the quote is not the first byte; the last LF starts an entry.
         {eleven("A"), eleven("\"A\"")},
         false},
        {"an entry across lines", "A,B,C\r\nD,E,F,G,H,I,J,K\r\n", {eleven("A")}, true},
        {"a comma and CR LF inside quotes",
         "\"A,\r\nX\",B,C,D,E,F,G,H,I,J,K\r\n",
         {eleven("A,\r\nX")},
         true},
        {"NUL bytes dropped", "\"A\0Z\",B,C,D,E,F,G,H,I,J,\0K\r\n"s, {eleven("AZ")}, true},
        {"byte 26 ends the data", quoted + "\x1a" + quoted, {eleven("A")}, true},
        {"ten fields: ends inside the entry", "A,B,C,D,E,F,G,H,I,J\r\n", {}, false},
        {"a whole entry, then spaces only", quoted + "   ", {eleven("A")}, false},
        {"spaces and tabs trimmed", "  \tA  ,B,C,D,E,F,G,H,I,J,K  \r\n", {eleven("A")}, true},
        {"an empty line is an empty field",
         "\r\nB,C,D,E,F,G,H,I,J,K,L\r\n",
         {{"", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RosterParse parse = parseRoster(c.bytes);
        EXPECT_EQ(parse.complete, c.complete);
        std::vector<std::vector<std::string>> entries;
        // Entries are numbered from 1, so count() itself is the last valid number.
        for (std::size_t k = 1; k <= parse.roster.count(); ++k)
            entries.push_back(fieldsOf(entryAt(parse.roster, k)));
        // An incomplete parse keeps the whole entries before the cut.
        std::vector<std::vector<std::string>> expected;
        for (const auto& e : c.entries)
            if (e.size() == 11) expected.push_back(e);
        EXPECT_EQ(entries, expected);
    }
}

// A name matches when it is the target's own name, ".new-" and exactly six letters or digits.
// XTAVOX.DAT.new-Ab12C is as long as a valid name, 20 characters, so length alone cannot decide;
// and the temporary file of another target, ZELK.TXT, is not taken for one of TAVOX.DAT.
TEST(SafeWrite, TemporaryNamesAreOnlyOurOwnPattern) {
    struct Case {
        const char* name;
        bool ours;
    };
    const Case cases[] = {
        {"TAVOX.DAT.new-Ab12Cd", true},
        {"TAVOX.DAT.new-000000", true},
        {"TAVOX.DAT.new-Ab12C", false},
        {"TAVOX.DAT.new-Ab12Cd7", false},
        {"TAVOX.DAT.new-Ab_2Cd", false},
        {"ZELK.TXT.new-Ab12Cd", false},
        {"TAVOX.DAT", false},
        {"XTAVOX.DAT.new-Ab12C", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTemporaryName("TAVOX.DAT", c.name), c.ours);
    }
}

}  // namespace
}  // namespace zelk
