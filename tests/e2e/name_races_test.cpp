// The door raced, held still: in a shared sticky game folder, another user (nobody) has a link
// to a root-only file beside the data files, and swaps it with a data file's name right before
// or right after a call of the program on that name (its open, the backup's link, the creation
// of a temporary file beside it), at every such call of every program path. Whatever the
// program then does (the change made, refused, or ended with its report), the root-only file is
// never written and none of its bytes is shown, and nothing is created outside the game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::PipeResult;
using e2e::TempFolder;

// Long enough to fill cell records and roster lines, so that any byte of it shown would be
// seen.
std::string secret() {
    std::string bytes;
    while (bytes.size() < 4 * e2e::RecordSize) bytes += "\"ROOT'S OWN SECRET\",\"HASH\"\r\n";
    return bytes;
}

std::map<std::string, std::string> gameFiles() {
    return {{"ZELK.DAT", e2e::personRecord(1) + e2e::personRecord(2) + e2e::personRecord(3)},
            {"TAVOX.DAT",
             "\"RAZOR\",\"03-14-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JO\"\r\n"
             "\"SNAKE\",\"03-15-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"AL\"\r\n"},
            {"ZELK.TXT", e2e::OldNews},
            {"MAIL.TXT", e2e::OldMail},
            {"ZELK.DAT.bak", "an older cell file"},
            {"TAVOX.DAT.bak", "an older roster"}};
}

struct Path {
    const char* name;
    bool zelkon;
    std::vector<std::string> arguments;
    std::string input;
};

// Every path of the programs that opens each file, the changes among them.
const std::map<std::string, std::vector<Path>>& pathsByFile() {
    static const std::map<std::string, std::vector<Path>> paths = {
        {"ZELK.DAT",
         {{"cell view", true, {}, "\n1\n\n1\n1\n1\n\n0\n3\n"},
          {"a field written", true, {}, "\n1\n\n1\n2\n1\n5\n250\nN\n3\n"},
          {"repair 1", false, {}, "1\nY\n"},
          {"repair 4", false, {}, "4\n2\n"},
          {"--check", false, {"--check"}, ""},
          {"--map", false, {"--map"}, ""}}},
        {"TAVOX.DAT",
         {{"a deletion", true, {}, "\n2\n?\n\n1\nY\n\nE\n3\n"},
          {"--check", false, {"--check"}, ""}}},
        {"ZELK.TXT", {{"repair 3", false, {}, "3\nY\n"}, {"--check", false, {"--check"}, ""}}},
        {"MAIL.TXT", {{"repair 3", false, {}, "3\nY\n"}, {"--check", false, {"--check"}, ""}}},
    };
    return paths;
}

TEST(NameRaces, ARivalsLinkSwappedInAtAnyCallIsNeverWrittenNorShown) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the rival's link is made as the user nobody, and the program "
                        "runs as root, whom the link rule of the door protects";
    int runs = 0;
    for (const auto& [name, paths] : pathsByFile()) {
        for (const Path& path : paths) {
            for (const char* kind : {"open", "link", "create"}) {
                for (const char* moment : {"before", "after"}) {
                    for (int nth = 1;; ++nth) {
                        SCOPED_TRACE(name + ", " + path.name + ", " + moment + " " + kind + " " +
                                     std::to_string(nth));
                        TempFolder outer;
                        ASSERT_EQ(chmod(outer.path.c_str(), 0755), 0);
                        ASSERT_EQ(mkdir(outer.file("shared").c_str(), 0), 0);
                        ASSERT_EQ(chmod(outer.file("shared").c_str(), 01777), 0);
                        outer.write("secret", secret());
                        ASSERT_EQ(chmod(outer.file("secret").c_str(), 0600), 0);
                        for (const auto& [file, bytes] : gameFiles())
                            outer.write("shared/" + file, bytes);
                        ASSERT_TRUE(e2e::linkAsNobody("../secret", outer.file("shared/RIVAL")));
                        const std::string log = outer.file("swap.log");
                        e2e::RunOptions options;
                        options.arguments = path.arguments;
                        options.environment = e2e::preloading(
                            NAME_SWAP_PATH, {"ZELK_TEST_SWAP=" + name + "," + kind + "," + moment +
                                                 "," + std::to_string(nth) + ",RIVAL",
                                             "ZELK_TEST_SWAP_LOG=" + log});
                        const PipeResult run =
                            e2e::runPiped(path.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(),
                                          outer.file("shared"), path.input, options);
                        const bool swapped = outer.exists("swap.log");
                        unlink(log.c_str());
                        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1 || run.exitCode == 255)
                            << run.exitCode << run.out << run.err;
                        EXPECT_EQ(run.out.find("SECRET"), std::string::npos) << run.out;
                        EXPECT_EQ(run.err.find("SECRET"), std::string::npos) << run.err;
                        EXPECT_EQ(outer.read("secret"), secret());
                        struct stat st {};
                        ASSERT_EQ(stat(outer.file("secret").c_str(), &st), 0);
                        EXPECT_EQ(st.st_mode & 07777, 0600u);
                        EXPECT_EQ(st.st_nlink, 1u);
                        EXPECT_EQ(outer.names(), (std::vector<std::string>{"secret", "shared"}));
                        // No temporary file left: only the game's files, their backups and the
                        // rival's link.
                        std::set<std::string> allowed = {"RIVAL"};
                        for (const auto& [file, bytes] : gameFiles()) {
                            allowed.insert(file);
                            allowed.insert(file.ends_with(".bak") ? file : file + ".bak");
                        }
                        // And no copy of the root-only file's bytes where nobody may read them.
                        for (const std::string& entry : e2e::namesIn(outer.file("shared"))) {
                            EXPECT_TRUE(allowed.contains(entry)) << "left behind: " << entry;
                            struct stat e {};
                            ASSERT_EQ(lstat(outer.file("shared/" + entry).c_str(), &e), 0);
                            if (S_ISREG(e.st_mode)) {
                                EXPECT_EQ(outer.read("shared/" + entry).find("SECRET"),
                                          std::string::npos)
                                    << entry;
                            }
                        }
                        ++runs;
                        if (!swapped || nth == 8 || testing::Test::HasFailure()) break;
                    }
                }
            }
        }
    }
    EXPECT_GT(runs, 100);
}

}  // namespace
