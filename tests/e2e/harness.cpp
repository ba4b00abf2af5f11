// End-to-end harness: the programs on a pseudo-terminal kept by libvterm, or with pipes.
//
// Everything is poll-based: no read ever blocks, every wait has a deadline, and a program
// that is still running when its session ends is killed and reaped.
#include "tests/e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace e2e {

// ZELKON_PATH, ZELKFIX_PATH and SAMPLE_PATH in these three functions are macros that the build has
// to define as string values; without them this source does not compile.
std::string zelkonPath() {
    return ZELKON_PATH;
}
std::string zelkfixPath() {
    return ZELKFIX_PATH;
}
std::string samplePath() {
    return SAMPLE_PATH;
}

namespace {

using Clock = std::chrono::steady_clock;

// The harness writes to pipes whose reader may already be gone; that must show up as
// EPIPE, not end the test program.
const bool sigpipeIgnored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

// The cast drops the fraction, so a deadline 0.9 ms away already counts as 0. Callers take 0 as
// expired, and a deadline in the past gives 0 as well, never a negative number, which poll() would
// read as "wait for ever".
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Folds a wait status into one number the way a shell does: exit(3) gives 3, death by SIGKILL (9)
// gives 128 + 9 = 137. A status that is neither gives -1, the value that waitExit() and runPiped()
// also use for a timeout.
int statusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads the flags first and adds O_NONBLOCK, so the descriptor's other flags stay set. The read
// loops in pump() and runPiped() go on until EAGAIN and would hang on a blocking descriptor.
void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A variable that the programs read: TERM, NO_COLOR, and the locale's.
bool readByThePrograms(const char* entry) {
    // Entries that end in "=" match one whole name, so "LANG=" does not cover LANGUAGE, which has
    // its own entry. "LC_" has no "=" and covers LC_ALL, LC_CTYPE and the rest of that family.
    for (const char* prefix : {"TERM=", "NO_COLOR=", "LANG=", "LANGUAGE=", "LC_", "LOCPATH="}) {
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

// The parent's environment without the variables the programs read, with TERM=xterm and the
// test's changes; built before fork so the child only execs.
std::vector<std::string> childEnvironment(const RunOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!readByThePrograms(*e)) env.emplace_back(*e);
    }
    env.emplace_back("TERM=xterm");
    // Each change is "NAME=value" to set a variable or a bare "NAME" to remove it. The old entry
    // goes first in both cases, so a name never appears twice. As the changes come after
    // TERM=xterm, a test can replace or remove TERM too.
    for (const std::string& change : options.environment) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& entry) {
            // Comparing with the "=" included keeps longer names apart: a change to TERM removes
            // "TERM=xterm" but leaves "TERMINFO=..." alone.
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

// Converts `bytes` with iconv from one character set to another; false when a character has
// no place in the other.
bool convert(const std::string& from, const std::string& to, std::string_view bytes,
             std::string& out) {
    // iconv_open takes the target character set first and the source second, the reverse of this
    // function's parameters.
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open fails with (iconv_t)-1.
    if (reinterpret_cast<std::intptr_t>(cd) == -1)
        throw std::runtime_error("no iconv from " + from);
    std::string in(bytes);
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    // Four output bytes for each input byte, the longest UTF-8 form of one character, and 16 to
    // spare: a single byte gets 20. The string is cut to the bytes really written after the call.
    std::string converted(4 * in.size() + 16, '\0');
    char* outAt = converted.data();
    std::size_t outLeft = converted.size();
    // iconv returns (size_t)-1 on failure and otherwise a count, so any other value is success.
    // `out` is set in both cases; after a failure it holds what was converted up to the bad
    // character, and callers must go by the result.
    const bool ok = iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    converted.resize(converted.size() - outLeft);
    out = converted;
    return ok;
}

// Builds the null-terminated array that execve expects. The pointers lead into `strings`, so that
// vector must outlive the result and stay unchanged; this is why it is taken by reference and why
// callers keep `env` and `args` in named variables.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Runs in the child after fork: a clean signal state, the folder, the test's own set-up,
// then the program. Never returns.
[[noreturn]] void execInChild(const std::string& program, const std::string& folder,
                              const RunOptions& options, char** argv, char** envp) {
    // The signal mask and ignored signals survive execve. Without this reset the program would
    // start with SIGPIPE ignored, as the harness itself has it, and would behave differently from
    // one started by a shell.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
        signal(sig, SIG_DFL);
    }
    if (chdir(folder.c_str()) != 0) {
        std::perror("chdir");
        // _exit, not exit: the child is a copy of the test program and must not run its exit
        // handlers or flush its buffered output a second time. 127 is the shell's code for a
        // command that could not be run.
        _exit(127);
    }
    // Runs after the signal reset and after chdir, so what it sets up lasts into the program:
    // limitFileSize() can leave SIGXFSZ ignored, and becomeNobody() changes user once the folder
    // has already been entered.
    if (options.inChild) options.inChild();
    execve(program.c_str(), argv, envp);
    std::perror("execve");
    _exit(127);
}

// Encodes one code point in one to four bytes: the first byte carries the length mark and the top
// bits, each later one 0x80 and six bits. U+2588, for example, falls in the three-byte case and
// gives E2 96 88.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Removes spaces at the end, no other white space; a line of nothing but spaces becomes empty.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// ANSI colour index (SGR 30..37 / 90..97 order: red before blue) to the text-mode number
// (blue before red): bits 0 and 2 change places.
int textModeColour(int ansi) {
    // Numbers outside the 16 basic colours pass unchanged, such as an index from the 256-colour
    // palette.
    if (ansi < 0 || ansi > 15) return ansi;
    // Bits 1 (green) and 3 (bright) stay, bits 0 and 2 swap. Red 1 becomes 4, yellow 3 becomes 2 +
    // 4 = 6, bright red 9 becomes 8 + 4 = 12, and 7 stays 7.
    return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi >> 2) & 1);
}

// Works as far as it can: a path that does not exist is no error, and failures are not reported.
// lstat does not follow symbolic links, so a link to a folder is unlinked itself and the folder it
// points to keeps its contents.
void removeRecursively(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);  // a test may have made it unreadable
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                // Going into "." or ".." would recurse without end or climb out of the folder
                // being removed.
                if (name == "." || name == "..") continue;
                removeRecursively(std::string(path).append("/").append(name));
            }
            closedir(dir);
        }
        // rmdir accepts empty folders only, so it has to follow the loop that removes the entries.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

// ---- TempFolder ----

TempFolder::TempFolder() {
    char pattern[] = "/tmp/zelk-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
    // mkdtemp creates the folder with mode 0700. 0755 lets other users enter and read it, which
    // programs run as NobodyId need, but leaves writing to the owner.
    chmod(path.c_str(), 0755);
}

// Deletes the folder with everything in it, including files that the program under test added.
TempFolder::~TempFolder() {
    removeRecursively(path);
}

std::string TempFolder::file(std::string_view name) const {
    return path + "/" + std::string(name);
}

// Creates the file or replaces its whole contents. Binary mode and an explicit size keep "\r\n"
// and zero bytes as given.
void TempFolder::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file(name));
}

// A file that is missing or cannot be opened gives an empty string, just as an empty file does;
// use exists() to tell them apart.
std::string TempFolder::read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool TempFolder::exists(std::string_view name) const {
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // does not.
    return lstat(file(name).c_str(), &st) == 0;
}

std::vector<std::string> TempFolder::names() const {
    return namesIn(path);
}

// Hidden files are included, "." and ".." are not. readdir returns entries in no fixed order, so
// they are sorted for tests to compare with a fixed list. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> result;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") result.push_back(name);
        }
        closedir(dir);
    }
    std::sort(result.begin(), result.end());
    return result;
}

// ---- locks, full disks, fatal reports ----

HeldLock::HeldLock(const TempFolder& folder, std::string_view name, int openFlags) {
    // A flock lock belongs to the open file, not to the process, so it also stands against a
    // program that opens the file itself. O_CLOEXEC keeps a program started meanwhile from
    // inheriting the descriptor, and with it the lock.
    fd = open(folder.file(name).c_str(), openFlags | O_CLOEXEC);
    EXPECT_GE(fd, 0) << folder.file(name);
    // LOCK_NB makes a lock that someone else holds fail this expectation at once, where a plain
    // LOCK_EX would hang the test.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << folder.file(name);
}

// Closing the descriptor gives up the lock. Setting fd to -1 makes a second call do nothing,
// rather than close an unrelated file that has since got the same number.
void HeldLock::release() {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Affects the calling process for good, so it belongs in RunOptions::inChild. With SIGXFSZ
// ignored, a write past the limit fails with EFBIG instead of killing the program, and the ignored
// state survives execve.
void limitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Looks for a whole line such as "<text> in module <module> at address 0123:ABCD", with a line
// break before and after it and upper-case hex digits. `text` and `module` become part of a
// regular expression, so characters special there must be escaped by the caller.
bool hasReport(const std::string& out, const std::string& text, const std::string& module) {
    return std::regex_search(out, std::regex("\n" + text + " in module " + module +
                                             " at address [0-9A-F]{4}:[0-9A-F]{4}\n"));
}

// ---- programs run as nobody ----

void becomeNobody() {
    // The group must change first: once setuid has given up root, setgid would be refused. A
    // failure ends the process at once with 99, so this may run in a forked child but not in the
    // test program itself.
    if (setgid(NobodyId) != 0 || setuid(NobodyId) != 0) _exit(99);
}

// Makes a symbolic link owned by NobodyId. The switch of user cannot be undone, so a child does it
// and reports through its exit code: 0 when the link was made, anything else when not.
bool linkAsNobody(const std::string& to, const std::string& path) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        becomeNobody();
        _exit(symlink(to.c_str(), path.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Whether NobodyId may run `path` and enter the temporary folders: a forked child switches
// user and tries.
bool nobodyCanRun(const std::string& path, const std::string& folder) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (setgid(NobodyId) != 0 || setuid(NobodyId) != 0) _exit(1);
        // Both checks run after the switch, so they see the rights of NobodyId. access() tests the
        // real user, which setuid called by root changes along with the effective one.
        _exit(access(path.c_str(), X_OK) == 0 && chdir(folder.c_str()) == 0 ? 0 : 2);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Returns the path of a copy that NobodyId can run and an empty reason, or an empty path and the
// reason why not. The copy is needed because the build folder may lie where other users cannot
// enter.
ProgramForNobody programForNobody(const std::string& program) {
    if (geteuid() != 0) {
        return {"", "runs the program as user " + std::to_string(NobodyId) +
                        ", which needs root; the tests run as user " + std::to_string(geteuid())};
    }
    // One copy per program for the whole test program, removed when it ends.
    static std::vector<std::pair<std::string, std::unique_ptr<TempFolder>>> copies;
    for (const auto& [original, folder] : copies) {
        // The file name is what follows the last slash. Without a slash, rfind gives npos, npos +
        // 1 wraps to 0, and the whole string is the name.
        if (original == program) return {folder->file(program.substr(program.rfind('/') + 1)), ""};
    }
    auto folder = std::make_unique<TempFolder>();  // mode 0755 in /tmp
    const std::string copy = folder->file(program.substr(program.rfind('/') + 1));
    {
        // The inner block closes both streams before the copy is used: Linux refuses to execute a
        // file that is still open for writing (ETXTBSY).
        std::ifstream in(program, std::ios::binary);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!in || !out) return {"", "cannot copy " + program + " to " + copy};
    }
    if (chmod(copy.c_str(), 0755) != 0) return {"", "cannot make " + copy + " executable"};
    if (!nobodyCanRun(copy, folder->path)) {
        return {"", "user " + std::to_string(NobodyId) + " cannot run " + copy + " or enter " +
                        folder->path + " (is /tmp open to every user?)"};
    }
    // Stored after every check has passed. On an earlier return `folder` is destroyed with its
    // contents, and the next call for this program starts afresh.
    copies.emplace_back(program, std::move(folder));
    return {copy, ""};
}

// ---- TerminalSession ----

struct TerminalSession::State {
    // -1 before the program is started and again after hangUp(); the methods that use the
    // descriptor test for this.
    int master = -1;
    pid_t pid = -1;
    // Once set, the process number is no longer ours and the system may give it to another
    // process, so nothing may wait for it or kill it any more.
    bool reaped = false;
    int exitCode = -1;
    int rows = 25;
    int columns = 80;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int bells = 0;
    // Every byte read so far, as the program wrote it and before any conversion; it only grows, so
    // its size can serve as a mark for waitForOutputBeyond().
    std::string output;
    std::string charset;       // the terminal's, when not UTF-8
    std::string shownAs[256];  // the UTF-8 form of each of its bytes

    // Feeds libvterm with bytes as the program wrote them.
    void show(const char* bytes, std::size_t size) {
        // An empty charset means UTF-8, which libvterm reads directly. Otherwise each byte is
        // replaced by its entry in shownAs, which fits character sets with one byte per character;
        // escape sequences are ASCII and pass unchanged.
        if (charset.empty()) {
            vterm_input_write(vt, bytes, size);
            return;
        }
        std::string utf8;
        for (std::size_t i = 0; i < size; ++i)
            utf8 += shownAs[static_cast<unsigned char>(bytes[i])];
        vterm_input_write(vt, utf8.data(), utf8.size());
    }

    // Feeds libvterm; true when something was read. Never blocks longer than `timeoutMs`.
    bool pump(int timeoutMs) {
        // After hangUp() there is nothing to read. The result is false at once, without the wait,
        // so callers that loop must sleep themselves.
        if (master < 0) return false;
        pollfd p{master, POLLIN, 0};
        int ready = poll(&p, 1, timeoutMs);
        if (ready <= 0) return false;
        bool any = false;
        char buffer[8192];
        // Reads until the queue is empty, since one call may find more than a buffer's worth. The
        // descriptor has to be non-blocking for this loop to end while the program runs.
        for (;;) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<size_t>(n));
                show(buffer, static_cast<size_t>(n));
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // EAGAIN: nothing more now; EIO/0: the other side is closed
        }
        if (any) vterm_screen_flush_damage(screen);
        return any;
    }

    // Collects the exit status once and remembers it; later calls return true without another
    // waitpid. WNOHANG only asks, 0 waits until the process ends. False means it has not been
    // collected yet.
    bool reap(int options) {
        if (reaped) return true;
        int status = 0;
        pid_t r = waitpid(pid, &status, options);
        if (r == pid) {
            reaped = true;
            exitCode = statusToCode(status);
        }
        return reaped;
    }

    // libvterm calls this for each bell while pump() feeds it; returning 1 tells it that the event
    // was handled.
    static int onBell(void* user) {
        ++static_cast<State*>(user)->bells;
        return 1;
    }

    // Answers of the emulated terminal (cursor position reports and the like) go back to
    // the program as a real terminal's would.
    static void onOutput(const char* bytes, size_t length, void* user) {
        auto* state = static_cast<State*>(user);
        while (length > 0 && state->master >= 0) {
            ssize_t n = ::write(state->master, bytes, length);
            if (n < 0) {
                // A full queue is waited for in steps of 100 ms; any other error drops the rest of
                // the answer, as when the program's side is closed.
                if (errno == EINTR) continue;
                if (errno == EAGAIN) {
                    pollfd p{state->master, POLLOUT, 0};
                    poll(&p, 1, 100);
                    continue;
                }
                return;
            }
            bytes += n;
            length -= static_cast<size_t>(n);
        }
    }
};

// Builds entries in the "NAME=value" form that childEnvironment() takes. AddressSanitizer stops a
// program whose runtime is not loaded first, which a preloaded library causes, so that check is
// turned off. The option comes after the inherited ones: "detect_leaks=0" becomes
// "detect_leaks=0:verify_asan_link_order=0".
std::vector<std::string> preloading(const std::string& library,
                                    std::vector<std::string> variables) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> env = {"LD_PRELOAD=" + library,
                                    std::string("ASAN_OPTIONS=") +
                                        (asan != nullptr ? std::string(asan) + ":" : "") +
                                        "verify_asan_link_order=0"};
    for (std::string& v : variables) env.push_back(std::move(v));
    return env;
}

RunOptions asNobody() {
    RunOptions options;
    // Runs in the child after it has entered the folder and before execve, so the harness keeps
    // its own user.
    options.inChild = becomeNobody;
    return options;
}

TerminalSession::TerminalSession(const std::string& program, const std::string& folder,
                                 const RunOptions& options)
    : state_(std::make_unique<State>()) {
    state_->rows = options.rows;
    state_->columns = options.columns;
    state_->charset = options.terminalCharset;
    // Builds the byte table before the program starts. With an empty charset the condition fails
    // at once and the table stays empty. Bytes below 128 are taken as ASCII; the others are
    // converted one at a time, and an unknown charset throws from convert().
    for (int b = 0; b < 256 && !state_->charset.empty(); ++b) {
        const char byte = static_cast<char>(b);
        std::string& shown = state_->shownAs[b];
        if (b < 128) {
            shown.assign(1, byte);
        } else if (!convert(state_->charset, "UTF-8", std::string_view(&byte, 1), shown)) {
            shown = "\xef\xbf\xbd";  // U+FFFD: a byte the character set does not define
        }
    }
    state_->vt = vterm_new(options.rows, options.columns);
    vterm_set_utf8(state_->vt, 1);
    state_->screen = vterm_obtain_screen(state_->vt);
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.bell = State::onBell;
        return c;
    }();
    // libvterm keeps the two pointers it gets here: `callbacks` is static and State lives on the
    // heap, so both stay in place for as long as the terminal does.
    vterm_screen_set_callbacks(state_->screen, &callbacks, state_.get());
    vterm_screen_reset(state_->screen, 1);
    vterm_output_set_callback(state_->vt, State::onOutput, state_.get());

    // All strings and pointer arrays are made before forkpty, so the child does not have to
    // allocate them.
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> args{program};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv = pointers(args);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    int master = -1;
    // Gives the child a new session with the pseudo-terminal as its controlling terminal and as
    // its standard input, output and error. Passing the size here means that the program sees the
    // right one from its first query.
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) execInChild(program, folder, options, argv.data(), envp.data());
    state_->master = master;
    state_->pid = pid;
    setNonBlocking(master);
}

TerminalSession::~TerminalSession() {
    // A program that has already ended is just collected; one still running is killed, and reap(0)
    // then waits so that no zombie stays behind. The terminal is freed last, after nothing can
    // feed it any more.
    if (!state_->reaped && state_->pid > 0) {
        if (!state_->reap(WNOHANG)) {
            kill(state_->pid, SIGKILL);
            state_->reap(0);
        }
    }
    if (state_->master >= 0) close(state_->master);
    vterm_free(state_->vt);
}

void TerminalSession::type(std::string_view bytes) {
    // Stops after ten seconds or on a write error without reporting it; a test notices through the
    // screen that the input did not arrive.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!bytes.empty() && state_->master >= 0 && Clock::now() < deadline) {
        ssize_t n = ::write(state_->master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return;
        // The input queue is full: keep reading the program's output so it can go on.
        pollfd p[1] = {{state_->master, POLLIN | POLLOUT, 0}};
        poll(p, 1, 50);
        // A program blocked on writing its output does not read its input. Without this read both
        // sides could wait for each other.
        if (p[0].revents & POLLIN) state_->pump(0);
    }
}

void TerminalSession::typeLine(std::string_view text) {
    type(text);
    // The Enter key sends a carriage return, not a line feed; a terminal in its usual line mode
    // turns it into the line feed the program reads.
    type("\r");
}

// Types text as a keyboard in the terminal's own character set would. When a character has no
// place there the result is false and nothing at all is typed.
bool TerminalSession::typeText(std::string_view utf8) {
    if (state_->charset.empty()) {
        type(utf8);
        return true;
    }
    std::string bytes;
    if (!convert("UTF-8", state_->charset, utf8, bytes)) return false;
    type(bytes);
    return true;
}

void TerminalSession::resize(int columns, int rows) {
    // Output already queued was meant for the old size and is shown before the size changes. The
    // emulator changes before the kernel is told, so what the program redraws on SIGWINCH meets a
    // screen of the new size.
    state_->pump(0);
    state_->columns = columns;
    state_->rows = rows;
    vterm_set_size(state_->vt, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(state_->master, TIOCSWINSZ, &size);  // the kernel sends the program SIGWINCH
}

// Searches the text of screenText(), where rows lose their trailing spaces and are joined by '\n'.
// Text that wraps to the next row is therefore found only with the '\n' in it.
bool TerminalSession::waitForText(std::string_view utf8, int timeoutMs) {
    return waitUntil([&] { return screenText().find(utf8) != std::string::npos; }, timeoutMs);
}

bool TerminalSession::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Reading and testing come before the look at the clock, so the condition is tested at
        // least once even with a timeout of 0.
        state_->pump(0);
        if (condition()) return true;
        int left = millisecondsLeft(deadline);
        if (left == 0) return false;
        // Waits at most 20 ms at a time, so the end of the program is noticed soon. When it has
        // ended, the remaining output is read and the condition gets a last test instead of
        // waiting for the deadline.
        if (!state_->pump(std::min(left, 20))) {
            if (state_->master < 0) return false;
            if (state_->reap(WNOHANG)) {
                state_->pump(0);
                return condition();
            }
            usleep(1000);
        }
    }
}

bool TerminalSession::waitingForInput() {
    if (state_->reaped || state_->pid <= 0) return false;
    // For a blocked process Linux gives the system call's number and then its arguments in hex.
    // For a running one the line is the word "running", which does not parse as a number, so the
    // result is false.
    std::ifstream in("/proc/" + std::to_string(state_->pid) + "/syscall");
    long number = -1;
    std::string first;
    std::string second;
    std::string third;
    if (!(in >> number >> first >> second >> third)) return false;  // "running", or gone
    // read(0, ...), or the programs' wait for a key: ppoll of one descriptor with no time
    // limit (the one they make only on standard input).
    const bool reading = number == SYS_read && first == "0x0";
    // ppoll's arguments are the descriptor array, their count and the time limit: a count of 0x1
    // and a null limit mean one descriptor and no timeout. A wait with a time limit does not count
    // as waiting for input.
    const bool polling = number == SYS_ppoll && second == "0x1" && third == "0x0";
    if (!reading && !polling) return false;
    // Blocked there: everything it wrote came before; read what is still queued.
    while (state_->pump(10)) {
    }
    return true;
}

bool TerminalSession::waitForPrompt(const std::function<bool()>& condition, int timeoutMs) {
    // The condition is tested again because waitingForInput() reads the output still queued, which
    // may change the screen that the first test saw.
    return waitUntil([&] { return condition() && waitingForInput() && condition(); }, timeoutMs);
}

bool TerminalSession::waitForOutputBeyond(std::size_t size, int timeoutMs) {
    return waitUntil([&] { return state_->output.size() > size; }, timeoutMs);
}

// Returns once nothing has arrived for `quietMs`, or at once when the other side is closed. The
// ten-second cap ends the wait for a program that never stops writing.
void TerminalSession::settle(int quietMs) {
    auto cap = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < cap) {
        if (!state_->pump(quietMs)) return;
    }
}

std::string TerminalSession::rawLine(int row) const {
    std::string out;
    // Rows count from 0; one outside the screen gives an empty string.
    if (row < 0 || row >= state_->rows) return out;
    for (int col = 0; col < state_->columns; ++col) {
        VTermScreenCell cell{};
        VTermPos pos{row, col};
        vterm_screen_get_cell(state_->screen, pos, &cell);
        // Zero marks a cell that was never written, and -1 the right half of a wide character.
        // Both become a space so that later characters keep their place.
        if (cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1)) {
            out += ' ';
        } else {
            // A cell can hold a base character and combining marks; the list ends at a zero or
            // when the cell's array is full.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                appendUtf8(out, cell.chars[i]);
            }
        }
        if (cell.width == 2) ++col;  // the right half of a wide character
    }
    return out;
}

std::string TerminalSession::line(int row) const {
    return trimmed(rawLine(row));
}

std::vector<std::string> TerminalSession::lines() const {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(state_->rows));
    for (int row = 0; row < state_->rows; ++row) result.push_back(line(row));
    return result;
}

std::string TerminalSession::screenText() const {
    std::string text;
    for (int row = 0; row < state_->rows; ++row) {
        if (row > 0) text += '\n';
        text += line(row);
    }
    return text;
}

int TerminalSession::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
    return pos.row;
}

int TerminalSession::cursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
    return pos.col;
}

namespace {

// The colour of a cell as a text-mode number; Default for the terminal's default colour.
int colourNumber(VTermState* state, const VTermColor& colour, bool foreground) {
    // The default mark is tested first because libvterm sets it beside the colour's type: a
    // default colour also carries an RGB value or an index and would otherwise be reported as that
    // colour.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return Default;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) return textModeColour(colour.indexed.idx);
    // An RGB colour: the palette entry it equals, if any.
    for (int i = 0; i < 16; ++i) {
        VTermColor entry;
        vterm_state_get_palette_color(state, i, &entry);
        vterm_state_convert_color_to_rgb(state, &entry);
        if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
            entry.rgb.blue == colour.rgb.blue) {
            return textModeColour(i);
        }
    }
    // Neither the default, nor an index, nor equal to one of the 16 basic palette entries.
    return -2;
}

}  // namespace

int TerminalSession::foreground(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(state_->screen, VTermPos{row, column}, &cell);
    return colourNumber(vterm_obtain_state(state_->vt), cell.fg, true);
}

int TerminalSession::background(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(state_->screen, VTermPos{row, column}, &cell);
    return colourNumber(vterm_obtain_state(state_->vt), cell.bg, false);
}

int TerminalSession::bells() const {
    return state_->bells;
}

const std::string& TerminalSession::output() const {
    return state_->output;
}

std::size_t TerminalSession::clears() const {
    static constexpr std::string_view Clear = "\x1b[H\x1b[2J";
    std::size_t count = 0;
    // Counts over the whole output since the start, not the current screen. The search goes on
    // after each match, and cursor-home directly followed by erase counts as one clear; either
    // alone does not.
    for (std::size_t at = state_->output.find(Clear); at != std::string::npos;
         at = state_->output.find(Clear, at + Clear.size()))
        ++count;
    return count;
}

// Returns the code from statusToCode(), or -1 when the time is up. A timeout does not stop the
// program; it runs on until it ends or the session is destroyed. Output is read while waiting,
// since a program blocked on a full terminal would never end.
int TerminalSession::waitExit(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (state_->reap(WNOHANG)) {
            // Everything written before the end is still in the queue: read it all.
            while (state_->pump(10)) {
            }
            return state_->exitCode;
        }
        int left = millisecondsLeft(deadline);
        if (left == 0) return -1;
        // Nothing read (or the other side closed while the process lingers): don't spin.
        if (!state_->pump(std::min(left, 10))) usleep(1000);
    }
}

// Collects the exit status when the program has ended; it stays stored, so waitExit() can still
// return it afterwards.
bool TerminalSession::running() {
    return !state_->reap(WNOHANG);
}

pid_t TerminalSession::pid() const {
    return state_->pid;
}

termios TerminalSession::terminalSettings() const {
    termios settings{};
    // On Linux the master side reports the settings of the program's side, so this shows whether
    // echo or line mode is on. After hangUp() all fields are zero.
    if (state_->master >= 0) tcgetattr(state_->master, &settings);
    return settings;
}

void TerminalSession::hangUp() {
    if (state_->master >= 0) {
        // Keeps what the program wrote so far, which is lost once the master is closed. Closing it
        // hangs up the terminal, and the kernel sends SIGHUP to the program as the session's
        // leader. The program still has to be collected by waitExit() or the destructor.
        state_->pump(0);
        close(state_->master);
        state_->master = -1;
    }
}

// ---- runPiped ----

PipeResult runPiped(const std::string& program, const std::string& folder, std::string_view input,
                    const RunOptions& options, int timeoutMs) {
    PipeResult result;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> args{program};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv = pointers(args);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child closes the pipe ends it does not use. Were it to keep in[1], it would hold its
        // own input open and never see the end of it.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        setsid();  // no controlling terminal: the program must not find one
        execInChild(program, folder, options, argv.data(), envp.data());
    }
    // The parent gives up the child's ends. With out[1] or err[1] still open here, the reads below
    // would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    int toChild = in[1];
    int fromOut = out[0];
    int fromErr = err[0];
    setNonBlocking(toChild);
    setNonBlocking(fromOut);
    setNonBlocking(fromErr);
    // Without input the pipe is closed at once, so the program reads end of file instead of
    // waiting.
    if (input.empty()) {
        close(toChild);
        toChild = -1;
    }

    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    // Serves all three pipes in turn, because sending all the input first could leave both sides
    // blocked on full pipes. It ends when both outputs are closed, even if some input was never
    // read.
    while (fromOut >= 0 || fromErr >= 0) {
        int left = millisecondsLeft(deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        pollfd p[3];
        int count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        // Closed pipes are left out of the array, so positions vary: with standard output closed,
        // errors are at 0 and input at 1. An index of -1 means not polled this time.
        if (fromOut >= 0) outIndex = count, p[count++] = {fromOut, POLLIN, 0};
        if (fromErr >= 0) errIndex = count, p[count++] = {fromErr, POLLIN, 0};
        if (toChild >= 0) inIndex = count, p[count++] = {toChild, POLLOUT, 0};
        if (poll(p, static_cast<nfds_t>(count), std::min(left, 100)) < 0 && errno != EINTR) break;

        // Reads until nothing is queued. End of file or an error closes the descriptor and,
        // through the reference, sets the caller's variable to -1, which is what ends the outer
        // loop.
        auto drain = [](int& fd, std::string& into) {
            char buffer[8192];
            for (;;) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    into.append(buffer, static_cast<size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno == EAGAIN) return;
                close(fd);
                fd = -1;
                return;
            }
        };
        if (outIndex >= 0 && p[outIndex].revents) drain(fromOut, result.out);
        if (errIndex >= 0 && p[errIndex].revents) drain(fromErr, result.err);
        if (inIndex >= 0 && p[inIndex].revents) {
            ssize_t n = ::write(toChild, input.data(), input.size());
            if (n > 0) input.remove_prefix(static_cast<size_t>(n));
            // A program that has closed its input gives EPIPE here, which ends the sending
            // quietly. Once all input is sent the pipe is closed too, so the program sees end of
            // file.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) {
                close(toChild);
                toChild = -1;
            }
        }
    }
    for (int fd : {toChild, fromOut, fromErr}) {
        if (fd >= 0) close(fd);
    }

    int status = 0;
    if (timedOut) {
        // The time ran out with an output still open. The program is killed and collected; the
        // result has exit code -1 and keeps the output read so far.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.exitCode = -1;
        return result;
    }
    // Output closed; the program ends now (or is made to when the deadline passes).
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result.exitCode = statusToCode(status);
            return result;
        }
        // The same deadline covers this wait, so a program that closes its outputs but runs on is
        // also killed and reported as -1.
        if (millisecondsLeft(deadline) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.exitCode = -1;
            return result;
        }
        usleep(1000);
    }
}

}  // namespace e2e
