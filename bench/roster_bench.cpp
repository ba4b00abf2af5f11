// Reading and rewriting the roster TAVOX.DAT at 51 and at 50,000 entries.
// - The cost per entry stays flat: per-entry time at 50,000 entries at most 2 times the
//   per-entry time at 51 (which carries the fixed cost of opening and replacing the file).
//   The margin is for the caches that 50,000 entries (7 MB of text) outgrow; growth worse than
//   linear fails it clearly (n log n would give about 2.7 times, n squared about 1000 times).
// - The rewrite as the player editor makes it (rosterRewrite, then RosterOutput open, the
//   rewrite's bytes, close) takes at most 2 times a plain buffered write of the same bytes,
//   timed in the same iterations.
//
// RosterOutput::close replaces the file safely: temporary file, fsync, rename. A plain write
// does none of that, so each rewrite is measured twice: with the real fsync, beside a plain
// write that does the same fsync and rename, and with fsync skipped (fsync and fdatasync are
// interposed by this program and return at once while `skipSync` is set), beside a plain
// write with neither. The figures also give the rewrite with fsync against the plain write
// without it, which shows what the disk flush itself costs.

#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/budget.h"
#include "bench/sample_roster.h"
#include "common/files/roster.h"

namespace {
std::atomic<bool> skipSync{false};
}

// The program's own fsync and fdatasync, in front of the C library's, so the benchmark can
// leave the disk flush out of a measurement. Everything else goes to the system unchanged.
extern "C" int fsync(int fd) {
    if (skipSync.load(std::memory_order_relaxed)) return 0;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    if (skipSync.load(std::memory_order_relaxed)) return 0;
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

constexpr double FlatnessLimit = 2.0;
constexpr double RewriteLimit = 2.0;
constexpr int Small = 51;
constexpr int Large = 50000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One entry in the quoted field form, as the roster writer writes it.
template <typename Fields>
std::string quotedLineOf(const Fields& fields) {
    std::string line;
    for (const auto& text : fields) {
        if (!line.empty()) line += ',';
        line += '"';
        line += text;
        line += '"';
    }
    line += "\r\n";
    return line;
}

std::string quotedLine(const zelk::PlayerEntry& entry) {
    std::vector<std::string_view> fields{entry.playerName, entry.lastPlayed};
    fields.insert(fields.end(), entry.carried.begin(), entry.carried.end());
    fields.push_back(entry.realName);
    return quotedLineOf(fields);
}

// The sample roster, read from its quoted form.
zelk::Roster sampleRoster(int count) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) bytes += quotedLineOf(zelkbench::sampleFields(k));
    return zelk::parseRoster(std::move(bytes)).roster;
}

std::vector<std::string> quotedLines(const zelk::Roster& roster) {
    std::vector<std::string> lines;
    lines.reserve(roster.count());
    for (std::size_t k = 1; k <= roster.count(); ++k)
        lines.push_back(quotedLine(zelk::entryAt(roster, k)));
    return lines;
}

void writeWhole(const char* name, const std::string& bytes) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror("zelk bench: writing a roster");
        std::exit(2);
    }
}

std::string readWhole(const char* name) {
    std::string bytes;
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return bytes;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

// A roster file as the game writes it: the numeric fields without quotes.
std::string gameRosterFile(const zelk::Roster& roster) {
    std::string bytes;
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        std::string line = quotedLine(zelk::entryAt(roster, k));
        std::string unquoted;
        // Fields 3 and 4 are numbers; the game writes them bare.
        int field = 0;
        bool inQuotes = false;
        for (char c : line) {
            if (c == '"') {
                inQuotes = !inQuotes;
                if (field == 2 || field == 3) continue;
            } else if (c == ',' && !inQuotes) {
                ++field;
            }
            unquoted += c;
        }
        bytes += unquoted;
    }
    return bytes;
}

// The roster of TAVOX.DAT; a failure ends the benchmark.
zelk::Roster readRoster() {
    zelk::Roster roster;
    if (const zelk::FileFailure f = zelk::readRoster(roster)) {
        std::fprintf(stderr, "zelk bench: %s: %s\n", f.file.c_str(), f.reason().c_str());
        std::exit(2);
    }
    return roster;
}

// Writes every entry of the roster read from TAVOX.DAT back to it, as the deletion screen
// writes the entries it keeps; the roster becomes the one the file holds afterwards, so that
// the next rewrite finds the file it read.
void rewriteRoster(zelk::Roster& roster) {
    zelk::RosterWriter writer;
    zelk::ByteBuffer written;
    zelk::RosterRewrite rewrite = zelk::rosterRewrite(roster, 0);
    zelk::FileRun run;
    if (zelk::RosterOutput::openFor(writer, roster, run).outcome == zelk::RewriteOutcome::Done) {
        zelk::RosterOutput::writeRewrite(writer, rewrite);
        if (zelk::RosterOutput::close(writer, &written).outcome == zelk::RewriteOutcome::Done &&
            !zelk::readRosterAfterRewrite(roster, 0, std::move(written)))
            return;
    }
    std::fprintf(stderr, "zelk bench: TAVOX.DAT changed under the rewrite\n");
    std::exit(2);
}

// The same bytes, line by line through stdio's buffer; with `durable`, flushed to the disk
// and renamed into place like a safe replacement.
void plainWrite(const std::vector<std::string>& lines, bool durable) {
    const char* name = durable ? "PLAIN.NEW" : "PLAIN.DAT";
    std::FILE* file = std::fopen(name, "wb");
    if (!file) {
        std::perror("zelk bench: plain write");
        std::exit(2);
    }
    for (const std::string& line : lines) std::fwrite(line.data(), 1, line.size(), file);
    if (durable && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0)) {
        std::perror("zelk bench: plain write");
        std::exit(2);
    }
    if (std::fclose(file) != 0 || (durable && std::rename(name, "PLAIN.DAT") != 0)) {
        std::perror("zelk bench: plain write");
        std::exit(2);
    }
}

std::string sizeName(int count) {
    return count == Small ? "51" : "50,000";
}

// Per-entry seconds by measurement name and roster size, for the flatness verdicts.
std::map<std::string, std::map<int, double>>& perEntry() {
    static std::map<std::string, std::map<int, double>> figures;
    return figures;
}

void recordFlatness(const std::string& name, const std::string& what, bool budget) {
    auto& sizes = perEntry()[name];
    if (!sizes.count(Small) || !sizes.count(Large)) return;
    const double ratio = sizes[Large] / sizes[Small];
    const std::string text = what + ": " + zelkbench::fixed(sizes[Small] * 1e9, 0) +
                             " ns per entry at 51, " + zelkbench::fixed(sizes[Large] * 1e9, 0) +
                             " ns at 50,000";
    zelkbench::recordFigure("roster.flat." + name + ".figure", text);
    if (budget)
        zelkbench::recordBudget("roster.flat." + name, what + ", per-entry cost at 50,000 vs at 51",
                                ratio, FlatnessLimit, "x");
    else
        zelkbench::recordFigure(
            "roster.flat." + name,
            what + ", per-entry cost at 50,000 vs at 51: " + zelkbench::fixed(ratio, 2) + "x");
}

void BM_RosterRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    zelkbench::BenchFolder folder;
    writeWhole(zelk::RosterFileName, gameRosterFile(sampleRoster(count)));
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        zelk::Roster roster = readRoster();
        total += secondsSince(start);
        if (roster.count() != static_cast<std::size_t>(count)) {
            state.SkipWithError("the roster read back has the wrong number of entries");
            return;
        }
        benchmark::DoNotOptimize(roster);
    }
    state.counters["per_entry"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    perEntry()["read"][count] = total / static_cast<double>(state.iterations()) / count;
    recordFlatness("read", "roster read", true);
}

void BM_RosterRewrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool withSync = state.range(1) != 0;
    zelkbench::BenchFolder folder;
    const zelk::Roster sample = sampleRoster(count);
    const std::vector<std::string> lines = quotedLines(sample);
    writeWhole(zelk::RosterFileName, gameRosterFile(sample));
    zelk::Roster roster = readRoster();

    // The rewrite must produce exactly the bytes that the plain write writes.
    skipSync = !withSync;
    rewriteRoster(roster);
    std::string expected;
    for (const std::string& line : lines) expected += line;
    if (readWhole(zelk::RosterFileName) != expected) {
        skipSync = false;
        state.SkipWithError("the rewritten roster differs from the quoted form");
        return;
    }

    double rewriteTotal = 0;
    double plainTotal = 0;     // same durability as the rewrite
    double unsyncedTotal = 0;  // plain buffered write, no fsync (only measured with fsync)
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        zelk::RosterRewrite made = zelk::rosterRewrite(roster, 0);
        zelk::RosterWriter writer;
        zelk::FileRun run;
        zelk::RosterOutput::openFor(writer, roster, run);
        zelk::RosterOutput::writeRewrite(writer, made);
        zelk::ByteBuffer written;
        const zelk::RewriteOutcome outcome = zelk::RosterOutput::close(writer, &written).outcome;
        const double rewrite = secondsSince(start);
        if (outcome != zelk::RewriteOutcome::Done) {
            state.SkipWithError("TAVOX.DAT changed under the rewrite");
            break;
        }
        // Outside the time: the roster the file now holds, for the next rewrite.
        if (zelk::readRosterAfterRewrite(roster, 0, std::move(written))) {
            state.SkipWithError("TAVOX.DAT could not be read again");
            break;
        }
        start = Clock::now();
        plainWrite(lines, withSync);
        plainTotal += secondsSince(start);
        if (withSync) {
            start = Clock::now();
            plainWrite(lines, false);
            unsyncedTotal += secondsSince(start);
        }
        rewriteTotal += rewrite;
        state.SetIterationTime(rewrite);
    }
    skipSync = false;

    const double iterations = static_cast<double>(state.iterations());
    const double ratio = rewriteTotal / plainTotal;
    state.counters["per_entry"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["vs_plain"] = ratio;
    if (withSync) state.counters["vs_unsynced"] = rewriteTotal / unsyncedTotal;

    const std::string mode = withSync ? "with fsync" : "fsync skipped";
    const std::string key =
        std::string("roster.rewrite.") + (withSync ? "sync." : "nosync.") + std::to_string(count);
    const std::string name = "roster rewrite, " + sizeName(count) + " entries, " + mode;
    std::string figure = name + ": " + zelkbench::fixed(rewriteTotal / iterations * 1e3, 3) +
                         " ms, plain write " + (withSync ? "with fsync and rename " : "") +
                         zelkbench::fixed(plainTotal / iterations * 1e3, 3) + " ms";
    if (withSync)
        figure += ", plain write without fsync " +
                  zelkbench::fixed(unsyncedTotal / iterations * 1e3, 3) + " ms (" +
                  zelkbench::fixed(rewriteTotal / unsyncedTotal, 1) + "x)";
    zelkbench::recordFigure(key + ".figure", figure);
    zelkbench::recordBudget(
        key, name + " vs plain buffered write" + (withSync ? " with the same fsync" : ""), ratio,
        RewriteLimit, "x");

    const std::string flatName = withSync ? "rewrite.sync" : "rewrite.nosync";
    perEntry()[flatName][count] = rewriteTotal / iterations / count;
    recordFlatness(flatName, "roster rewrite, " + mode, !withSync);
}

// How fast the kernel copies a file's bytes from its cache, by where in a page the destination
// starts: the programs' buffers start on a page boundary because on some processors (a short
// `rep movsb`) a destination a few bytes in, where a fresh large allocation of the C library
// lies (16 bytes), is several times slower. A figure per offset, for the machine at hand.
void BM_CacheCopyByDestinationOffset(benchmark::State& state) {
    const auto offset = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t Piece = std::size_t{512} << 10;
    constexpr std::size_t Pieces = 16;
    zelkbench::BenchFolder folder;
    writeWhole("CACHED.DAT", std::string(Piece * Pieces, 'x'));
    zelk::ByteBuffer buffer;
    buffer.reserve(Piece + zelk::BufferAlignment);
    char* to = buffer.data() + offset;
    std::fill(to, to + Piece, 0);  // present before the first copy
    std::FILE* file = std::fopen("CACHED.DAT", "rb");
    const int fd = file != nullptr ? fileno(file) : -1;
    double bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (std::size_t k = 0; k < Pieces; ++k) {
            const ssize_t n = ::pread(fd, to, Piece, static_cast<off_t>(k * Piece));
            if (n != static_cast<ssize_t>(Piece)) {
                state.SkipWithError("reading the cached file failed");
                break;
            }
            bytes += static_cast<double>(n);
        }
        seconds += secondsSince(start);
    }
    if (file != nullptr) std::fclose(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // One figure line for all the offsets measured so far.
    static std::map<std::size_t, double> rates;
    rates[offset] = seconds > 0 ? bytes / seconds / 1e9 : 0;
    std::string text =
        "copy from the page cache (pread of 512 KiB) by the destination's offset in "
        "its page, GB/s:";
    for (const auto& [at, rate] : rates)
        text += " " + std::to_string(at) + ": " + zelkbench::fixed(rate, 1) + ";";
    text.pop_back();
    zelkbench::recordFigure("roster.copy.offsets", text);
}

BENCHMARK(BM_CacheCopyByDestinationOffset)
    ->Arg(0)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(2048)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RosterRead)->Arg(Small)->Arg(Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RosterRewrite)
    ->ArgNames({"entries", "fsync"})
    ->Args({Small, 0})
    ->Args({Large, 0})
    ->Args({Small, 1})
    ->Args({Large, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return zelkbench::runBenchmarks(argc, argv);
}
