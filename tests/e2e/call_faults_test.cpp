// Every change proved whole against a failing disk: each run that changes a data file is made
// once with its calls counted, then once for every N with its Nth call on a file failed, until N
// passes the run's last call: a call that writes, flushes or makes room fails as a full disk
// fails it (ENOSPC), any other as a failing disk does (EIO). After each run: every data file holds
// its old bytes or its new bytes (the cell file, record by record, the changed records new up to
// the one that failed); its NAME.bak is the old file when the file changed, and otherwise the
// previous backup exactly, and never the file itself; no temporary file is left; the exit
// status is 255 with the fatal report, or 0 with the change made where the call that failed
// is one the table names as harmless.
#include "tests/e2e/call_faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::PipeResult;
using e2e::RecordSize;
using e2e::TempFolder;
using Files = std::map<std::string, std::string>;

const std::vector<std::string> DataFiles = {"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"};

// Cell n: numbered n, named, nobody else in it; cells 3 and 7 with a guest and a wrong number,
// so that each cell repair changes those two records and no other.
std::string cellRecord(int n) {
    using namespace e2e::cellLayout;
    std::string record = e2e::personRecord(n);
    for (const TextField f : {OtherPerson1, OtherPerson2, OtherPerson3}) putText(record, f, "");
    if (n == 3 || n == 7) {
        putText(record, OtherPerson2, "GUEST " + std::to_string(n));
        putInteger(record, CellNumber, 11 * n);
    }
    return record;
}

std::string entry(const std::string& name) {
    return "\"" + name +
           "\",\"12-24-26\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"R\"\r\n";
}

Files gameFiles() {
    std::string cells;
    for (int n = 1; n <= 1000; ++n) cells += cellRecord(n);
    Files files = {{"ZELK.DAT", cells},
                   {"TAVOX.DAT", entry("SNAKE") + entry("RAZOR") + entry("MOUSE")},
                   {"ZELK.TXT", e2e::OldNews},
                   {"MAIL.TXT", e2e::OldMail}};
    // The backups of an earlier run, which a run that does not change a file leaves alone.
    for (const std::string& name : DataFiles) files[name + ".bak"] = "an older " + name;
    return files;
}

struct Change {
    const char* name;
    bool zelkon;
    std::string input;
    std::vector<std::string> changed;  // the data files it changes
    bool inPlace = false;              // the roster has a second hard link (outside the folder)
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

const Change Changes[] = {
    {"a deletion", true, "\n2\n2\nY\n\nE\n3\n", {"TAVOX.DAT"}},
    {"a deletion in place", true, "\n2\n2\nY\n\nE\n3\n", {"TAVOX.DAT"}, true},
    {"a field write", true, "\n1\n\n1\n2\n3\n5\n250\nN\n3\n", {"ZELK.DAT"}},
    {"repair 1", false, "1\nY\n", {"ZELK.DAT"}},
    {"repair 2", false, "2\nY\n", {"ZELK.DAT"}},
    {"repair 3", false, "3\nY\n", {"ZELK.TXT", "MAIL.TXT"}},
    {"repair 4", false, "4\n2\n", {"ZELK.DAT"}},
};

struct FaultRun {
    PipeResult result;
    std::vector<std::string> calls;  // the log: "N NAME WHAT", the failed one " failed"
};

// A game folder of gameFiles(), and beside it a folder for a second link to the roster.
struct Game {
    TempFolder outer;
    std::string path() const { return outer.file("game"); }
    std::string file(const std::string& name) const { return path() + "/" + name; }
};

void makeGame(const Game& game, const Change& change) {
    ASSERT_EQ(mkdir(game.path().c_str(), 0755), 0);
    for (const auto& [name, bytes] : gameFiles()) game.outer.write("game/" + name, bytes);
    if (change.inPlace) {
        ASSERT_EQ(link(game.file("TAVOX.DAT").c_str(), game.outer.file("roster-link").c_str()), 0);
    }
}

FaultRun runWithFault(const Game& game, const Change& change, long n, int error) {
    const std::string log = game.outer.file("calls.log");
    unlink(log.c_str());
    e2e::RunOptions options;
    options.environment = e2e::preloading(
        CALL_FAULTS_PATH, {"ZELK_TEST_FAULT=" + std::to_string(n) + "," + std::to_string(error),
                           "ZELK_TEST_FAULT_LOG=" + log});
    FaultRun run;
    run.result = e2e::runPiped(change.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(), game.path(),
                               change.input, options);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) run.calls.push_back(line);
    return run;
}

Files dataFiles(const Game& game) {
    Files files;
    for (const std::string& name : e2e::namesIn(game.path()))
        files[name] = game.outer.read("game/" + name);
    return files;
}

// The cell files that a pass cut short may leave: the records it changes new up to some record,
// old after it.
std::vector<std::string> passStates(const std::string& old, const std::string& changed) {
    std::vector<std::string> states = {old};
    std::string state = old;
    for (std::size_t at = 0; at < changed.size(); at += RecordSize) {
        const std::string record = changed.substr(at, RecordSize);
        if (old.substr(at, RecordSize) == record) continue;
        state.replace(at, RecordSize, record);
        states.push_back(state);
    }
    return states;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class EveryCallFailed : public testing::TestWithParam<Change> {};

TEST_P(EveryCallFailed, LeavesEachFileOldOrNewWithItsBackup) {
    const Change& change = GetParam();
    const Files old = gameFiles();
    // The run without a fault: its calls counted, and the files it leaves.
    Files changed;
    std::size_t calls = 0;
    std::vector<std::string> cleanCalls;
    {
        Game game;
        makeGame(game, change);
        const FaultRun clean = runWithFault(game, change, 0, 0);
        ASSERT_EQ(clean.result.exitCode, 0) << clean.result.out << clean.result.err;
        if (clean.calls.empty()) GTEST_SKIP() << "the fault library could not be preloaded here";
        calls = clean.calls.size();
        cleanCalls = clean.calls;
        changed = dataFiles(game);
        for (const std::string& name : change.changed) {
            ASSERT_NE(changed.at(name), old.at(name)) << name;
            ASSERT_EQ(changed.at(name + ".bak"), old.at(name)) << name;
        }
    }
    {
        for (std::size_t n = 1; n <= calls + 1; ++n) {
            const int error = n <= calls ? e2e::errorFor(cleanCalls[n - 1]) : EIO;
            Game game;
            makeGame(game, change);
            const FaultRun run = runWithFault(game, change, static_cast<long>(n), error);
            const std::string failedCall = e2e::failedCallIn(run.calls);
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + " (" +
                         failedCall + ") failed with " + (error == EIO ? "EIO" : "ENOSPC"));
            const bool faultless = failedCall == "none" || e2e::harmlessFailure(failedCall);
            if (faultless) {
                EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
            } else {
                EXPECT_EQ(run.result.exitCode, 255) << run.result.out << run.result.err;
                EXPECT_NE(run.result.out.find(" in module "), std::string::npos) << run.result.out;
            }
            const Files after = dataFiles(game);
            // Nothing but the data files and their backups: no temporary file is left (one of
            // ours whose removal failed is removed by the next run).
            for (const auto& [name, bytes] : after) {
                const bool ours = old.contains(name);
                EXPECT_TRUE(ours || failedCall.starts_with("unlinkat")) << "left behind: " << name;
            }
            bool earlierChanged = true;  // the files are changed in the order of `changed`
            for (const std::string& name : change.changed) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(after.contains(name));
                const std::string& now = after.at(name);
                const bool isNew = now == changed.at(name);
                std::vector<std::string> allowed = {old.at(name), changed.at(name)};
                if (name == "ZELK.DAT") allowed = passStates(old.at(name), changed.at(name));
                EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), now) != allowed.end())
                    << "neither old nor new: " << now.size() << " bytes";
                if (faultless) {
                    EXPECT_TRUE(isNew);
                }
                EXPECT_TRUE(earlierChanged || now == old.at(name))
                    << "changed before the one before";
                earlierChanged = now != old.at(name);
                ASSERT_TRUE(after.contains(name + ".bak"));
                const std::string& backup = after.at(name + ".bak");
                if (now == old.at(name)) {
                    EXPECT_EQ(backup, old.at(name + ".bak")) << "the previous backup is lost";
                } else {
                    EXPECT_TRUE(backup == old.at(name)) << "the backup is not the old file";
                }
                EXPECT_NE(inodeOf(game.file(name)), inodeOf(game.file(name + ".bak")))
                    << "the backup is the file itself";
            }
            for (const std::string& name : DataFiles) {
                if (std::find(change.changed.begin(), change.changed.end(), name) !=
                    change.changed.end())
                    continue;
                EXPECT_TRUE(after.contains(name) && after.at(name) == old.at(name)) << name;
                EXPECT_TRUE(after.contains(name + ".bak") &&
                            after.at(name + ".bak") == old.at(name + ".bak"))
                    << name;
            }
            if (testing::Test::HasFailure()) return;  // the first run that breaks is enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, EveryCallFailed, testing::ValuesIn(Changes),
                         [](const testing::TestParamInfo<Change>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
