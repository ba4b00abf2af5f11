// A byte 26 (Ctrl-Z) in TAVOX.DAT ends its readable data. Bytes after it other than 26 and 0
// would be dropped by a rewrite (players after a stray mark, the rest of a field it cuts), so
// the deletion is refused and zelkfix --check names them; a mark that only ends the file is no
// defect, and the rewrite closes the field that it cut.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"

namespace {

using namespace std::string_literals;
using e2e::PipeResult;
using e2e::TempFolder;

const std::string Roster = "TAVOX.DAT";
// Title, player editor, delete player 1, Y, the pause after the deletion or the refusal, back
// to the main menu, exit.
const std::string DeleteFirst = "\n2\n1\nY\n\nE\n3\n";

// Entry k as this system writes it, with `realName` as its last field.
std::string entry(int k, const std::string& realName) {
    std::string line = "\"P" + std::to_string(k) + "\",\"01-0" + std::to_string(k) + "-92\"";
    for (int i = 3; i <= 10; ++i) line += ",\"" + std::to_string(i) + "\"";
    return line + ",\"" + realName + "\"\r\n";
}

const std::string One = entry(1, "ANN LEE");
const std::string Two = entry(2, "BO KIM");
const std::string Three = entry(3, "CY ROSS");

bool hasLine(const std::string& out, const std::string& line) {
    return out.find("\n" + line + "\n") != std::string::npos;
}

TEST(EndMark, TheDeletionIsRefusedWhereARewriteWouldDropBytes) {
    struct Case {
        const char* name;
        std::string roster;
        std::string refusal;  // the first line of the refusal; empty: rewritten
        std::string after;    // TAVOX.DAT afterwards (when rewritten)
    };
    const std::string cutLast = One + Two +
                                "\"P3\",\"01-03-92\",\"3\",\"4\",\"5\",\"6\",\"7\","
                                "\"8\",\"9\",\"10\",\"CY R";
    const Case cases[] = {
        {"inside a field of the last entry", One + Two + entry(3, "CY R\x1aOSS"),
         "CANNOT DELETE: TAVOX.DAT HOLDS 6 BYTES AFTER ITS END MARK (BYTE 26) AT OFFSET 173,", ""},
        {"inside a field of a middle entry", One + entry(2, "BO\x1a KIM") + Three,
         "CANNOT DELETE: TAVOX.DAT HOLDS 67 BYTES AFTER ITS END MARK (BYTE 26) AT OFFSET 112,", ""},
        {"between entries", One + "\x1a" + Two + Three,
         "CANNOT DELETE: TAVOX.DAT HOLDS 119 BYTES AFTER ITS END MARK (BYTE 26) AT OFFSET 60,", ""},
        {"the file's last byte, inside the last field", cutLast + "\x1a", "",
         // The cut field closed with its quote, and no byte 26 written.
         Two + entry(3, "CY R")},
        {"after the last line end, with more marks and NUL bytes",
         One + Two + Three + "\x1a\0\x1a"s, "", Two + Three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        game.write(Roster, c.roster);
        const PipeResult r = e2e::runPiped(e2e::zelkonPath(), game.path, DeleteFirst);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        if (!c.refusal.empty()) {
            EXPECT_TRUE(hasLine(r.out, c.refusal)) << r.out;
            EXPECT_TRUE(hasLine(r.out, "WHICH A REWRITE WOULD DROP. TAVOX.DAT WAS NOT CHANGED."))
                << r.out;
            EXPECT_EQ(r.out.find("WAS DELETED!"), std::string::npos) << r.out;
            EXPECT_EQ(game.read(Roster), c.roster);
            EXPECT_FALSE(game.exists("TAVOX.DAT.bak"));
        } else {
            EXPECT_TRUE(hasLine(r.out, "P1 WAS DELETED!")) << r.out;
            EXPECT_EQ(game.read(Roster), c.after);
        }
    }
}

TEST(EndMark, CheckNamesTheBytesAfterTheMarkAsADefect) {
    struct Case {
        const char* name;
        std::string roster;
        std::string line;  // the finding after "TAVOX.DAT: 1 entry" (empty: none)
    };
    const Case cases[] = {
        {"a player after a stray mark", One + "\x1a" + Two,
         "TAVOX.DAT: 59 bytes after the end mark at offset 60"},
        {"a byte after more marks and a NUL byte", One + "\x1a\x1a\0x"s,
         "TAVOX.DAT: 3 bytes after the end mark at offset 60"},
        {"only marks and NUL bytes after it", One + "\x1a\0\x1a"s, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        game.write(Roster, c.roster);
        e2e::RunOptions options;
        options.arguments = {"--check"};
        const PipeResult r = e2e::runPiped(e2e::zelkfixPath(), game.path, "", options);
        EXPECT_TRUE(hasLine(r.out, "TAVOX.DAT: 1 entry")) << r.out;
        const bool defect = r.out.find("TAVOX.DAT bytes after the end mark") != std::string::npos;
        if (c.line.empty()) {
            EXPECT_EQ(r.out.find("after the end mark"), std::string::npos) << r.out;
        } else {
            EXPECT_TRUE(hasLine(r.out, c.line)) << r.out;
            EXPECT_TRUE(defect) << r.out;
        }
        EXPECT_EQ(game.read(Roster), c.roster);
    }
}

}  // namespace
