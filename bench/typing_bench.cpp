// Bytes that the real zelkon writes to its terminal for one key in the middle of a
// 200-character answer after the 30-column menu prompt: a character typed in overwrite mode
// and in insert mode, Del and Backspace. The program runs on a pseudo-terminal of 80 (and
// 120) columns and 25 lines; its output is only counted, no terminal emulator is needed.
// Budgets per key: overwrite 1 byte. Insert, Del and Backspace: 8 bytes for the cursor's row,
// 12 for each further row that the rest of the answer spans after the key, and 8 to bring the
// cursor back (40 when the rest spans three rows).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/budget.h"

namespace {

constexpr int PromptColumns = 30;
constexpr int AnswerLength = 200;
constexpr int CursorStart = 100;
constexpr int MeasuredKeys = 20;
constexpr int RowColumns = 80;  // the program wraps its lines here on 80 columns and more
constexpr int CursorRowBudget = 8;
constexpr int FurtherRowBudget = 12;
constexpr int CursorBackBudget = 8;

enum class Edit { Overwrite, Insert, Delete, Backspace };

const char* editName(Edit edit) {
    switch (edit) {
        case Edit::Overwrite:
            return "overwrite";
        case Edit::Insert:
            return "insert";
        case Edit::Delete:
            return "delete";
        case Edit::Backspace:
            return "backspace";
    }
    return "";
}

// The budget of one key that changes the answer at index `at`, where the longer of the answer
// before and after the key has `length` characters.
int keyBudget(Edit edit, int at, int length) {
    if (edit == Edit::Overwrite) return 1;
    const int firstRow = (PromptColumns + at) / RowColumns;
    const int lastRow = (PromptColumns + std::max(length, at + 1) - 1) / RowColumns;
    return CursorRowBudget + FurtherRowBudget * (lastRow - firstRow) + CursorBackBudget;
}

using Clock = std::chrono::steady_clock;

// zelkon on a pseudo-terminal, started in an empty game folder.
struct Session {
    pid_t pid = -1;
    int fd = -1;
    std::string output;  // everything read so far

    Session(const std::string& folder, int columns) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = static_cast<unsigned short>(columns);
        pid = ::forkpty(&fd, nullptr, nullptr, &size);
        if (pid == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::setenv("TERM", "xterm", 1);
            ::execl(ZELKON_PATH, ZELKON_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    ~Session() {
        if (pid > 0) {
            // Ctrl-C ends the program (exit 0); the key after it answers "Hit any key".
            send("\x03");
            readFor(200, 100);
            send("x");
            for (int waited = 0; waited < 2000; waited += 20) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                readFor(20, 20);
            }
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (fd >= 0) ::close(fd);
    }

    bool started() const { return pid > 0 && fd >= 0; }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd, bytes.data(), bytes.size());
            if (put <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    // Reads until nothing has come for `quietMs` (or `firstMs` before the first byte);
    // returns the number of bytes read. `firstByte` is when the first of them arrived.
    std::size_t readFor(int firstMs, int quietMs, Clock::time_point* firstByte = nullptr) {
        std::size_t got = 0;
        char buffer[4096];
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, got == 0 ? firstMs : quietMs) <= 0) return got;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return got;
            if (got == 0 && firstByte) *firstByte = Clock::now();
            output.append(buffer, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        }
    }

    bool waitFor(std::string_view text, int timeoutMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output.find(text) == std::string::npos) {
            if (Clock::now() > end) return false;
            readFor(50, 50);
        }
        return true;
    }
};

// The answer being edited at the main menu prompt.
struct Measured {
    double totalBytes = 0;
    std::size_t maxBytes = 0;
    int worstExcess = -1000000;  // bytes over the budget, at the worst key
    int budgetAtWorst = 0;
    double echoSeconds = 0;  // key sent to the first byte of its echo, summed
};

void typingInTheMiddle(benchmark::State& state, Edit edit, int columns) {
    zelkbench::BenchFolder folder;
    Measured measured;
    std::string modeName = editName(edit);
    if (columns != RowColumns) modeName += "." + std::to_string(columns);
    // Backspace starts behind the characters it takes away.
    const int cursorStart = edit == Edit::Backspace ? CursorStart + MeasuredKeys : CursorStart;
    for (auto _ : state) {
        Session session(folder.path, columns);
        if (!session.started()) {
            state.SkipWithError("cannot start zelkon on a pseudo-terminal");
            return;
        }
        if (!session.waitFor("CONTINUE!", 5000)) {
            state.SkipWithError("zelkon did not show its title screen");
            return;
        }
        session.readFor(100, 100);
        session.send("\r");
        if (!session.waitFor("==>", 5000)) {
            state.SkipWithError("zelkon did not show its main menu");
            return;
        }
        session.readFor(100, 100);

        std::string answer;
        for (int i = 0; i < AnswerLength; ++i) answer += static_cast<char>('a' + i % 26);
        session.send(answer);
        session.readFor(2000, 150);
        session.send("\x1b[H");                                        // Home
        for (int i = 0; i < cursorStart; ++i) session.send("\x1b[C");  // Right
        session.readFor(1000, 150);
        if (edit == Edit::Insert) {
            session.send("\x1b[2~");  // Ins
            session.readFor(1000, 150);
        }

        int cursor = cursorStart;
        int length = AnswerLength;
        double elapsed = 0;
        for (int k = 0; k < MeasuredKeys; ++k) {
            std::string key(1, static_cast<char>('A' + k));
            if (edit == Edit::Delete) key = "\x1b[3~";
            if (edit == Edit::Backspace) key = "\x7f";
            const Clock::time_point start = Clock::now();
            Clock::time_point echoed = start;
            session.send(key);
            const std::size_t bytes = session.readFor(1000, 60, &echoed);
            elapsed += std::chrono::duration<double>(echoed - start).count();
            int at = cursor;  // where the answer changes
            switch (edit) {
                case Edit::Overwrite:
                    ++cursor;
                    break;
                case Edit::Insert:
                    ++cursor;
                    ++length;
                    break;
                case Edit::Delete:
                    --length;
                    break;
                case Edit::Backspace:
                    at = --cursor;
                    --length;
                    break;
            }
            const int longer =
                edit == Edit::Insert || edit == Edit::Overwrite ? length : length + 1;
            const int budget = keyBudget(edit, at, longer);
            measured.totalBytes += static_cast<double>(bytes);
            measured.maxBytes = std::max(measured.maxBytes, bytes);
            const int excess = static_cast<int>(bytes) - budget;
            if (excess > measured.worstExcess) {
                measured.worstExcess = excess;
                measured.budgetAtWorst = budget;
            }
            if (bytes == 0) {
                state.SkipWithError("zelkon wrote nothing for a key");
                return;
            }
        }
        // The time shown is the sum of the echo delays (key sent to first byte back).
        state.SetIterationTime(elapsed);
        measured.echoSeconds += elapsed;
    }
    const double keys = static_cast<double>(MeasuredKeys * state.iterations());
    state.counters["bytes_per_key"] = measured.totalBytes / keys;
    state.counters["max_bytes"] = static_cast<double>(measured.maxBytes);
    state.counters["budget_at_worst"] = measured.budgetAtWorst;
    state.counters["echo_us"] = measured.echoSeconds / keys * 1e6;
    std::string name = edit == Edit::Overwrite || edit == Edit::Insert
                           ? "typing in the middle of a 200-character answer, " +
                                 std::string(editName(edit)) + " mode"
                           : std::string(edit == Edit::Delete ? "Del" : "Backspace") +
                                 " in the middle of a 200-character answer";
    name += ", " + std::to_string(columns) + " columns";
    zelkbench::recordFigure("typing." + modeName + ".figure",
                            name + ": " + zelkbench::fixed(measured.totalBytes / keys, 1) +
                                " bytes per key on average, " + std::to_string(measured.maxBytes) +
                                " at most, echoed after " +
                                zelkbench::fixed(measured.echoSeconds / keys * 1e6, 0) +
                                " us on average");
    zelkbench::recordBudget("typing." + modeName,
                            name + ", bytes of the worst key (its budget " +
                                std::to_string(measured.budgetAtWorst) + ")",
                            measured.budgetAtWorst + measured.worstExcess, measured.budgetAtWorst,
                            " bytes");
}

void BM_TypingOverwrite(benchmark::State& state) {
    typingInTheMiddle(state, Edit::Overwrite, 80);
}
void BM_TypingInsert(benchmark::State& state) {
    typingInTheMiddle(state, Edit::Insert, 80);
}
void BM_Delete(benchmark::State& state) {
    typingInTheMiddle(state, Edit::Delete, 80);
}
void BM_Backspace(benchmark::State& state) {
    typingInTheMiddle(state, Edit::Backspace, 80);
}
void BM_TypingInsertWide(benchmark::State& state) {
    typingInTheMiddle(state, Edit::Insert, 120);
}
void BM_DeleteWide(benchmark::State& state) {
    typingInTheMiddle(state, Edit::Delete, 120);
}

BENCHMARK(BM_TypingOverwrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingInsert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Delete)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Backspace)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingInsertWide)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteWide)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    return zelkbench::runBenchmarks(argc, argv);
}
