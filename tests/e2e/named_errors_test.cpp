// The line on standard error beside the fatal report, "PROGRAM: FILE: REASON (...)", that names
// the file (or standard input), the reason and what the run changed; piped it comes at once, on
// a terminal after the key that ends the report, which looks as it always has. And the line
// that a run changing a file without a backup says once as it ends.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::PipeResult;
using e2e::RecordSize;
using e2e::TempFolder;
using e2e::TerminalSession;

const std::string Roster =
    "\"SNAKE\",\"01-02-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JOHN\"\r\n"
    "\"RAZOR\",\"03-04-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JACK\"\r\n";

std::string cells(int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) bytes += e2e::personRecord(n);
    return bytes;
}

// A game folder inside an outer one that everybody may reach, sticky and open to everybody as
// /tmp is, with a root-only file beside it that a rival's link may lead to.
struct SharedGame {
    SharedGame() {
        chmod(outer.path.c_str(), 0755);
        mkdir(path().c_str(), 0);
        chmod(path().c_str(), 01777);
        outer.write("secret", "root's own\n");
        chmod(outer.file("secret").c_str(), 0600);
    }
    std::string path() const { return outer.file("game"); }
    void write(const std::string& name, const std::string& bytes) const {
        outer.write("game/" + name, bytes);
    }
    TempFolder outer;
};

// One answer typed on the terminal and the text that the screen then shows.
struct Step {
    std::string typed;
    std::string shown;
};

struct Row {
    const char* what;
    bool zelkon;
    // The folder's files; false when the row cannot be set up here.
    std::function<bool(const SharedGame&)> setUp;
    std::vector<Step> steps;  // the answers; piped, each is a line
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::string line;        // on standard error
    bool onTerminal = true;  // the input can end only when it is piped
};

const std::string HitAnyKey = "Hit any key to return to system";

std::vector<Row> rows() {
    return {
        {"another user's link for the cell file",
         false,
         [](const SharedGame& g) {
             return geteuid() == 0 && e2e::linkAsNobody("../secret", g.path() + "/ZELK.DAT");
         },
         {{"1", "RUN THIS PROGRAM (Y OR N)?"}, {"Y", HitAnyKey}},
         RLIM_INFINITY,
         "zelkfix: ZELK.DAT: a link owned by another user (no file was changed)"},
        {"a missing roster",
         true,
         [](const SharedGame&) { return true; },
         {{"", "3. EXIT"}, {"2", HitAnyKey}},
         RLIM_INFINITY,
         "zelkon: TAVOX.DAT: No such file or directory (no file was changed)"},
        {"a full disk after the first records",
         false,
         [](const SharedGame& g) {
             g.write("ZELK.DAT", cells(300));
             return true;
         },
         {{"1", "RUN THIS PROGRAM (Y OR N)?"}, {"Y", HitAnyKey}},
         400 * RecordSize,
         "zelkfix: ZELK.DAT: File too large (changed: ZELK.DAT, its old bytes in ZELK.DAT.bak)"},
        {"the end of the input",
         true,
         [](const SharedGame&) { return true; },
         {{"", ""}},
         RLIM_INFINITY,
         "zelkon: standard input: it ended before the answer (no file was changed)",
         false},
        {"the end of the input after a deletion",
         true,
         [](const SharedGame& g) {
             g.write("TAVOX.DAT", Roster);
             return true;
         },
         {{"", ""}, {"2", ""}, {"1", ""}, {"Y", ""}, {"", ""}},
         RLIM_INFINITY,
         "zelkon: standard input: it ended before the answer (changed: TAVOX.DAT, its old bytes "
         "in TAVOX.DAT.bak)",
         false},
    };
}

e2e::RunOptions optionsOf(const Row& row) {
    e2e::RunOptions options;
    const rlim_t limit = row.fileSizeLimit;
    if (limit != RLIM_INFINITY) options.inChild = [limit] { e2e::limitFileSize(limit); };
    return options;
}

TEST(NamedErrors, PipedTheLineComesAtOnce) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        SharedGame game;
        if (!row.setUp(game)) {
            std::printf("skipped: %s (needs root)\n", row.what);
            continue;
        }
        std::string input;
        for (const Step& step : row.steps) input += step.typed + "\n";
        const PipeResult r = e2e::runPiped(row.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(),
                                           game.path(), input, optionsOf(row));
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_NE(r.out.find(" in module "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, row.line + "\n");
    }
}

TEST(NamedErrors, OnATerminalTheLineComesAfterTheKeyAndTheReportIsAsItWas) {
    for (const Row& row : rows()) {
        if (!row.onTerminal) continue;
        SCOPED_TRACE(row.what);
        SharedGame game;
        if (!row.setUp(game)) {
            std::printf("skipped: %s (needs root)\n", row.what);
            continue;
        }
        TerminalSession term(row.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(), game.path(),
                             optionsOf(row));
        ASSERT_TRUE(term.waitForPrompt([&] {
            return term.screenText().find(row.zelkon ? "PRESS <ENTER> TO CONTINUE!" : "WHICH?") !=
                   std::string::npos;
        })) << term.screenText();
        for (const Step& step : row.steps) {
            term.typeLine(step.typed);
            ASSERT_TRUE(term.waitForPrompt([&] {
                return term.screenText().find(step.shown) != std::string::npos;
            })) << term.screenText();
        }
        // The report's screen: the report, a blank line, the key wait, and nothing else.
        const int row0 = term.cursorRow();
        EXPECT_EQ(term.line(row0), HitAnyKey);
        EXPECT_EQ(term.line(row0 - 1), "");
        EXPECT_NE(term.line(row0 - 2).find(" in module "), std::string::npos);
        EXPECT_EQ(term.screenText().find(row.line.substr(0, 30)), std::string::npos)
            << term.screenText();
        term.type("x");
        EXPECT_EQ(term.waitExit(), 255);
        EXPECT_EQ(term.line(row0), HitAnyKey);
        // The line as the terminal wraps it at its 80 columns.
        std::string shown;
        for (int r = row0 + 1; r < 25; ++r) {
            shown += term.line(r);
            if (term.line(r).size() < 80) break;
        }
        EXPECT_EQ(shown, row.line) << term.screenText();
    }
}

// A folder that may not be written, whose files may: the change goes ahead without a backup,
// and the run says so on standard error once per such file as it ends, however many records
// it wrote.
TEST(NamedErrors, AChangeWithoutABackupIsSaidOnceAsTheRunEnds) {
    const e2e::ProgramForNobody zelkon = e2e::programForNobody(e2e::zelkonPath());
    const e2e::ProgramForNobody zelkfix = e2e::programForNobody(e2e::zelkfixPath());
    if (zelkfix.path.empty()) GTEST_SKIP() << zelkfix.skipReason;
    const std::string without = ": changed without a backup (its folder may not be written)\n";
    const struct {
        const char* what;
        std::string program;
        std::string input;
        std::string err;
    } cases[] = {
        {"renumbering", zelkfix.path, "4\n2\n", "zelkfix: ZELK.DAT" + without},
        {"the news and mail reset", zelkfix.path, "3\nY\n",
         "zelkfix: ZELK.TXT" + without + "zelkfix: MAIL.TXT" + without},
        {"two deletions", zelkon.path, "\n2\n1\nY\n\n1\nY\n\nE\n3\n",
         "zelkon: TAVOX.DAT" + without},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder game;
        game.write("ZELK.DAT", cells(20));
        game.write("TAVOX.DAT", Roster);
        game.write("ZELK.TXT", e2e::OldNews);
        game.write("MAIL.TXT", e2e::OldMail);
        for (const std::string& name : game.names())
            ASSERT_EQ(chmod(game.file(name).c_str(), 0666), 0);
        ASSERT_EQ(chmod(game.path.c_str(), 0555), 0);
        const PipeResult r = e2e::runPiped(c.program, game.path, c.input, e2e::asNobody());
        ASSERT_EQ(chmod(game.path.c_str(), 0755), 0);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(game.names(),
                  (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
    }
}

}  // namespace
