// The programs measured as a user meets them: whole processes, each beside a floor program
// that does the least the same task needs, run alternately many times in the same run.
// - Start-up: `printf '5\n' | zelkfix` (start, repair menu, quit) against a C++ hello world
//   that writes one prompt line (bench/floor_hello.cpp). Budgets: median wall time at most
//   1.15 times the floor's, peak memory at most 1.3 times the floor's.
// - Player deletion: zelkon deleting player 1 of a roster of 51, 1,000, 50,000 and 200,000
//   entries (title, player editor, 1, Y, Enter, E, exit) against a C program that makes the
//   same system calls with the same bytes (bench/floor_roster.c: the read, the three compares
//   of the old file, the lock, the temporary file written and flushed, the backup's link and
//   rename, the renames and folder flushes, the read after the rewrite). Budgets: median wall time
//   and median cpu time each at most 2 times the floor's at 1,000, 50,000 and 200,000 entries (at
//   51 the ratios are figures), and at 50,000 and 200,000 entries peak memory at most 3 times the
//   roster file's size.
// - zelkfix --check with a roster of 200,000 entries (and no other data file) against a C
//   program that reads that roster whole, bare (bench/floor_read_whole.c). Budgets: median wall
//   time and median cpu time each at most 2 times the floor's.
// - The map of the cell block: `zelkfix --map` of a 500-cell and a 1000-cell ZELK.DAT like a
//   game's (its output to /dev/null, as every run's) against a C program that reads the same
//   records bare in the same pieces into a page-aligned buffer (bench/floor_cells.c).
//   Budgets: median wall time and median cpu time each at most 2 times the floor's; the
//   growth of the peak memory from a map of 1 cell to one of 1000 at most 1.5 times the growth
//   of the map's text (the text is held until the file is closed; nothing else may grow with
//   the cells but their paths).
// - The folder check: `zelkfix --check` of a game folder (the map's 1000 cells, 51 players,
//   news and mail of 20 lines each), and of the same folder with 100 MB of news, against a C
//   program that reads the same bytes bare (bench/floor_check.c). Budgets: median wall time
//   and median cpu time each at most 1.75 times the floor's, with the news at most 2 times.
// - Instructions per roster byte: zelkon's deletion of player 1 of 50,000 under callgrind,
//   collecting only inside the roster's readers (the first read, the check after Y that the
//   game did not write the file meanwhile, and the read after the rewrite), divided by the
//   bytes of all three reads. Budget: at most 15. Skipped when valgrind is not installed.
//
// Every run is a separate process started by zelk_bench_runner (bench/process_runner.c), with
// its input in a pipe and its output to /dev/null; the runner reports wall time, cpu time and
// ru_maxrss. The order alternates (program first in one pair, floor first in the next). The
// runs are also cut into blocks, and the ratio of each block's medians is printed as the
// spread: a wide spread means a noisy figure.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/budget.h"
#include "bench/process_measure.h"
#include "bench/sample_roster.h"

namespace {

using zelkbench::field;
using zelkbench::median;
using zelkbench::peaks;
using zelkbench::Run;

Run measure(const std::vector<std::string>& command, const std::string& input) {
    return zelkbench::measure(RUNNER_PATH, command, input);
}

constexpr double StartTimeLimit = 1.15;
constexpr double StartMemoryLimit = 1.3;
constexpr double DeletionTimeLimit = 2.0;
constexpr double DeletionMemoryLimit = 3.0;   // times the roster file's size
constexpr double CheckRosterTimeLimit = 2.0;  // with a 200,000-entry roster
constexpr double InstructionsLimit = 15.0;
constexpr double MapTimeLimit = 2.0;
constexpr double MapMemoryLimit = 1.5;  // times the growth of the text
constexpr double CheckTimeLimit = 1.75;
constexpr double CheckNewsTimeLimit = 2.0;
constexpr int Blocks = 5;

// Whole process input: the title screen's Enter, 2 (player editor), player 1, Y, the Enter
// after the deletion, E (back to the main menu), 3 (exit).
constexpr const char* DeletionInput = "\n2\n1\nY\n\nE\n3\n";
constexpr const char* StartInput = "5\n";

struct Comparison {
    std::vector<Run> program;
    std::vector<Run> floor;
};

// "min-max" of the ratio of medians in each block of consecutive pairs.
std::string blockSpread(const Comparison& c, double Run::*member) {
    const std::size_t pairs = c.program.size();
    const std::size_t size = std::max<std::size_t>(1, pairs / Blocks);
    double low = 1e300;
    double high = 0;
    for (std::size_t from = 0; from + size <= pairs; from += size) {
        std::vector<Run> p(c.program.begin() + from, c.program.begin() + from + size);
        std::vector<Run> f(c.floor.begin() + from, c.floor.begin() + from + size);
        const double ratio = median(field(p, member)) / median(field(f, member));
        low = std::min(low, ratio);
        high = std::max(high, ratio);
    }
    return zelkbench::fixed(low, 2) + "-" + zelkbench::fixed(high, 2) + "x";
}

std::string spread(const std::vector<double>& values, double scale, int decimals) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return zelkbench::fixed(sorted[n / 4] * scale, decimals) + "-" +
           zelkbench::fixed(sorted[(3 * n) / 4] * scale, decimals);
}

// Runs `pairs` alternating pairs (after two of each unmeasured); `prepare` runs before every
// run (not timed) and `check` after it.
template <typename Prepare, typename Check>
bool compare(benchmark::State& state, Comparison& c, int pairs,
             const std::vector<std::string>& program, const std::vector<std::string>& floor,
             const std::string& input, Prepare prepare, Check check) {
    for (int k = -2; k < pairs; ++k) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool programTurn = (turn == 0) == (k % 2 == 0);
            prepare();
            const Run run = measure(programTurn ? program : floor, input);
            const std::string problem = check(programTurn, run);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return false;
            }
            if (k < 0) continue;
            (programTurn ? c.program : c.floor).push_back(run);
        }
    }
    return true;
}

// Figures and verdicts of one comparison: the time ratio with its budget (when `timeLimit` is
// above zero), cpu, peak memory.
void report(benchmark::State& state, const std::string& key, const std::string& name,
            const std::string& floorName, const Comparison& c, double timeLimit) {
    const double wallP = median(field(c.program, &Run::wall));
    const double wallF = median(field(c.floor, &Run::wall));
    const double cpuP = median(field(c.program, &Run::cpu));
    const double cpuF = median(field(c.floor, &Run::cpu));
    const double memP = median(peaks(c.program));
    const double memF = median(peaks(c.floor));
    state.SetIterationTime(wallP);
    state.counters["vs_floor"] = wallP / wallF;
    state.counters["cpu_vs_floor"] = cpuP / cpuF;
    state.counters["peak_KiB"] = memP;
    state.counters["floor_peak_KiB"] = memF;
    const std::string pairs = std::to_string(c.program.size());
    zelkbench::recordFigure(
        key + ".figure",
        name + ", " + pairs + " alternating pairs: median " + zelkbench::fixed(wallP * 1e3, 3) +
            " ms (middle half " + spread(field(c.program, &Run::wall), 1e3, 3) + "), " + floorName +
            " " + zelkbench::fixed(wallF * 1e3, 3) + " ms (" +
            spread(field(c.floor, &Run::wall), 1e3, 3) + "); ratio per block of " +
            std::to_string(c.program.size() / Blocks) + " pairs " + blockSpread(c, &Run::wall) +
            "; cpu " + zelkbench::fixed(cpuP * 1e3, 3) + " ms vs " +
            zelkbench::fixed(cpuF * 1e3, 3) + " ms (" + zelkbench::fixed(cpuP / cpuF, 2) +
            "x, per block " + blockSpread(c, &Run::cpu) + "); peak memory " +
            zelkbench::fixed(memP / 1024, 2) + " MiB (" + spread(peaks(c.program), 1.0 / 1024, 2) +
            ") vs " + zelkbench::fixed(memF / 1024, 2) + " MiB (" +
            spread(peaks(c.floor), 1.0 / 1024, 2) + ")");
    if (timeLimit > 0)
        zelkbench::recordBudget(key + ".time", name + ", median wall time vs " + floorName,
                                wallP / wallF, timeLimit, "x");
    else
        zelkbench::recordFigure(key + ".time", name + ", median wall time vs " + floorName + ": " +
                                                   zelkbench::fixed(wallP / wallF, 2) + "x");
}

// ---- start-up ----

void BM_StartUp(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    zelkbench::BenchFolder folder;
    Comparison c;
    for (auto _ : state) {
        const bool ok = compare(
            state, c, pairs, {ZELKFIX_PATH}, {FLOOR_HELLO_PATH}, StartInput, [] {},
            [](bool, const Run& run) -> std::string {
                if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
                    return "a start-up run did not end with exit code 0";
                return "";
            });
        if (!ok) return;
        report(state, "process.start", "zelkfix start, menu and quit (printf '5\\n' | zelkfix)",
               "C++ hello world", c, StartTimeLimit);
        zelkbench::recordBudget(
            "process.start.memory", "zelkfix start, menu and quit, peak memory vs C++ hello world",
            median(peaks(c.program)) / median(peaks(c.floor)), StartMemoryLimit, "x");
    }
}

// ---- player deletion ----

// Entry k of the sample roster in the game's form (fields 3 and 4 bare numbers), and the same
// entry as zelkon writes it back (every field quoted).
std::string entryLine(int k, bool quoted) {
    const std::array<std::string, 11> fields = zelkbench::sampleFields(k);
    std::string line;
    for (int i = 0; i < 11; ++i) {
        if (i > 0) line += ',';
        const bool bare = !quoted && (i == 2 || i == 3);
        if (!bare) line += '"';
        line += fields[i];
        if (!bare) line += '"';
    }
    return line + "\r\n";
}

void writeFile(const char* name, const std::string& bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0) {
        std::perror("zelk bench: writing TAVOX.DAT");
        std::exit(2);
    }
    const int here = ::open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || ::fsync(here) != 0) {
        std::perror("zelk bench: flushing the folder");
        std::exit(2);
    }
    ::close(here);
}

std::string readFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct RosterFiles {
    std::string original;       // as the game writes it
    std::string afterDeletion;  // entries 2 to n, every field quoted
};

RosterFiles rosterFiles(int count) {
    RosterFiles files;
    for (int k = 1; k <= count; ++k) {
        files.original += entryLine(k, false);
        if (k > 1) files.afterDeletion += entryLine(k, true);
    }
    return files;
}

std::string sizeName(int count) {
    return zelkbench::grouped(count);
}

std::string sizeText(std::size_t bytes) {
    return bytes < 1000000 ? zelkbench::fixed(bytes / 1e3, 1) + " kB"
                           : zelkbench::fixed(bytes / 1e6, 2) + " MB";
}

void BM_PlayerDeletion(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int pairs = static_cast<int>(state.range(1));
    zelkbench::BenchFolder folder;
    const RosterFiles files = rosterFiles(count);
    Comparison c;
    for (auto _ : state) {
        const bool ok = compare(
            state, c, pairs, {ZELKON_PATH}, {FLOOR_ROSTER_PATH}, DeletionInput,
            [&files] { writeFile("TAVOX.DAT", files.original); },
            [&files](bool programTurn, const Run& run) -> std::string {
                if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
                    return programTurn ? "zelkon did not end with exit code 0"
                                       : "the floor program failed";
                if (readFile("TAVOX.DAT") != (programTurn ? files.afterDeletion : files.original))
                    return programTurn ? "zelkon's TAVOX.DAT is not the roster without player 1"
                                       : "the floor program changed TAVOX.DAT";
                return "";
            });
        if (!ok) return;
        const std::string name = "zelkon deleting player 1 of " + sizeName(count) + " entries (" +
                                 sizeText(files.original.size()) + "), whole process";
        const std::string key = "process.delete." + std::to_string(count);
        report(state, key, name, "C floor", c, count == 51 ? 0.0 : DeletionTimeLimit);
        const double cpuRatio =
            median(field(c.program, &Run::cpu)) / median(field(c.floor, &Run::cpu));
        if (count == 51)
            zelkbench::recordFigure(key + ".cpu", name + ", median cpu time vs C floor: " +
                                                      zelkbench::fixed(cpuRatio, 2) + "x");
        else
            zelkbench::recordBudget(key + ".cpu", name + ", median cpu time vs C floor", cpuRatio,
                                    DeletionTimeLimit, "x");
        if (count >= 50000) {
            const double peakBytes = median(peaks(c.program)) * 1024;
            zelkbench::recordBudget(key + ".memory", name + ", peak memory vs the roster's size",
                                    peakBytes / static_cast<double>(files.original.size()),
                                    DeletionMemoryLimit, "x");
        }
    }
}

// ---- zelkfix --check of a large roster ----

// `zelkfix --check` in a folder that holds a roster of 200,000 entries and nothing else (the
// other files reported missing), against a C program that reads that roster whole, bare
// (bench/floor_read_whole.c). Budget: median wall time and median cpu time each at most 2
// times the floor's.
void BM_CheckLargeRoster(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int pairs = static_cast<int>(state.range(1));
    zelkbench::BenchFolder folder;
    writeFile("TAVOX.DAT", rosterFiles(count).original);
    Comparison c;
    for (auto _ : state) {
        const bool ok = compare(
            state, c, pairs, {ZELKFIX_PATH, "--check"}, {FLOOR_READ_PATH, "TAVOX.DAT"}, "", [] {},
            [](bool programTurn, const Run& run) -> std::string {
                // The missing files are defects: --check ends with 1, the floor with 0.
                if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != (programTurn ? 1 : 0))
                    return programTurn ? "zelkfix --check did not end with exit code 1"
                                       : "the floor program did not read TAVOX.DAT";
                return "";
            });
        if (!ok) return;
        const std::string name =
            "zelkfix --check with a roster of " + sizeName(count) + " entries, whole process";
        report(state, "process.check.roster", name, "bare read of the roster", c,
               CheckRosterTimeLimit);
        zelkbench::recordBudget(
            "process.check.roster.cpu", name + ", median cpu time vs bare read of the roster",
            median(field(c.program, &Run::cpu)) / median(field(c.floor, &Run::cpu)),
            CheckRosterTimeLimit, "x");
    }
}

// ---- the map of the cell block ----

// A cell block like a game's: a grid 40 cells wide, each cell with paths to its neighbours
// (a wall in every fourth cell, so some paths lead one way), a last person in every third, a
// guard in every eleventh, money in every fifth, a store in every 23rd, an industry in every
// 40th, the bomb marker NO; record n for cell n.
std::string cellBlock(int cells) {
    constexpr int Width = 40;
    constexpr std::size_t RecordSize = 313;
    std::string file;
    for (int n = 1; n <= cells; ++n) {
        std::string r(RecordSize, ' ');
        const auto integer = [&r](std::size_t at, int value) {
            r[at] = static_cast<char>(value & 0xFF);
            r[at + 1] = static_cast<char>((value >> 8) & 0xFF);
        };
        const auto text = [&r](std::size_t at, const std::string& value) {
            r.replace(at, value.size(), value);
        };
        for (const std::size_t at : {0, 32, 34, 36, 38, 40, 72, 279, 311}) integer(at, 0);
        integer(0, n);
        const int row = (n - 1) / Width;
        const int column = (n - 1) % Width;
        if (row > 0) integer(32, n - Width);
        if (column < Width - 1 && n < cells) integer(34, n + 1);
        if (n % 4 != 0 && n + Width <= cells) integer(36, n + Width);
        if (column > 0) integer(38, n - 1);
        if (n % 3 == 0) text(2, "INMATE " + std::to_string(n));
        if (n % 11 == 0) text(42, "OFFICER " + std::to_string(n));
        if (n % 5 == 0) integer(72, (n * 37) % 2000);
        if (n % 23 == 0) text(74, "COMMISSARY");
        text(184, "NO");
        if (n % 40 == 1) text(219, "LAUNDRY");
        file += r;
    }
    return file;
}

void writeCells(const std::string& bytes) {
    const int fd = ::open("ZELK.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0) {
        std::perror("zelk bench: writing ZELK.DAT");
        std::exit(2);
    }
}

// The map's text, as zelkfix --map prints it in the current folder.
std::string mapText() {
    FILE* map = ::popen((std::string(ZELKFIX_PATH) + " --map").c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; map != nullptr && (n = std::fread(buffer, 1, sizeof buffer, map)) > 0;)
        text.append(buffer, n);
    if (map == nullptr || ::pclose(map) != 0) {
        std::fprintf(stderr, "zelk bench: zelkfix --map failed\n");
        std::exit(2);
    }
    return text;
}

std::string exitedWithZero(bool programTurn, const Run& run) {
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
        return programTurn ? "zelkfix --map did not end with exit code 0"
                           : "the floor program did not read the records";
    return "";
}

void BM_CellMap(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const int pairs = static_cast<int>(state.range(1));
    zelkbench::BenchFolder folder;
    for (auto _ : state) {
        // The peak memory of a map of one cell, and the text of that map.
        writeCells(cellBlock(1));
        const std::string oneText = mapText();
        std::vector<Run> one;
        for (int k = 0; k < pairs / 4; ++k) {
            one.push_back(measure({ZELKFIX_PATH, "--map"}, ""));
            const std::string problem = exitedWithZero(true, one.back());
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return;
            }
        }

        writeCells(cellBlock(cells));
        const std::string text = mapText();
        Comparison c;
        if (!compare(
                state, c, pairs, {ZELKFIX_PATH, "--map"}, {FLOOR_CELLS_PATH}, "", [] {},
                exitedWithZero))
            return;
        const std::string count = std::to_string(cells);
        const std::string name = "zelkfix --map of " + count + " cells (" +
                                 zelkbench::grouped(static_cast<long long>(text.size())) +
                                 " bytes of DOT), whole process";
        const std::string key = "process.map." + count;
        report(state, key, name, "bare read of the records", c, MapTimeLimit);
        zelkbench::recordBudget(
            key + ".cpu", name + ", median cpu time vs bare read of the records",
            median(field(c.program, &Run::cpu)) / median(field(c.floor, &Run::cpu)), MapTimeLimit,
            "x");
        const double grown = (median(peaks(c.program)) - median(peaks(one))) * 1024;
        const double textGrown = static_cast<double>(text.size() - oneText.size());
        zelkbench::recordFigure(
            key + ".memory.figure",
            "zelkfix --map peak memory: " + zelkbench::fixed(median(peaks(one)) / 1024, 2) +
                " MiB for 1 cell, " + zelkbench::fixed(median(peaks(c.program)) / 1024, 2) +
                " MiB for " + count + " cells: " + zelkbench::fixed(grown / (cells - 1), 0) +
                " bytes per cell, the text " + zelkbench::fixed(textGrown / (cells - 1), 0) +
                " bytes per cell");
        // At 500 cells the growth is a few pages, within the noise of the peak: a figure.
        if (cells == 1000)
            zelkbench::recordBudget(key + ".memory",
                                    "zelkfix --map, peak memory growth from 1 to 1000 cells vs "
                                    "the growth of its text",
                                    grown / textGrown, MapMemoryLimit, "x");
    }
}

// ---- the folder check ----

// A game folder for zelkfix --check: the map's block of 1000 cells, a roster of 51 entries in
// the game's form, and news and mail with their headings and lines after them, the news
// growing to at least `newsBytes`; every file flushed to the disk.
void writeCheckedFolder(std::size_t newsBytes) {
    writeCells(cellBlock(1000));
    writeFile("TAVOX.DAT", rosterFiles(51).original);
    const std::string indent(30, ' ');
    const auto heading = [&indent](const std::string& title) {
        return "\"" + indent + title + "\",\"12\"\r\n\"" + indent + "---------\",\"12\"\r\n";
    };
    std::string news = heading("ZELK NEWS");
    for (int k = 1; k <= 20 || news.size() < newsBytes; ++k)
        news += "\"PLAYER " + std::to_string(k % 51 + 1) + " TOOK OVER THE LAUNDRY IN CELL " +
                std::to_string(k % 1000 + 1) + "\",\"12\"\r\n";
    writeFile("ZELK.TXT", news);
    std::string mail = heading("USER MAIL");
    for (int k = 1; k <= 20; ++k)
        mail +=
            "\"TO PLAYER " + std::to_string(k) + " FROM THE WARDEN: LIGHTS OUT AT TEN\",\"12\"\r\n";
    writeFile("MAIL.TXT", mail);
    // The cell file is flushed too, so that no write-back of it falls into a measured run.
    const int fd = ::open("ZELK.DAT", O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
        std::perror("zelk bench: flushing ZELK.DAT");
        std::exit(2);
    }
}

// The report of zelkfix --check in the current folder, and its exit status.
std::string checkReport(int& status) {
    FILE* check = ::popen((std::string(ZELKFIX_PATH) + " --check").c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; check != nullptr && (n = std::fread(buffer, 1, sizeof buffer, check)) > 0;)
        text.append(buffer, n);
    const int ended = check == nullptr ? -1 : ::pclose(check);
    status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return text;
}

// zelkfix --check of a game folder of 1000 cells, with news of about `newsBytes` (0: 20
// lines), against the bare read of the same bytes. Both budgets are on wall and cpu time.
void BM_FolderCheck(benchmark::State& state) {
    const auto newsBytes = static_cast<std::size_t>(state.range(0));
    const int pairs = static_cast<int>(state.range(1));
    zelkbench::BenchFolder folder;
    for (auto _ : state) {
        writeCheckedFolder(newsBytes);
        int status = -1;
        const std::string text = checkReport(status);
        const std::size_t newsSize = static_cast<std::size_t>(
            std::ifstream("ZELK.TXT", std::ios::binary | std::ios::ate).tellg());
        if (status != 0 || text.find("\ndefects: none\n") == std::string::npos ||
            text.find("ZELK.DAT: 1000 records (313,000 bytes)\n") != 0) {
            state.SkipWithError(("zelkfix --check did not find the folder whole: " + text).c_str());
            return;
        }
        Comparison c;
        const auto exitedWithZero = [](bool programTurn, const Run& run) -> std::string {
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
                return programTurn ? "zelkfix --check did not end with exit code 0"
                                   : "the floor program did not read the four files";
            return "";
        };
        if (!compare(
                state, c, pairs, {ZELKFIX_PATH, "--check"}, {FLOOR_CHECK_PATH}, "", [] {},
                exitedWithZero))
            return;
        const std::string name = newsBytes == 0
                                     ? std::string("zelkfix --check of 1000 cells, whole process")
                                     : "zelkfix --check of 1000 cells and " + sizeText(newsSize) +
                                           " of news, whole process";
        const std::string key = newsBytes == 0 ? "process.check" : "process.check.news";
        const double limit = newsBytes == 0 ? CheckTimeLimit : CheckNewsTimeLimit;
        report(state, key, name, "bare read of the files", c, limit);
        zelkbench::recordBudget(
            key + ".cpu", name + ", median cpu time vs bare read of the files",
            median(field(c.program, &Run::cpu)) / median(field(c.floor, &Run::cpu)), limit, "x");
    }
}

// ---- instructions per roster byte (callgrind) ----

std::string valgrindPath() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/valgrind";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

void BM_RosterReadInstructions(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string valgrind = valgrindPath();
    if (valgrind.empty()) {
        zelkbench::recordFigure("process.read.instructions",
                                "instructions per roster byte: skipped, valgrind not installed");
        for (auto _ : state) state.SetIterationTime(0);
        return;
    }
    zelkbench::BenchFolder folder;
    const RosterFiles files = rosterFiles(count);
    for (auto _ : state) {
        writeFile("TAVOX.DAT", files.original);
        const Run run = measure({valgrind, "--tool=callgrind", "--callgrind-out-file=callgrind.out",
                                 "--toggle-collect=zelk::readRoster*", ZELKON_PATH},
                                DeletionInput);
        state.SetIterationTime(run.wall);
        if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 ||
            readFile("TAVOX.DAT") != files.afterDeletion) {
            state.SkipWithError("zelkon under callgrind did not delete player 1");
            return;
        }
        // "totals: N" (or "summary: N"): the instructions collected, all inside the roster's
        // readers (readRoster, readRosterAndCompare, readRosterAfterRewrite).
        std::istringstream out(readFile("callgrind.out"));
        double instructions = -1;
        for (std::string line; std::getline(out, line);)
            if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
                instructions = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        if (instructions <= 0) {
            state.SkipWithError("no instruction count in callgrind's output");
            return;
        }
        // The roster is read at the start, again after Y (the check that the game did not
        // write it meanwhile) and once more after the deletion.
        const double bytes =
            static_cast<double>(2 * files.original.size() + files.afterDeletion.size());
        state.counters["instructions_per_byte"] = instructions / bytes;
        const std::string name = "roster read in zelkon deleting player 1 of " + sizeName(count) +
                                 " entries (callgrind, all three reads)";
        zelkbench::recordFigure("process.read.instructions.figure",
                                name + ": " + zelkbench::fixed(instructions / 1e6, 1) +
                                    " million instructions for " +
                                    zelkbench::fixed(bytes / 1e6, 2) + " MB read");
        zelkbench::recordBudget("process.read.instructions", name + ", instructions per byte",
                                instructions / bytes, InstructionsLimit, "");
    }
}

BENCHMARK(BM_StartUp)->Arg(400)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerDeletion)
    ->ArgNames({"entries", "pairs"})
    ->Args({51, 100})
    ->Args({1000, 100})
    ->Args({50000, 30})
    ->Args({200000, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckLargeRoster)
    ->ArgNames({"entries", "pairs"})
    ->Args({200000, 30})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellMap)
    ->ArgNames({"cells", "pairs"})
    ->Args({500, 200})
    ->Args({1000, 200})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FolderCheck)
    ->ArgNames({"news_bytes", "pairs"})
    ->Args({0, 200})
    ->Args({100000000, 15})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RosterReadInstructions)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zelkbench::runBenchmarks(argc, argv);
}
