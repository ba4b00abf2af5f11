// Whole processes measured through the runner.
#include "bench/process_measure.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Starts a runner process for one command, reads the single line of figures it prints to a pipe,
// and turns that line into a Run. The helpers then pull one figure out of many Runs as a list of
// doubles, the form that the median takes. A failure to get figures ends the whole process with
// exit code 2, so callers have no error to check.
extern char** environ;

namespace zelkbench {

Run measure(const std::string& runner, const std::vector<std::string>& command,
            const std::string& input) {
    std::vector<std::string> words{runner, input};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of words, so words must not change or go away before
    // the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int ends[2];
    if (::pipe(ends) != 0) {
        std::perror("zelk bench: pipe");
        std::exit(2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t pid = -1;
    if (::posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("zelk bench: starting the runner");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // Reading stops only at end of file, which needs this process's own write end closed first.
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    Run run;
    long long wall = 0;
    long long cpu = 0;
    // This status is the runner's own; the measured program's wait status arrives as the fourth
    // number and is not judged here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lld %lld %ld %d", &wall, &cpu, &run.maxrssKiB, &run.status) !=
            4) {
        std::fprintf(stderr, "zelk bench: the runner failed for %s\n", command[0].c_str());
        std::exit(2);
    }
    run.wall = static_cast<double>(wall) * 1e-9;
    run.cpu = static_cast<double>(cpu) * 1e-9;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Needs at least one value; 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> field(const std::vector<Run>& runs, double Run::*member) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(run.*member);
    return values;
}

std::vector<double> peaks(const std::vector<Run>& runs) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(static_cast<double>(run.maxrssKiB));
    return values;
}

}  // namespace zelkbench
