// What one key costs the program: the reads and polls of standard input it takes (the write of
// its echo not counted), and the allocations made from the key to its echo.
//
// The real console runs in a child on a pseudo-terminal of 80 columns: startProgram, then answers
// read by promptedInput. This test program wraps read, poll and ppoll at link time (-Wl,--wrap)
// and has its own operator new, so the child's calls are counted in memory that it shares with
// the parent. The parent types one key (or a group of keys) at a time and waits until the child
// has taken every byte and is blocked waiting for the next key; the counts between two such
// moments are the key's. A key costs the wait for it (a ppoll that lets the signals in, so that
// none is missed on the way to the wait) and its read; a sequence also the wait for its rest and
// the read of what has arrived.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/input/line_editor.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"

namespace {

// Counts of the child, in memory shared with the parent.
struct Shared {
    std::atomic<long> reads;        // read calls on standard input
    std::atomic<long> polls;        // poll and ppoll calls
    std::atomic<long> consumed;     // bytes those reads returned
    std::atomic<int> waiting;       // 1 while a read or a wait without a time limit is under way
    std::atomic<long> allocations;  // operator new calls
    std::atomic<int> answers;       // answers returned by promptedInput
    std::atomic<int> answerLength;  // the last of them
    char answer[512];
};

Shared* shared = nullptr;
// Set in the child only: the parent's own allocations are not the program's.
bool countAllocations = false;

}  // namespace

extern "C" {
// The linker's --wrap calls the wrappers, and they the wrapped functions, by these names.
// NOLINTBEGIN(bugprone-reserved-identifier)
ssize_t __real_read(int fd, void* buffer, size_t size);
int __real_poll(pollfd* fds, nfds_t count, int timeoutMs);
int __real_ppoll(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask);

ssize_t __wrap_read(int fd, void* buffer, size_t size) {
    if (fd != STDIN_FILENO || shared == nullptr) return __real_read(fd, buffer, size);
    ++shared->reads;
    shared->waiting = 1;
    const ssize_t got = __real_read(fd, buffer, size);
    shared->waiting = 0;
    if (got > 0) shared->consumed += got;
    return got;
}

int __wrap_poll(pollfd* fds, nfds_t count, int timeoutMs) {
    if (shared != nullptr && countAllocations) ++shared->polls;
    return __real_poll(fds, count, timeoutMs);
}

int __wrap_ppoll(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask) {
    if (shared == nullptr || !countAllocations) return __real_ppoll(fds, count, limit, mask);
    ++shared->polls;
    if (limit == nullptr) shared->waiting = 1;
    const int ready = __real_ppoll(fds, count, limit, mask);
    shared->waiting = 0;
    return ready;
}
// NOLINTEND(bugprone-reserved-identifier)
}

namespace {

void* allocate(std::size_t size) {
    if (countAllocations) ++shared->allocations;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (countAllocations) ++shared->allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (countAllocations) ++shared->allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

// What the child spent on one step.
struct Cost {
    long reads = 0;
    long polls = 0;
    long allocations = 0;
    long calls() const { return reads + polls; }
};

// The console in a child on a pseudo-terminal, answering prompts for ever.
struct Console {
    pid_t pid = -1;
    int master = -1;
    long sent = 0;
    std::string output;  // what the child wrote to its terminal

    Console() {
        // A shared mapping of /dev/zero: memory that the child and the parent both see.
        const int zero = open("/dev/zero", O_RDWR | O_CLOEXEC);
        if (zero < 0) return;
        void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, zero, 0);
        close(zero);
        if (memory == MAP_FAILED) return;
        shared = new (memory) Shared{};
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        pid = fork();
        if (pid == 0) runChild(slave);
        close(slave);
    }
    ~Console() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (shared != nullptr) munmap(shared, sizeof(Shared));
        shared = nullptr;
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    [[noreturn]] static void runChild(int slave) {
        setsid();
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("NO_COLOR");
        countAllocations = true;
        static const zelk::ChangedFiles noChanges;
        zelk::startProgram("keycost", noChanges);
        for (;;) {
            const std::string answer = zelk::promptedInput("P", zelk::PromptStyle::Plain);
            const std::size_t length = std::min(answer.size(), sizeof shared->answer);
            std::memcpy(shared->answer, answer.data(), length);
            shared->answerLength = static_cast<int>(length);
            ++shared->answers;
        }
    }

    bool started() const { return pid > 0; }

    // Reads what the child wrote; true when something came.
    bool drain(int timeoutMs) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // Waits until the child has taken every byte typed and waits in a read for more.
    bool waitUntilTaken() {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            drain(2);
            if (shared->consumed == sent && shared->waiting == 1) {
                // The child may have begun the read just now: let what it wrote before arrive.
                while (drain(5)) {
                }
                if (shared->consumed == sent && shared->waiting == 1) return true;
            }
        }
        return false;
    }

    // Types `bytes` at once and returns what taking them cost, up to the read of the next key.
    Cost type(std::string_view bytes) {
        const Cost before{shared->reads, shared->polls, shared->allocations};
        sent += static_cast<long>(bytes.size());
        while (!bytes.empty()) {
            const ssize_t n = write(master, bytes.data(), bytes.size());
            if (n <= 0) break;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        EXPECT_TRUE(waitUntilTaken()) << "consumed " << shared->consumed << " of " << sent;
        // The read now under way is the next key's; the one that was under way before was this
        // key's first: they cancel out.
        return {shared->reads - before.reads, shared->polls - before.polls,
                shared->allocations - before.allocations};
    }

    // Enter, and the answer that promptedInput returned.
    std::string enter() {
        const int answers = shared->answers;
        type("\r");
        EXPECT_EQ(shared->answers, answers + 1);
        return std::string(shared->answer, static_cast<std::size_t>(shared->answerLength.load()));
    }
};

struct KeyRow {
    const char* name;
    std::string bytes;
};

// The figures of one kind of key, as the report prints them.
void report(const char* name, const Cost& cost) {
    std::printf("%-32s %ld reads, %ld polls, %ld allocations\n", name, cost.reads, cost.polls,
                cost.allocations);
}

TEST(KeyCost, EachKeyTakesAtMostFourReadsAndPollsAndNoAllocation) {
    Console console;
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(console.waitUntilTaken()) << console.output;  // at the first prompt
    zelk::LineEdit model;

    // A 200-character answer typed key by key: one wait and one read each, nothing allocated.
    Cost typing;
    for (int i = 0; i < 200; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        const Cost cost = console.type(std::string(1, c));
        zelk::applyKey(model, {zelk::KeyCode::Character, static_cast<unsigned char>(c)});
        EXPECT_EQ(cost.reads, 1) << i;
        EXPECT_EQ(cost.polls, 1) << i;
        EXPECT_EQ(cost.allocations, 0) << i;
        typing.reads += cost.reads;
        typing.polls += cost.polls;
        typing.allocations += cost.allocations;
    }
    std::printf("%-32s %.2f allocations per key\n", "typing 200 characters",
                static_cast<double>(typing.allocations) / 200);

    // Into the middle of it, insert mode on; then each key on its own.
    console.type("\x1b[H");
    zelk::applyKey(model, {zelk::KeyCode::Home, 0});
    for (int i = 0; i < 100; ++i) {
        console.type("\x1b[C");
        zelk::applyKey(model, {zelk::KeyCode::Right, 0});
    }
    console.type("\x1b[2~");
    zelk::applyKey(model, {zelk::KeyCode::InsertToggle, 0});
    const struct {
        KeyRow key;
        zelk::Key decoded;
        long calls;  // reads and polls: at most 4
    } rows[] = {
        {{"character inserted", "X"}, {zelk::KeyCode::Character, 'X'}, 2},
        {{"Right", "\x1b[C"}, {zelk::KeyCode::Right, 0}, 4},
        {{"Left", "\x1b[D"}, {zelk::KeyCode::Left, 0}, 4},
        {{"Ins", "\x1b[2~"}, {zelk::KeyCode::InsertToggle, 0}, 4},
        {{"character inserted again", "Y"}, {zelk::KeyCode::Character, 'Y'}, 2},
        {{"Del", "\x1b[3~"}, {zelk::KeyCode::Delete, 0}, 4},
        {{"Backspace", "\x7f"}, {zelk::KeyCode::Backspace, 0}, 2},
        {{"Ctrl-Left", "\x1b[1;5D"}, {zelk::KeyCode::WordLeft, 0}, 4},
        {{"é (two bytes of UTF-8)", "\xc3\xa9"}, {zelk::KeyCode::Character, 0x82}, 4},
        {{"█ (three bytes of UTF-8)", "\xe2\x96\x88"}, {zelk::KeyCode::Character, 0xDB}, 4},
        {{"End", "\x1b[F"}, {zelk::KeyCode::End, 0}, 4},
        {{"Backspace at the end", "\x7f"}, {zelk::KeyCode::Backspace, 0}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key.name);
        // Twice: the second time shows what stays once anything kept from key to key has grown.
        for (int round = 0; round < 2; ++round) {
            const Cost cost = console.type(row.key.bytes);
            zelk::applyKey(model, row.decoded);
            if (round == 1) report(row.key.name, cost);
            EXPECT_LE(cost.calls(), 4);
            EXPECT_EQ(cost.calls(), row.calls);
            EXPECT_EQ(cost.allocations, 0);
        }
    }
    EXPECT_EQ(console.enter(), model.text);
}

// Keys that arrive together: the ones after the first sequence are taken by its second read and
// kept for the keys after it, none lost.
TEST(KeyCost, KeysThatArriveTogetherAreKeptForTheNextKeys) {
    Console console;
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(console.waitUntilTaken()) << console.output;
    console.type("abcdef");
    // Left, two characters in overwrite mode, Del, Home, a character, é: seven keys at once.
    const Cost cost = console.type("\x1b[DXY\x1b[3~\x1b[HZ\xc3\xa9");
    report("seven keys arriving together", cost);
    EXPECT_LE(cost.calls(), 4);
    EXPECT_EQ(cost.allocations, 0);
    EXPECT_EQ(console.enter(),
              "Z\x82"
              "cdeXY");
}

}  // namespace
