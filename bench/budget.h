// Figures and budget verdicts that the benchmarks collect while they run and print after
// the Google Benchmark table, one line each:
//   FIGURE <text>
//   PASS <text>   or   FAIL <text>
// tools/bench.sh gathers these lines; a benchmark run that is repeated keeps the last value.
#pragma once

#include <string>

namespace zelkbench {

// An informational figure (no budget).
void recordFigure(const std::string& key, const std::string& text);
// A measured value against its upper limit; passes when measured <= limit.
void recordBudget(const std::string& key, const std::string& what, double measured, double limit,
                  const std::string& unit);

// Text of a number with `decimals` places.
std::string fixed(double value, int decimals);
// Text of a whole number with its thousands grouped: 200000 gives "200,000".
std::string grouped(long long value);

// Runs the registered benchmarks, then prints the figures and verdicts. Returns 0 when every
// budget passed, 1 otherwise.
int runBenchmarks(int argc, char** argv);

// A temporary folder that becomes the current folder for its lifetime (the data files are
// always named relative to the current folder) and is removed with everything in it.
struct BenchFolder {
    BenchFolder();
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    std::string path;
    std::string previous;
};

}  // namespace zelkbench
