// The two record-walking repairs through CellFile over a 1000-record cell file, each beside a
// bare loop of the same 1000 pread and 1000 pwrite calls measured in the same iterations.
// Budget: the pass through CellFile takes at most 1.3 times the bare loop.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench/budget.h"
#include "common/files/cell_file.h"
#include "common/values/answer_items.h"
#include "common/values/conversions.h"

namespace {

constexpr int RecordCount = 1000;
constexpr double BudgetRatio = 1.3;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void copyText(std::span<char> field, const std::string& text) {
    zelk::storeFixedText(field, text);
}

// A cell file like a game's: cell numbers partly wrong, other persons in every third cell.
std::vector<unsigned char> sampleCellFile() {
    std::vector<unsigned char> bytes;
    bytes.reserve(RecordCount * zelk::CellRecordSize);
    for (int n = 1; n <= RecordCount; ++n) {
        zelk::CellRecord record;
        record.cellNumber = static_cast<std::int16_t>(n % 7 == 0 ? 0 : n);
        copyText(record.lastPerson, "LAST " + std::to_string(n));
        record.path1 = static_cast<std::int16_t>(n % RecordCount + 1);
        record.path2 = static_cast<std::int16_t>((n + 10) % RecordCount + 1);
        record.weapon = static_cast<std::int16_t>(n % 12);
        copyText(record.guard, n % 5 == 0 ? "OFFICER " + std::to_string(n) : "");
        record.money = static_cast<std::int16_t>(n * 3);
        copyText(record.store, n % 9 == 0 ? "COMMISSARY" : "");
        if (n % 3 == 0) {
            copyText(record.otherPerson1, "INMATE " + std::to_string(n));
            copyText(record.otherPerson2, n % 2 ? "" : "VISITOR " + std::to_string(n));
        } else {
            copyText(record.otherPerson1, "");
            copyText(record.otherPerson2, "");
        }
        copyText(record.otherPerson3, "");
        copyText(record.bombInCell, n % 50 == 0 ? "YES" : "NO");
        copyText(record.bombOwner, "");
        copyText(record.prisonIndustry, "");
        copyText(record.industryOwner, "");
        copyText(record.guardOwner, "");
        const zelk::CellRecordBytes encoded = zelk::encodeCellRecord(record);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

// Puts the sample cell file back, so every pass finds the same work to do.
void restoreCellFile(const std::vector<unsigned char>& bytes) {
    const int fd = ::open(zelk::CellFileName, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror("zelk bench: writing ZELK.DAT");
        std::exit(2);
    }
    ::close(fd);
}

// The bare loop: the same open, 1000 reads and 1000 writes of 313 bytes at the same offsets,
// and close, with nothing in between.
void bareLoop() {
    const int fd = ::open(zelk::CellFileName, O_RDWR);
    if (fd < 0) {
        std::perror("zelk bench: opening ZELK.DAT");
        std::exit(2);
    }
    unsigned char buffer[zelk::CellRecordSize];
    for (int n = 1; n <= RecordCount; ++n) {
        const off_t offset = static_cast<off_t>(n - 1) * zelk::CellRecordSize;
        if (::pread(fd, buffer, sizeof buffer, offset) != static_cast<ssize_t>(sizeof buffer) ||
            ::pwrite(fd, buffer, sizeof buffer, offset) != static_cast<ssize_t>(sizeof buffer)) {
            std::perror("zelk bench: bare loop");
            std::exit(2);
        }
    }
    benchmark::DoNotOptimize(buffer);
    ::close(fd);
}

// A failure of the cell file ends the benchmark.
void mustHold(const zelk::FileFailure& failure) {
    if (!failure) return;
    std::fprintf(stderr, "zelk bench: %s: %s\n", failure.file.c_str(), failure.reason().c_str());
    std::exit(2);
}

// Occupant clearing as the repair does it.
void clearingPass() {
    zelk::FileRun run;
    zelk::CellFile cells(run);
    mustHold(cells.openOrCreate());
    for (int n = 1; n <= RecordCount; ++n) {
        zelk::CellRecord record;
        mustHold(cells.readRecord(n, record));
        for (auto* field : {&record.otherPerson1, &record.otherPerson2, &record.otherPerson3}) {
            const std::string_view text(field->data(), field->size());
            if (!zelk::trimRight(text).empty()) zelk::storeFixedText(*field, "");
        }
        mustHold(cells.writeRecord(n, record));
    }
    cells.close();
}

// Cell renumbering as the repair does it.
void renumberingPass() {
    zelk::FileRun run;
    zelk::CellFile cells(run);
    mustHold(cells.openOrCreate());
    for (int n = 1; n <= RecordCount; ++n) {
        zelk::CellRecord record;
        mustHold(cells.readRecord(n, record));
        record.cellNumber = static_cast<std::int16_t>(n);
        mustHold(cells.writeRecord(n, record));
    }
    cells.close();
}

// Each iteration times the bare loop and the pass, one after the other on the same restored
// file, alternating which goes first; the iteration's time is the pass's.
void measurePass(benchmark::State& state, void (*pass)(), const std::string& key,
                 const std::string& name) {
    zelkbench::BenchFolder folder;
    const std::vector<unsigned char> sample = sampleCellFile();
    double bareTotal = 0;
    double passTotal = 0;
    bool passFirst = false;
    for (auto _ : state) {
        double bare = 0;
        double through = 0;
        for (int turn = 0; turn < 2; ++turn) {
            restoreCellFile(sample);
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == passFirst) {
                pass();
                through = secondsSince(start);
            } else {
                bareLoop();
                bare = secondsSince(start);
            }
        }
        passFirst = !passFirst;
        bareTotal += bare;
        passTotal += through;
        state.SetIterationTime(through);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double ratio = passTotal / bareTotal;
    state.counters["bare_us"] = bareTotal / iterations * 1e6;
    state.counters["pass_us"] = passTotal / iterations * 1e6;
    state.counters["ratio"] = ratio;
    zelkbench::recordFigure(key + ".figure",
                            name + ": " + zelkbench::fixed(passTotal / iterations * 1e3, 3) +
                                " ms per pass, bare pread/pwrite loop " +
                                zelkbench::fixed(bareTotal / iterations * 1e3, 3) + " ms");
    zelkbench::recordBudget(key, name + " through CellFile vs the bare loop", ratio, BudgetRatio,
                            "x");
}

void BM_OccupantClearing(benchmark::State& state) {
    measurePass(state, clearingPass, "cells.clearing", "occupant clearing, 1000 records");
}

void BM_CellRenumbering(benchmark::State& state) {
    measurePass(state, renumberingPass, "cells.renumbering", "cell renumbering, 1000 records");
}

BENCHMARK(BM_OccupantClearing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellRenumbering)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zelkbench::runBenchmarks(argc, argv);
}
