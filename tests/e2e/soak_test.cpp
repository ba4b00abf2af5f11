// A keystroke soak: each program gets thousands of random keys (a fixed seed) on a generated
// sample folder, started again whenever it ends, until the keys are spent. No run may end by a
// signal or outlast its time bound, and every data file must still be one that the game reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::TempFolder;
using e2e::TerminalSession;
using Clock = std::chrono::steady_clock;

constexpr int KeyBudget = 3000;
// One program run, start to end: a run that hangs, far above what the slowest build on a
// loaded machine takes.
constexpr auto RunBound = std::chrono::seconds(60);
const std::string HitAnyKey = "Hit any key to return to system";

const std::string NewsHeading =
    "\"                              ZELK NEWS\",\"12\"\r\n"
    "\"                              ---------\",\"12\"\r\n";
const std::string MailHeading =
    "\"                              USER MAIL\",\"12\"\r\n"
    "\"                              ---------\",\"12\"\r\n";

// Keys, weighted toward what takes the programs deep into their screens.
const std::vector<std::string> Escapes = {
    "\x1b[D",    "\x1b[C",     "\x1b[H",  "\x1b[1~",   "\x1bOH",    "\x1b[F",
    "\x1b[4~",   "\x1bOF",     "\x1b[2~", "\x1b[3~",   "\x1b[1;5D", "\x1b[1;5C",
    "\x1b[1;5F", "\x1b[A",     "\x1b[B",  "\x1b[1;5H", "\x1b[6;5~", "\x1b",
    "\x1b[",     "\x1b[99;9Z", "\x1bO",   "\x1b[5~",   "\x1b[200~", "\x1b\x1b",
};
const std::vector<std::string> Utf8 = {"é", "█", "░", "€", "Ω", "\xc3", "\xff", "\xe2\x96", "ñ"};

std::string randomKey(std::mt19937& random) {
    const unsigned pick = random() % 1000;
    // Now and then a whole short answer, on a line of its own, so that menus are passed.
    if (pick < 60) return "\x15" + std::string(1, static_cast<char>('0' + random() % 6)) + "\r";
    if (pick < 80) return std::string(random() % 2 ? "\x15Y\r" : "\x15N\r");
    if (pick < 250) return std::string(1, static_cast<char>('0' + random() % 10));
    if (pick < 400) return "\r";
    if (pick < 480) return std::string(1, "YyNnEe?"[random() % 7]);
    if (pick < 560) return std::string(1, static_cast<char>('A' + random() % 26));
    if (pick < 600) return std::string(1, " .,-\""[random() % 5]);
    if (pick < 700) return Escapes[random() % Escapes.size()];
    if (pick < 760) return Utf8[random() % Utf8.size()];
    if (pick < 780) return "\x7f";
    if (pick < 997) {
        // A control byte other than Ctrl-C, which ends the program.
        char c = static_cast<char>(1 + random() % 31);
        return std::string(1, c == 3 ? '\x02' : c);
    }
    return "\x03";
}

// What the game needs of each file that exists: whole records, one roster entry of eleven
// quoted fields per line (or the sample's own form, untouched), the two heading records.
void expectFilesValid(const TempFolder& game, const std::string& sampleRoster) {
    const std::string cells = game.read("ZELK.DAT");
    EXPECT_EQ(cells.size() % 313, 0u) << "ZELK.DAT of " << cells.size() << " bytes";
    if (game.exists("TAVOX.DAT")) {
        const std::string roster = game.read("TAVOX.DAT");
        if (roster != sampleRoster) {
            static const std::regex entries("((\"[^\"\r\n]*\",){10}\"[^\"\r\n]*\"\r\n)*");
            EXPECT_TRUE(std::regex_match(roster, entries)) << roster;
        }
    }
    EXPECT_TRUE(game.read("ZELK.TXT").starts_with(NewsHeading));
    EXPECT_TRUE(game.read("MAIL.TXT").starts_with(MailHeading));
    for (std::string name : game.names()) {
        // A backup of a file that a run changed stays beside it.
        if (name.ends_with(".bak")) name.resize(name.size() - 4);
        EXPECT_TRUE(name == "ZELK.DAT" || name == "TAVOX.DAT" || name == "ZELK.TXT" ||
                    name == "MAIL.TXT")
            << "left behind: " << name;
    }
}

void soak(const std::string& program, unsigned seed) {
    TempFolder game;
    ASSERT_EQ(std::system((e2e::samplePath() + " " + game.path).c_str()), 0);
    const std::string sampleRoster = game.read("TAVOX.DAT");
    std::mt19937 random(seed);
    int keys = 0, runs = 0;
    while (keys < KeyBudget) {
        ++runs;
        SCOPED_TRACE("run " + std::to_string(runs) + ", from key " + std::to_string(keys));
        auto session = std::make_unique<TerminalSession>(program, game.path);
        const auto started = Clock::now();
        // Keys go to the program once its first screen is up (before that the terminal's
        // own line discipline would take Ctrl-C and Ctrl-Z).
        ASSERT_TRUE(session->waitForText(program == e2e::zelkonPath() ? "PRESS <ENTER>" : "WHICH?"))
            << session->screenText();
        while (keys < KeyBudget && session->running()) {
            std::string chunk;
            for (unsigned n = 1 + random() % 6; n > 0; --n, ++keys) chunk += randomKey(random);
            session->type(chunk);
            session->settle(3);

            ASSERT_LT(Clock::now() - started, RunBound) << session->screenText();
        }
        // The keys are spent: Ctrl-C, then a key once "Hit any key to return to system" is
        // shown (the program throws away what was typed before it). Ctrl-C goes again while
        // the program has not come there: the keys before it may have taken it into a key
        // begun (ESC O and a byte).
        while (session->running() && Clock::now() - started < RunBound) {
            session->type("\x03");
            const bool shown = session->waitUntil(
                [&] { return session->screenText().find(HitAnyKey) != std::string::npos; }, 3000);
            if (shown) session->type("x");
            session->waitUntil([&] { return !session->running(); }, 1000);
        }
        const int code = session->waitExit();
        EXPECT_TRUE(code == 0 || code == 255) << "exit " << code << "\n" << session->screenText();
        ASSERT_LT(Clock::now() - started, RunBound);
        session.reset();
        expectFilesValid(game, sampleRoster);
        if (::testing::Test::HasFailure()) return;
    }
    std::printf("%d keys in %d runs\n", keys, runs);
    for (const std::string& name : game.names()) {
        std::printf("  %s: %zu bytes\n", name.c_str(), game.read(name).size());
    }
}

// A key held down (or keys typed fast, one every 10 ms) at "Hit any key to return to system":
// the first key ends the program; the ones after it don't keep it waiting. The keys go on
// until the program has ended, so a program that waited for them to stop would never end.
TEST(Soak, HeldKeyAtTheFatalReportEndsTheProgram) {
    TempFolder game;  // no roster: the player editor's fatal report
    TerminalSession session(e2e::zelkonPath(), game.path);
    ASSERT_TRUE(session.waitForText("PRESS <ENTER>")) << session.screenText();
    session.typeLine("");
    ASSERT_TRUE(session.waitForText("3. EXIT")) << session.screenText();
    session.typeLine("2");
    // The text is sent after the pause that discards keys typed too early: from here on every
    // key counts.
    ASSERT_TRUE(session.waitForText(HitAnyKey)) << session.screenText();
    const auto start = Clock::now();
    while (session.running() && Clock::now() - start < std::chrono::milliseconds(e2e::Patience)) {
        session.type("x");
        usleep(10000);
    }
    EXPECT_FALSE(session.running()) << "still waiting while keys kept coming";
    EXPECT_EQ(session.waitExit(), 255);
}

TEST(Soak, ZelkonTakesRandomKeys) {
    soak(e2e::zelkonPath(), 1357);
}

TEST(Soak, ZelkfixTakesRandomKeys) {
    soak(e2e::zelkfixPath(), 2468);
}

}  // namespace
