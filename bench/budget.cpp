/*
 * Benchmarks record figures and verdicts by key while they run, and runBenchmarks prints them
 * afterwards and derives the exit status. The texts live in a map, with a separate list keeping
 * the keys in first-recorded order. BenchFolder changes the current folder of the whole process,
 * so nested ones must end in reverse order.
 */
#include "bench/budget.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace zelkbench {
namespace {

struct Line {
    std::string text;
    bool isBudget = false;
    bool passed = true;
};

// Insertion order of the keys, so the report follows the benchmarks.
std::vector<std::string>& order() {
    static std::vector<std::string> keys;
    return keys;
}

std::map<std::string, Line>& lines() {
    static std::map<std::string, Line> all;
    return all;
}

void store(const std::string& key, Line line) {
    // A repeated key keeps its first place in the report; only its line is replaced.
    if (!lines().count(key)) order().push_back(key);
    lines()[key] = std::move(line);
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string grouped(long long value) {
    std::string digits = std::to_string(value);
    // Goes from the right, so positions still to come do not shift: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

void recordFigure(const std::string& key, const std::string& text) {
    store(key, Line{text, false, true});
}

void recordBudget(const std::string& key, const std::string& what, double measured, double limit,
                  const std::string& unit) {
    // Compares unrounded values: 1.304 against 1.3 fails although both print as 1.30. A NaN fails
    // too.
    const bool passed = measured <= limit;
    store(key, Line{what + ": " + fixed(measured, 2) + unit + " (at most " + fixed(limit, 2) +
                        unit + ")",
                    true, passed});
}

int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stderr);
    bool allPassed = true;
    for (const std::string& key : order()) {
        const Line& line = lines()[key];
        const char* tag = !line.isBudget ? "FIGURE" : line.passed ? "PASS" : "FAIL";
        std::printf("%-6s %s\n", tag, line.text.c_str());
        // Figures are stored as passed, so only a budget can turn this false.
        allPassed = allPassed && line.passed;
    }
    std::fflush(stdout);
    return allPassed ? 0 : 1;
}

BenchFolder::BenchFolder() {
    previous = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()) || ::chdir(name.data()) != 0) {
        std::perror("zelk bench: temporary folder");
        std::exit(2);
    }
    path = name.data();
}

BenchFolder::~BenchFolder() {
    // Steps out before the folder is removed; the error_code overload below keeps a failed removal
    // from throwing out of the destructor.
    if (::chdir(previous.c_str()) != 0) std::perror("zelk bench: chdir back");
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

}  // namespace zelkbench
