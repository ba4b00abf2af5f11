// The changes that zelkon's commands for scripts make, against a failing disk and a termination
// signal: each change is made once with its calls counted, then once for every N with its Nth
// call on a file failed, with the error that call meets (call_faults.h). After each run the file
// is old with its previous backup, or new with its old bytes as NAME.bak (never the first record
// of an import without the second), and the line on standard error that names the file says
// which; no temporary file is left. A termination signal that comes while a change is made ends
// the command only once the change is complete (the records of --set and --import) or undone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/call_faults.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::PipeResult;
using e2e::TempFolder;
using Files = std::map<std::string, std::string>;

const std::string Razor =
    "\"RAZOR\",\"03-14-92\",\"100\",\"1\",\"0\",\"0\",\"0\",\"0\",\"20\",\"SOLITARY\",\"TOM\"\r\n";
const std::string Slick =
    "\"SLICK\",\"03-15-92\",\"137\",\"14\",\"50\",\"1\",\"1\",\"1\",\"19\",\"GENERAL\",\"VIN\"\r\n";

Files gameFiles() {
    return {{"ZELK.DAT", e2e::personRecord(1) + e2e::personRecord(2) + e2e::personRecord(3)},
            {"ZELK.DAT.bak", "an older ZELK.DAT"},
            {"TAVOX.DAT", Razor + Slick},
            {"TAVOX.DAT.bak", "an older TAVOX.DAT"}};
}

struct Command {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string file;  // the data file it changes
};

void PrintTo(const Command& command, std::ostream* out) {
    *out << command.name;
}

const Command Commands[] = {
    {"--set", {"--set=2", "money=5"}, "", "ZELK.DAT"},
    // Two records, the second written after the first: a failure puts the first back.
    {"--import",
     {"--import=-"},
     "{\"cell\":1,\"money\":7}\n{\"cell\":3,\"guard\":\"X\"}\n",
     "ZELK.DAT"},
    {"--delete-player", {"--delete-player=1", "--expect-name=RAZOR"}, "", "TAVOX.DAT"},
};

struct FaultRun {
    PipeResult result;
    std::vector<std::string> calls;  // the fault library's log, the failed one " failed"
    Files after;
};

FaultRun runWithFault(const Command& command, long n, int error) {
    TempFolder game;
    for (const auto& [name, bytes] : gameFiles()) game.write(name, bytes);
    TempFolder logs;
    const std::string log = logs.file("calls.log");
    e2e::RunOptions options;
    options.arguments = command.arguments;
    options.environment = e2e::preloading(
        CALL_FAULTS_PATH, {"ZELK_TEST_FAULT=" + std::to_string(n) + "," + std::to_string(error),
                           "ZELK_TEST_FAULT_LOG=" + log});
    FaultRun run;
    run.result = e2e::runPiped(e2e::zelkonPath(), game.path, command.input, options);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) run.calls.push_back(line);
    for (const std::string& name : game.names()) run.after[name] = game.read(name);
    return run;
}

class EveryCallFailed : public testing::TestWithParam<Command> {};

TEST_P(EveryCallFailed, LeavesTheFileOldOrNewAndTheLineSaysWhich) {
    const Command& command = GetParam();
    const Files old = gameFiles();
    const FaultRun clean = runWithFault(command, 0, 0);
    ASSERT_EQ(clean.result.exitCode, 0) << clean.result.err;
    if (clean.calls.empty()) GTEST_SKIP() << "the fault library could not be preloaded here";
    Files changed = old;
    changed[command.file] = clean.after.at(command.file);
    changed[command.file + ".bak"] = old.at(command.file);
    ASSERT_NE(changed, old);
    ASSERT_EQ(clean.after, changed);
    const std::regex report("[A-Za-z/ ]+ in module ZELKON   at address [0-9A-F]{4}:[0-9A-F]{4}\n");
    for (std::size_t n = 1; n <= clean.calls.size() + 1; ++n) {
        const int error = n <= clean.calls.size() ? e2e::errorFor(clean.calls[n - 1]) : EIO;
        const FaultRun run = runWithFault(command, static_cast<long>(n), error);
        const std::string failedCall = e2e::failedCallIn(run.calls);
        SCOPED_TRACE("call " + std::to_string(n) + " (" + failedCall + ") failed with " +
                     (error == EIO ? "EIO" : "ENOSPC"));
        Files data;  // a temporary file of ours left only where its removal failed
        for (const auto& [name, bytes] : run.after) {
            if (old.contains(name)) {
                data[name] = bytes;
            } else {
                EXPECT_TRUE(failedCall.starts_with("unlinkat")) << "left behind: " << name;
            }
        }
        if (failedCall == "none" || e2e::harmlessFailure(failedCall)) {
            EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
            EXPECT_EQ(data, changed);
            continue;
        }
        EXPECT_EQ(run.result.exitCode, 255);
        EXPECT_EQ(run.result.out, "");
        const std::string& err = run.result.err;
        const std::size_t lineEnd = err.find('\n');
        ASSERT_NE(lineEnd, std::string::npos) << err;
        const std::string line = err.substr(0, lineEnd);
        EXPECT_TRUE(line.starts_with("zelkon: " + command.file + ": ")) << line;
        EXPECT_TRUE(std::regex_match(err.substr(lineEnd + 1), report)) << err;
        if (data == old) {
            EXPECT_TRUE(line.ends_with(" (no file was changed)")) << line;
        } else {
            EXPECT_EQ(data, changed);
            EXPECT_TRUE(line.ends_with(" (changed: " + command.file + ", its old bytes in " +
                                       command.file + ".bak)"))
                << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCallFailed, testing::ValuesIn(Commands),
                         [](const testing::TestParamInfo<Command>& info) {
                             std::string name = info.param.name + 2;
                             std::erase(name, '-');
                             return name;
                         });

// Runs the command with every flush held a moment (the fsync hold library): at the first one,
// SIGTERM is sent to it.
PipeResult terminatedAtFirstFlush(const TempFolder& game, const Command& command) {
    int toTest[2];
    int toProgram[2];
    int pidPipe[2];
    if (pipe2(toTest, O_CLOEXEC) != 0 || pipe2(toProgram, O_CLOEXEC) != 0 ||
        pipe2(pidPipe, O_CLOEXEC) != 0)
        return {};
    e2e::RunOptions options;
    options.arguments = command.arguments;
    options.environment = e2e::preloading(FSYNC_HOLD_PATH, {"ZELK_TEST_FSYNC_HOLD=100,101"});
    options.inChild = [&] {
        dup2(toTest[1], 100);
        dup2(toProgram[0], 101);
        const pid_t self = getpid();
        if (write(pidPipe[1], &self, sizeof self) != sizeof self) _exit(98);
    };
    std::thread holder([&] {
        pid_t pid = 0;
        if (read(pidPipe[0], &pid, sizeof pid) != sizeof pid) return;
        bool sent = false;
        char kind = 0;
        while (read(toTest[0], &kind, 1) == 1) {
            if (!sent) sent = kill(pid, SIGTERM) == 0;
            if (write(toProgram[1], "g", 1) != 1) break;
        }
    });
    PipeResult result = e2e::runPiped(e2e::zelkonPath(), game.path, command.input, options);
    for (int fd : {toTest[1], toProgram[0], pidPipe[1]}) close(fd);
    holder.join();
    for (int fd : {toTest[0], toProgram[1], pidPipe[0]}) close(fd);
    return result;
}

TEST(TerminationSignal, EndsACommandOnlyOnceItsChangeIsCompleteOrUndone) {
    for (const Command& command : Commands) {
        SCOPED_TRACE(command.name);
        TempFolder game;
        const Files old = gameFiles();
        for (const auto& [name, bytes] : old) game.write(name, bytes);
        const PipeResult r = terminatedAtFirstFlush(game, command);
        EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        Files after;
        for (const std::string& name : game.names()) after[name] = game.read(name);
        // Nothing left beside the files, and the file old with its previous backup, or new
        // with its old bytes as the backup; the records of a change of ZELK.DAT all written.
        if (command.file == "ZELK.DAT") {
            EXPECT_NE(after, old);
        }
        if (after != old) {
            EXPECT_NE(after.at(command.file), old.at(command.file));
            Files changed = old;
            changed[command.file] = after.at(command.file);
            changed[command.file + ".bak"] = old.at(command.file);
            EXPECT_EQ(after, changed);
        }
    }
}

}  // namespace
