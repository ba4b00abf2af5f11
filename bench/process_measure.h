// Whole processes measured one run at a time through zelk_bench_runner (process_runner.c): its
// wall time, cpu time, peak memory and wait status; and the medians of many runs.
#pragma once

#include <string>
#include <vector>

namespace zelkbench {

struct Run {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds
    long maxrssKiB = 0;
    int status = -1;
};

// One run of `command` (program and arguments) through the runner at `runner`, in the current
// folder, with `input` on its standard input. A runner that fails ends the benchmark (exit 2).
Run measure(const std::string& runner, const std::vector<std::string>& command,
            const std::string& input);

double median(std::vector<double> values);
// One member of every run, and the peaks in KiB.
std::vector<double> field(const std::vector<Run>& runs, double Run::*member);
std::vector<double> peaks(const std::vector<Run>& runs);

}  // namespace zelkbench
