// A repair of a large cell file, as a whole process beside its floor: `printf '2\nY\n' |
// zelkfix` clearing the other persons of cells 1 to 1000 in a ZELK.DAT of 1,000,000 records
// (313 MB), which keeps the file as ZELK.DAT.bak first, against a C program that copies the
// file with copy_file_range, flushes and renames the copy and writes the 1000 repaired records
// (bench/floor_repair.c). Budget: median cpu time at most 1.3 times the floor's; the wall time
// is a figure. Before each run (untimed) the first 1000 records are put back, the backup
// removed, and both flushed. The runs alternate, the program first in one pair, the floor first
// in the next. ZELK_BENCH_ZELKFIX names another zelkfix to measure (an older build, for the
// figures before a change).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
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

constexpr double CpuLimit = 1.3;
constexpr long Records = 1000000;
constexpr long Touched = 1000;
constexpr std::size_t RecordSize = 313;

// Record n: numbered, with a last person and two other persons, so that the repair changes it.
std::string record(long n) {
    std::string r(RecordSize, ' ');
    r[0] = static_cast<char>(n & 0xFF);
    r[1] = static_cast<char>((n >> 8) & 0xFF);
    r.replace(2, 9, "INMATE 17");
    r.replace(94, 5, "GUEST");
    r.replace(124, 7, "VISITOR");
    return r;
}

[[noreturn]] void failed(const char* what) {
    std::perror(what);
    std::exit(2);
}

void flush(int fd) {
    if (::fsync(fd) != 0) failed("zelk bench: fsync");
}

void flushFolder() {
    const int here = ::open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0) failed("zelk bench: opening the folder");
    flush(here);
    ::close(here);
}

// The first records as before a repair, the rest as they stay.
std::string firstRecords() {
    std::string bytes;
    for (long n = 1; n <= Touched; ++n) bytes += record(n);
    return bytes;
}

void writeCellFile() {
    const std::string block = firstRecords();
    const int fd = ::open("ZELK.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) failed("zelk bench: creating ZELK.DAT");
    for (long n = 0; n < Records / Touched; ++n)
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            failed("zelk bench: writing ZELK.DAT");
    flush(fd);
    ::close(fd);
    flushFolder();
}

// Before each run: the records the repair touches as they were, no backup.
void restore(const std::string& first) {
    const int fd = ::open("ZELK.DAT", O_WRONLY);
    if (fd < 0 || ::pwrite(fd, first.data(), first.size(), 0) != static_cast<ssize_t>(first.size()))
        failed("zelk bench: restoring ZELK.DAT");
    flush(fd);
    ::close(fd);
    ::unlink("ZELK.DAT.bak");
    flushFolder();
}

// After each run: the touched records cleared, the backup the whole old file.
std::string problemAfter(const Run& run, const std::string& first) {
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return "a run failed";
    struct stat kept {};
    if (::stat("ZELK.DAT.bak", &kept) != 0 ||
        kept.st_size != static_cast<off_t>(Records * RecordSize))
        return "no whole ZELK.DAT.bak (" + std::to_string(kept.st_size) + " bytes)";
    std::string now(first.size(), '\0');
    const int fd = ::open("ZELK.DAT", O_RDONLY);
    const bool read =
        fd >= 0 && ::pread(fd, now.data(), now.size(), 0) == static_cast<ssize_t>(now.size());
    if (fd >= 0) ::close(fd);
    if (!read) return "ZELK.DAT cannot be read";
    for (long n = 0; n < Touched; ++n)
        if (now.compare(static_cast<std::size_t>(n) * RecordSize + 94, 90, std::string(90, ' ')) !=
            0)
            return "a record was not repaired";
    return "";
}

void BM_LargeRepair(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    const char* other = std::getenv("ZELK_BENCH_ZELKFIX");
    const std::string zelkfix = other != nullptr ? other : ZELKFIX_PATH;
    zelkbench::BenchFolder folder;
    writeCellFile();
    const std::string first = firstRecords();
    std::vector<Run> program;
    std::vector<Run> floor;
    for (auto _ : state) {
        for (int k = -1; k < pairs; ++k) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool programTurn = (turn == 0) == (k % 2 == 0);
                restore(first);
                const Run run = zelkbench::measure(
                    RUNNER_PATH, {programTurn ? zelkfix : std::string(FLOOR_REPAIR_PATH)},
                    "2\nY\n");
                if (const std::string problem = problemAfter(run, first); !problem.empty()) {
                    const std::string what = (programTurn ? "zelkfix: " : "floor: ") + problem;
                    state.SkipWithError(what.c_str());
                    return;
                }
                if (k >= 0) (programTurn ? program : floor).push_back(run);
            }
        }
        const double wallP = median(field(program, &Run::wall));
        const double wallF = median(field(floor, &Run::wall));
        const double cpuP = median(field(program, &Run::cpu));
        const double cpuF = median(field(floor, &Run::cpu));
        state.SetIterationTime(wallP);
        state.counters["cpu_vs_floor"] = cpuP / cpuF;
        const std::string name =
            "zelkfix clearing 1000 cells of a 313 MB ZELK.DAT with its backup, whole process";
        zelkbench::recordFigure(
            "process.repair.figure",
            name + ", " + std::to_string(pairs) + " alternating pairs: median wall " +
                zelkbench::fixed(wallP * 1e3, 1) + " ms vs " + zelkbench::fixed(wallF * 1e3, 1) +
                " ms (" + zelkbench::fixed(wallP / wallF, 2) + "x); cpu " +
                zelkbench::fixed(cpuP * 1e3, 1) + " ms vs " + zelkbench::fixed(cpuF * 1e3, 1) +
                " ms");
        zelkbench::recordBudget("process.repair.cpu",
                                name + ", median cpu time vs the copy_file_range floor",
                                cpuP / cpuF, CpuLimit, "x");
    }
}

BENCHMARK(BM_LargeRepair)->Arg(15)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zelkbench::runBenchmarks(argc, argv);
}
