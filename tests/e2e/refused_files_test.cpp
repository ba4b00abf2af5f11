// The door to the data files, tried as a hostile local user would: each of ZELK.DAT,
// TAVOX.DAT, ZELK.TXT and MAIL.TXT in a shared sticky game folder is put in place as another
// user's link to a root-only file, as a link that leads nowhere (another user's and the
// operator's own), as a FIFO and as a device, and every path that opens that file is run: the
// cell view and the cell editor, the player deletion, each repair, zelkfix --check and
// zelkfix --map. Every one refuses the file: nothing outside the game folder is written or
// created, the target is unchanged, --check reports the refusal as a defect without a byte of
// the target, and --map reports it on standard error with nothing on standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::hasReport;
using e2e::PipeResult;
using e2e::TempFolder;
using Lines = std::vector<std::string>;

// The root-only file that a rival's link leads to, and the name a link that leads nowhere
// would create, both beside the game folder.
const std::string Secret = "\"ROOT'S OWN SECRET\",\"HASH\"\r\n";

enum class Spoil {
    ForeignLink,      // another user's link to the root-only file
    ForeignDangling,  // another user's link to a name that does not exist
    OwnDangling,      // the operator's own link to a name that does not exist
    Fifo,             // a FIFO of that name
    Device,           // the operator's own link to /dev/null
};

struct Path {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
    std::string module;
    bool reportOnStandardError = false;  // and nothing on standard output
};

Path zelkon(const char* name, std::string input) {
    return {name, e2e::zelkonPath(), {}, std::move(input), "ZELKON  "};
}
Path zelkfix(const char* name, std::string input) {
    return {name, e2e::zelkfixPath(), {}, std::move(input), "ZELKFIX "};
}
Path check() {
    return {"zelkfix --check", e2e::zelkfixPath(), {"--check"}, "", ""};
}
Path map() {
    return {"zelkfix --map", e2e::zelkfixPath(), {"--map"}, "", "ZELKFIX ", true};
}

// Every path that opens each file.
const std::map<std::string, std::vector<Path>>& pathsByFile() {
    static const std::map<std::string, std::vector<Path>> paths = {
        {"ZELK.DAT",
         {zelkon("cell view", "\n1\n\n1\n1\n1\n\n0\n3\n"),
          zelkon("cell editor", "\n1\n\n1\n2\n1\n"), zelkfix("repair 1", "1\nY\n"),
          zelkfix("repair 2", "2\nY\n"), zelkfix("repair 4", "4\n1\n"), check(), map()}},
        {"TAVOX.DAT", {zelkon("player deletion", "\n2\n?\n\nE\n3\n"), check()}},
        {"ZELK.TXT", {zelkfix("repair 3", "3\nY\n"), check()}},
        {"MAIL.TXT", {zelkfix("repair 3", "3\nY\n"), check()}},
    };
    return paths;
}

std::string roster() {
    return "\"RAZOR\",\"03-14-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JO\"\r\n";
}

std::map<std::string, std::string> gameFiles() {
    return {{"ZELK.DAT", e2e::personRecord(1) + e2e::personRecord(2)},
            {"TAVOX.DAT", roster()},
            {"ZELK.TXT", e2e::OldNews},
            {"MAIL.TXT", e2e::OldMail}};
}

// A game folder `shared` that is sticky and may be written by everybody, as /tmp is, inside a
// folder that everybody may reach, with the root-only file beside it.
struct SharedGame {
    SharedGame() {
        chmod(outer.path.c_str(), 0755);
        mkdir(outer.file("shared").c_str(), 0);
        chmod(outer.file("shared").c_str(), 01777);
        outer.write("secret", Secret);
        chmod(outer.file("secret").c_str(), 0600);
        for (const auto& [name, bytes] : gameFiles()) outer.write("shared/" + name, bytes);
    }
    std::string shared() const { return outer.file("shared"); }
    std::string file(const std::string& name) const { return shared() + "/" + name; }
    TempFolder outer;
};

// Puts the spoiled name in place; false when the case cannot be set up here.
bool spoil(const SharedGame& game, const std::string& name, Spoil how) {
    const std::string path = game.file(name);
    unlink(path.c_str());
    switch (how) {
        case Spoil::ForeignLink:
            return e2e::linkAsNobody("../secret", path);
        case Spoil::ForeignDangling:
            return e2e::linkAsNobody("../made-by-the-link", path);
        case Spoil::OwnDangling:
            return symlink("../made-by-the-link", path.c_str()) == 0;
        case Spoil::Fifo:
            return mkfifo(path.c_str(), 0666) == 0;
        case Spoil::Device:
            return symlink("/dev/null", path.c_str()) == 0;
    }
    return false;
}

// What --check says of the refused file.
std::string refusalShown(Spoil how) {
    switch (how) {
        case Spoil::ForeignLink:
        case Spoil::ForeignDangling:
            return "a link owned by another user in a shared folder";
        case Spoil::OwnDangling:
            return "a link that leads nowhere";
        default:
            return "not a regular file";
    }
}

// The report of a refusing run: the player editor reads the roster and --map the cell file,
// and a link that leads nowhere is a missing file to them.
std::string reportOf(const std::string& name, const Path& path, Spoil how) {
    const bool reads = name == "TAVOX.DAT" || path.reportOnStandardError;
    if (reads && how == Spoil::OwnDangling) return "File not found";
    return "Path/File access error";
}

bool holdsLine(const std::string& out, const std::string& name, const std::string& shown) {
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        const std::string line = out.substr(start, end - start);
        if (line.find(name) != std::string::npos && line.find(shown) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

void runCases(const std::vector<Spoil>& spoils) {
    for (const Spoil how : spoils) {
        for (const auto& [name, paths] : pathsByFile()) {
            for (const Path& path : paths) {
                SCOPED_TRACE(name + ", " + path.name + ", " + refusalShown(how) + " (" +
                             std::to_string(static_cast<int>(how)) + ")");
                SharedGame game;
                ASSERT_TRUE(spoil(game, name, how));
                struct stat spoiled {};
                ASSERT_EQ(lstat(game.file(name).c_str(), &spoiled), 0);
                e2e::RunOptions options;
                options.arguments = path.arguments;
                const PipeResult run =
                    e2e::runPiped(path.program, game.shared(), path.input, options);
                if (path.module.empty()) {
                    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
                    EXPECT_TRUE(holdsLine(run.out, name, refusalShown(how))) << run.out;
                    EXPECT_NE(run.out.find("defects: "), std::string::npos) << run.out;
                    EXPECT_EQ(run.out.find("SECRET"), std::string::npos) << run.out;
                } else if (path.reportOnStandardError) {
                    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
                    EXPECT_TRUE(hasReport(run.err, reportOf(name, path, how), path.module))
                        << run.err;
                    EXPECT_EQ(run.out, "");
                } else {
                    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
                    EXPECT_TRUE(hasReport(run.out, reportOf(name, path, how), path.module))
                        << run.out;
                    EXPECT_EQ(run.out.find("COMPLETE"), std::string::npos) << run.out;
                    EXPECT_EQ(run.out.find("FIXED"), std::string::npos) << run.out;
                }
                // Nothing written or created outside the game folder; the target as it was.
                EXPECT_EQ(game.outer.names(), (Lines{"secret", "shared"}));
                EXPECT_EQ(game.outer.read("secret"), Secret);
                struct stat secret {};
                ASSERT_EQ(stat(game.outer.file("secret").c_str(), &secret), 0);
                EXPECT_EQ(secret.st_mode & 07777, 0600u);
                struct stat null {};
                ASSERT_EQ(stat("/dev/null", &null), 0);
                EXPECT_TRUE(S_ISCHR(null.st_mode));
                // The spoiled name is still what it was, and the other files as they were (repair
                // 3 opens both of its files before it writes either), none of them kept.
                struct stat after {};
                ASSERT_EQ(lstat(game.file(name).c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, spoiled.st_ino);
                for (const auto& [other, bytes] : gameFiles()) {
                    if (other == name) continue;
                    EXPECT_EQ(game.outer.read("shared/" + other), bytes) << other;
                }
                EXPECT_EQ(e2e::namesIn(game.shared()),
                          (Lines{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
            }
        }
    }
}

TEST(RefusedFiles, AnotherUsersLinksInASharedFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the links are made as the user nobody";
    runCases({Spoil::ForeignLink, Spoil::ForeignDangling});
}

TEST(RefusedFiles, TheOperatorsOwnDanglingLinksFifosAndDevices) {
    runCases({Spoil::OwnDangling, Spoil::Fifo, Spoil::Device});
}

}  // namespace
