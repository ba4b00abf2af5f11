// zelkon's commands for scripts as whole processes, each beside its floor, run alternately many
// times in the same run through zelk_bench_runner (output to /dev/null):
// - `zelkon --export=cells` of a 1,000-record ZELK.DAT against a C program that reads the
//   records and prints the same JSON Lines with snprintf (bench/floor_export.c; its output is
//   checked to be the program's, byte for byte). Budget: median wall time at most 2 times the
//   floor's.
// - `zelkon --set=17 money=V` against a C program that makes the same system calls (the lock,
//   the record read, the backup made as the cell file's backup is made, the record read again
//   and written, the flush: bench/floor_set.c). Before every run, untimed, ZELK.DAT and an
//   older ZELK.DAT.bak are put back and flushed, so that every run changes the cell and keeps
//   a backup. Budget: median wall time at most 1.5 times the floor's.
// - `zelkon --import=FILE` of that file's own export, which changes nothing, against the
//   export itself. Budget: median wall time at most 3 times the export's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/budget.h"
#include "bench/process_measure.h"

namespace {

using zelkbench::field;
using zelkbench::median;
using zelkbench::Run;

constexpr double ExportTimeLimit = 2.0;
constexpr double SetTimeLimit = 1.5;
constexpr double ImportTimeLimit = 3.0;
constexpr int Records = 1000;
constexpr std::size_t RecordSize = 313;

// ---- the game folder ----

void putText(std::string& record, std::size_t offset, std::size_t width, const std::string& text) {
    std::string bytes = text.substr(0, width);
    bytes.resize(width, ' ');
    record.replace(offset, width, bytes);
}

void putNumber(std::string& record, std::size_t offset, int value) {
    record[offset] = static_cast<char>(value & 0xFF);
    record[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A cell block like a game's: every text field of spaces but for a last person in every other
// cell, other persons and stores in some, the bomb marker NO, an industry in a few; four paths.
std::string gameCells() {
    std::string cells;
    for (int r = 1; r <= Records; ++r) {
        std::string record(RecordSize, ' ');
        for (const std::size_t number : {0, 32, 34, 36, 38, 40, 72, 279, 311})
            putNumber(record, number, 0);
        putNumber(record, 0, r);
        putNumber(record, 32, r > 1 ? r - 1 : 0);
        putNumber(record, 34, r < Records ? r + 1 : 0);
        putNumber(record, 36, r > 25 ? r - 25 : 0);
        putNumber(record, 38, r + 25 <= Records ? r + 25 : 0);
        if (r % 2 == 0) putText(record, 2, 30, "PERSON " + std::to_string(r));
        if (r % 7 == 0) putText(record, 74, 20, "CANTEEN");
        if (r % 5 == 0) putText(record, 94, 30, "SLICK WILLIE");
        if (r % 11 == 0) putText(record, 124, 30, "MOUSE");
        putText(record, 184, 5, "NO");
        if (r % 13 == 0) {
            putText(record, 219, 30, "LAUNDRY");
            putText(record, 249, 30, "BIG SAL");
            putNumber(record, 72, r * 3);
        }
        cells += record;
    }
    return cells;
}

[[noreturn]] void failed(const std::string& what) {
    std::perror(("zelk bench: " + what).c_str());
    std::exit(2);
}

// Writes the file and flushes it and the folder, so that no run pays for an earlier write.
void writeFlushed(const char* name, const std::string& bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0)
        failed(std::string("writing ") + name);
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || ::fsync(here) != 0) failed("flushing the folder");
    ::close(here);
}

// What a command prints on standard output in the current folder.
std::string outputOf(const std::string& command) {
    FILE* out = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[65536];
    for (std::size_t n; out != nullptr && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    if (out == nullptr || ::pclose(out) != 0) failed(command);
    return text;
}

// ---- alternating runs ----

struct Comparison {
    std::vector<Run> program;
    std::vector<Run> floor;
};

// `pairs` alternating pairs after two of each unmeasured, `prepare` before every run (not
// timed), the command of each run given by `commandOf(programTurn)`. False, with the
// benchmark's error set, when a run does not end with exit status 0.
template <typename CommandOf, typename Prepare>
bool compare(benchmark::State& state, Comparison& c, int pairs, CommandOf commandOf,
             Prepare prepare) {
    for (int k = -2; k < pairs; ++k) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool programTurn = (turn == 0) == (k % 2 == 0);
            prepare();
            const std::vector<std::string> command = commandOf(programTurn);
            const Run run = zelkbench::measure(RUNNER_PATH, command, "");
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
                state.SkipWithError((command[0] + " did not end with exit status 0").c_str());
                return false;
            }
            if (k >= 0) (programTurn ? c.program : c.floor).push_back(run);
        }
    }
    return true;
}

// The command of the program or of the floor, the same for every run.
auto either(std::vector<std::string> program, std::vector<std::string> floor) {
    return [program, floor](bool programTurn) { return programTurn ? program : floor; };
}

void report(benchmark::State& state, const std::string& key, const std::string& name,
            const std::string& floorName, const Comparison& c, double limit) {
    const double wallP = median(field(c.program, &Run::wall));
    const double wallF = median(field(c.floor, &Run::wall));
    const double cpuP = median(field(c.program, &Run::cpu));
    const double cpuF = median(field(c.floor, &Run::cpu));
    state.SetIterationTime(wallP);
    state.counters["vs_floor"] = wallP / wallF;
    zelkbench::recordFigure(key + ".figure",
                            name + ", " + std::to_string(c.program.size()) +
                                " alternating pairs: median " + zelkbench::fixed(wallP * 1e3, 3) +
                                " ms, " + floorName + " " + zelkbench::fixed(wallF * 1e3, 3) +
                                " ms; cpu " + zelkbench::fixed(cpuP * 1e3, 3) + " ms vs " +
                                zelkbench::fixed(cpuF * 1e3, 3) + " ms (" +
                                zelkbench::fixed(cpuP / cpuF, 2) + "x)");
    zelkbench::recordBudget(key + ".time", name + ", median wall time vs " + floorName,
                            wallP / wallF, limit, "x");
}

// ---- the benchmarks ----

void BM_Export(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    zelkbench::BenchFolder folder;
    writeFlushed("ZELK.DAT", gameCells());
    if (outputOf(std::string(ZELKON_PATH) + " --export=cells") != outputOf(FLOOR_EXPORT_PATH)) {
        state.SkipWithError("the floor's JSON Lines are not the export's");
        return;
    }
    Comparison c;
    for (auto _ : state) {
        if (!compare(state, c, pairs, either({ZELKON_PATH, "--export=cells"}, {FLOOR_EXPORT_PATH}),
                     [] {}))
            return;
        report(state, "scripted.export", "zelkon --export=cells, 1,000 records",
               "C floor (read, snprintf)", c, ExportTimeLimit);
    }
}

void BM_Set(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    zelkbench::BenchFolder folder;
    const std::string cells = gameCells();
    int money = 0;
    const auto prepare = [&cells, &money] {
        writeFlushed("ZELK.DAT", cells);
        writeFlushed("ZELK.DAT.bak", "an older ZELK.DAT");
        ++money;
    };
    // The value changes from run to run: the program's and the floor's alike change the cell.
    const auto commandOf = [&money](bool programTurn) -> std::vector<std::string> {
        if (programTurn) return {ZELKON_PATH, "--set=17", "money=" + std::to_string(money)};
        return {FLOOR_SET_PATH, "17", std::to_string(money)};
    };
    Comparison c;
    for (auto _ : state) {
        if (!compare(state, c, pairs, commandOf, prepare)) return;
        report(state, "scripted.set", "zelkon --set=17 money=V, 1,000 records",
               "C floor (the same system calls)", c, SetTimeLimit);
    }
}

void BM_Import(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    zelkbench::BenchFolder folder;
    writeFlushed("ZELK.DAT", gameCells());
    writeFlushed("rows.jsonl", outputOf(std::string(ZELKON_PATH) + " --export=cells"));
    Comparison c;
    for (auto _ : state) {
        if (!compare(state, c, pairs,
                     either({ZELKON_PATH, "--import=rows.jsonl"}, {ZELKON_PATH, "--export=cells"}),
                     [] {}))
            return;
        report(state, "scripted.import", "zelkon --import of an unchanged export, 1,000 records",
               "zelkon --export=cells", c, ImportTimeLimit);
    }
}

BENCHMARK(BM_Export)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Set)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Import)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return zelkbench::runBenchmarks(argc, argv);
}
