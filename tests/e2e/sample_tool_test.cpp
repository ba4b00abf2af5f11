// The sample game folder generator, zelk-sample: it writes the four game files into a new or
// empty folder; a folder that holds any of them is refused with nothing written, unless
// --force is given, which replaces them (a link of that name too, its target left alone); a
// disk that fills up leaves the folder as it was; a wrong command line touches nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;
const Lines GameFiles = {"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"};

RunOptions withArguments(Lines arguments) {
    RunOptions options;
    options.arguments = std::move(arguments);
    return options;
}

// The four files of the sample, as a run into a new folder writes them.
const std::vector<std::string>& sampleBytes() {
    static const std::vector<std::string> bytes = [] {
        TempFolder folder;
        const PipeResult run =
            runPiped(samplePath(), folder.path, "", withArguments({folder.file("new")}));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> files;
        for (const std::string& name : GameFiles) {
            files.push_back(folder.read("new/" + name));
        }
        return files;
    }();
    return bytes;
}

void expectSample(const TempFolder& folder, const std::string& game) {
    EXPECT_EQ(namesIn(folder.file(game)), GameFiles);
    for (std::size_t i = 0; i < GameFiles.size(); ++i) {
        EXPECT_EQ(folder.read(game + "/" + GameFiles[i]), sampleBytes()[i]) << GameFiles[i];
    }
}

TEST(SampleTool, WritesTheFourFilesOfAGame) {
    const std::vector<std::string>& files = sampleBytes();
    ASSERT_EQ(files.size(), 4U);
    EXPECT_EQ(files[2].size(), 500U * 313U);  // ZELK.DAT: 500 records
    EXPECT_TRUE(files[0].starts_with("\"                              USER MAIL\",\"12\"\r\n"));
    EXPECT_TRUE(files[3].starts_with("\"                              ZELK NEWS\",\"12\"\r\n"));
}

struct FolderCase {
    std::string name;
    // What the folder "game" holds before the run, made in the test's folder.
    std::function<void(const TempFolder&)> before;
    Lines arguments;  // before the folder's path
    int exitCode;
    std::string refused;  // the game files named in the refusal
    bool sampleAfter;     // the folder holds the sample after the run; else it is as it was
};

void editedGame(const TempFolder& folder) {
    ASSERT_EQ(mkdir(folder.file("game").c_str(), 0755), 0);
    for (const std::string& name : GameFiles) folder.write("game/" + name, "an edit\r\n");
}

const std::string Refusal =
    "zelk-sample: %s holds game files already (%s): nothing written; "
    "--force replaces them\n";

TEST(SampleTool, RefusesAFolderThatHoldsAGameFileUnlessForced) {
    const auto one = [](const char* name) {
        return [name](const TempFolder& folder) {
            ASSERT_EQ(mkdir(folder.file("game").c_str(), 0755), 0);
            folder.write("game/notes", "the operator's own\n");
            folder.write(std::string("game/") + name, "an edit\r\n");
        };
    };
    const auto danglingLink = [](const TempFolder& folder) {
        ASSERT_EQ(mkdir(folder.file("game").c_str(), 0755), 0);
        ASSERT_EQ(symlink("nowhere", folder.file("game/TAVOX.DAT").c_str()), 0);
    };
    const std::vector<FolderCase> cases = {
        {"a new folder", [](const TempFolder&) {}, {}, 0, "", true},
        {"an empty folder",
         [](const TempFolder& folder) { ASSERT_EQ(mkdir(folder.file("game").c_str(), 0755), 0); },
         {},
         0,
         "",
         true},
        {"the cell file", one("ZELK.DAT"), {}, 1, "ZELK.DAT", false},
        {"the roster", one("TAVOX.DAT"), {}, 1, "TAVOX.DAT", false},
        {"the news", one("ZELK.TXT"), {}, 1, "ZELK.TXT", false},
        {"the mail", one("MAIL.TXT"), {}, 1, "MAIL.TXT", false},
        {"a link that leads nowhere", danglingLink, {}, 1, "TAVOX.DAT", false},
        {"all four", editedGame, {}, 1, "TAVOX.DAT, ZELK.TXT, MAIL.TXT, ZELK.DAT", false},
        {"all four, forced", editedGame, {"--force"}, 0, "", true},
        {"a link, forced", danglingLink, {"--force"}, 0, "", true},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.before(folder);
        const std::string game = folder.file("game");
        const Lines before = namesIn(game);
        std::vector<std::string> bytesBefore;
        for (const std::string& name : before) bytesBefore.push_back(folder.read("game/" + name));
        RunOptions options;
        options.arguments = c.arguments;
        options.arguments.push_back(game);
        const PipeResult run = runPiped(samplePath(), folder.path, "", options);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        if (c.sampleAfter) {
            EXPECT_EQ(run.err, "");
            expectSample(folder, "game");
        } else {
            std::string expected = Refusal;
            expected.replace(expected.find("%s"), 2, game);
            expected.replace(expected.find("%s"), 2, c.refused);
            EXPECT_EQ(run.err, expected);
            EXPECT_EQ(namesIn(game), before);
            for (std::size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(folder.read("game/" + before[i]), bytesBefore[i]) << before[i];
            }
        }
    }
}

TEST(SampleTool, ForcedOverALinkReplacesTheLinkAndLeavesItsTargetAlone) {
    TempFolder folder;
    editedGame(folder);
    folder.write("live-roster", "the live game's roster\r\n");
    ASSERT_EQ(unlink(folder.file("game/TAVOX.DAT").c_str()), 0);
    ASSERT_EQ(symlink("../live-roster", folder.file("game/TAVOX.DAT").c_str()), 0);
    const PipeResult run =
        runPiped(samplePath(), folder.path, "", withArguments({"--force", folder.file("game")}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    expectSample(folder, "game");
    EXPECT_EQ(folder.read("live-roster"), "the live game's roster\r\n");
}

// A disk that fills up while the files are written: the folder is left as it was, new or
// forced, with no file or temporary name of the run left in it.
TEST(SampleTool, AFullDiskLeavesTheFolderAsItWas) {
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced over a game" : "into an empty folder");
        TempFolder folder;
        if (forced) {
            editedGame(folder);
        } else {
            ASSERT_EQ(mkdir(folder.file("game").c_str(), 0755), 0);
        }
        RunOptions options;
        options.inChild = [] { limitFileSize(4096); };
        if (forced) options.arguments.emplace_back("--force");
        options.arguments.push_back(folder.file("game"));
        const PipeResult run = runPiped(samplePath(), folder.path, "", options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with("zelk-sample: " + folder.file("game/")) &&
                    run.err.ends_with(": File too large\n"))
            << run.err;
        EXPECT_EQ(namesIn(folder.file("game")), forced ? GameFiles : Lines{});
        if (forced) {
            for (const std::string& name : GameFiles) {
                EXPECT_EQ(folder.read("game/" + name), "an edit\r\n") << name;
            }
        }
    }
}

TEST(SampleTool, AWrongCommandLineTouchesNothing) {
    const struct {
        Lines arguments;
        std::string err;
    } cases[] = {
        {{}, "no folder named"},
        {{"a", "b"}, "one folder only"},
        {{"--force"}, "no folder named"},
        {{"--force", "--force", "a"}, "'--force' given twice"},
        {{"--fresh", "a"}, "unknown argument '--fresh'"},
        {{"-"}, "unknown argument '-'"},
        {{""}, "unknown argument ''"},
        {{"--help", "a"}, "'--help' stands alone"},
        {{"a", "--version"}, "'--version' stands alone"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const PipeResult run = runPiped(samplePath(), folder.path, "", withArguments(c.arguments));
        EXPECT_EQ(run.exitCode, 2) << c.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zelk-sample: " + c.err + "; try 'zelk-sample --help'\n");
        EXPECT_EQ(folder.names(), Lines{}) << c.err;
    }
}

TEST(SampleTool, HelpVersionAndAFolderNamedAfterTheOptions) {
    TempFolder folder;
    const PipeResult help = runPiped(samplePath(), folder.path, "", withArguments({"--help"}));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(
        help.out.starts_with("Usage: zelk-sample [--force] FOLDER\n"
                             "       zelk-sample --help | --version\n\n"))
        << help.out;
    EXPECT_TRUE(help.out.ends_with("\nThe manual page tells the rest: man zelk-sample\n"));
    const PipeResult version =
        runPiped(samplePath(), folder.path, "", withArguments({"--version"}));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "zelk-sample " ZELK_VERSION "\n");
    // After "--", a name that begins with a dash is a folder.
    const PipeResult dashed =
        runPiped(samplePath(), folder.path, "", withArguments({"--", "--force"}));
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
    expectSample(folder, "--force");
}

}  // namespace
}  // namespace e2e
