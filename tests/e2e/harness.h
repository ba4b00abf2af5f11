// End-to-end harness: runs the real programs in a temporary game folder, either on an
// 80x25 pseudo-terminal whose screen is kept by libvterm, or with pipes.
//
// The programs read TERM, NO_COLOR and the locale (LC_ALL, LC_CTYPE, LANG, through LOCPATH too):
// they get the harness's own environment without those, and TERM=xterm, unless a test says
// otherwise (RunOptions::environment).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Paths of the built programs (set by the build).
std::string zelkonPath();
std::string zelkfixPath();
std::string samplePath();  // the sample folder generator

// A temporary folder that removes itself (and everything in it).
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
    std::string file(std::string_view name) const;  // path/name
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;  // whole file; empty when missing
    bool exists(std::string_view name) const;
    std::vector<std::string> names() const;  // the folder's entries, sorted
};

// The entries of any folder, sorted (without "." and "..").
std::vector<std::string> namesIn(const std::string& folder);

// Another program holding the exclusive lock (flock) on a file of the folder until release()
// or the end of the scope; a failure to take it at once fails the test. The descriptor, opened
// with `openFlags` and closed on exec, serves a test that writes through it as the holder.
struct HeldLock {
    int fd = -1;
    HeldLock(const TempFolder& folder, std::string_view name, int openFlags = O_RDONLY);
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release();  // closing the descriptor releases the lock
};

// Limits the size of the files that the child may write (in RunOptions::inChild), as a full
// disk would: a write past the limit then fails with EFBIG instead of raising SIGXFSZ.
void limitFileSize(rlim_t bytes);

// Whether redirected output holds the fatal report "<text> in module <module> at address
// SSSS:OOOO" on a line of its own (`module` as the report pads it).
bool hasReport(const std::string& out, const std::string& text, const std::string& module);

// The unprivileged user that tests switch to in RunOptions::inChild (nobody).
inline constexpr unsigned NobodyId = 65534;
// Switches the child to NobodyId (group and user); ends it with 99 when that fails.
void becomeNobody();
// Makes `path` a symbolic link to `to` as NobodyId; false when that user cannot be had (the
// tests do not run as root) or may not make it there.
bool linkAsNobody(const std::string& to, const std::string& path);

// A program for a test that runs it as NobodyId. The built program may lie in a folder that
// only its owner may enter (a clone in a mode-0700 folder), so `path` is a copy of it in a
// fresh folder open to every user, made once per test program and removed at its end.
// `path` is empty when the copy cannot be made or NobodyId cannot run it (the tests do not
// run as root, say); `skipReason` then says why, for GTEST_SKIP.
struct ProgramForNobody {
    std::string path;
    std::string skipReason;
};
ProgramForNobody programForNobody(const std::string& program);

// How long a wait for an expected screen, output or end may take: generous, so that a
// program descheduled on a loaded machine or slowed by the sanitizers still passes. Only a
// failing test waits this long.
inline constexpr int Patience = 30000;

struct RunOptions {
    int columns = 80;
    int rows = 25;
    // Runs in the child after fork, before exec (e.g. setrlimit, setuid, signal dispositions).
    std::function<void()> inChild;
    // The program's command-line arguments (after its name).
    std::vector<std::string> arguments;
    // Changes to the program's environment, in order: "NAME=value" sets a variable, "NAME"
    // alone removes it (e.g. {"TERM"}: no TERM at all).
    std::vector<std::string> environment;
    // The character set of the terminal (TerminalSession): a single-byte one that iconv knows,
    // such as "CP437". Its bytes are shown as their characters, and text typed is sent in it, as
    // a terminal program speaking it does; empty: UTF-8.
    std::string terminalCharset;
};

// Run options with becomeNobody as the child's set-up.
RunOptions asNobody();

// The environment changes (RunOptions::environment) that preload `library` into the program
// (LD_PRELOAD), with the test's own variables after them. Under the sanitizers the library
// comes before their runtime in the list of libraries, which they are told to allow.
std::vector<std::string> preloading(const std::string& library,
                                    std::vector<std::string> variables = {});

// Standard text-mode colour numbers as the harness reports them.
enum Colour : int {
    Default = -1,
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    BrightWhite = 15,
};

class TerminalSession {
  public:
    TerminalSession(const std::string& program, const std::string& folder,
                    const RunOptions& options = {});
    ~TerminalSession();  // kills the program if it still runs
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void type(std::string_view bytes);     // sends raw key bytes
    void typeLine(std::string_view text);  // text then Enter (CR)
    // Sends UTF-8 text as the terminal's character set has it (RunOptions::terminalCharset);
    // false when a character has no byte there.
    bool typeText(std::string_view utf8);
    // Gives the terminal a new size, as a terminal window made narrower or wider: its lines
    // are kept, cut or widened (libvterm does not wrap them again), and the program gets a
    // SIGWINCH.
    void resize(int columns, int rows);

    // Reads output until the screen shows `utf8` somewhere; false on timeout.
    bool waitForText(std::string_view utf8, int timeoutMs = Patience);
    // Reads output until `condition` holds (judged after each piece of output and at least
    // every 20 ms); false on timeout. For screens that can only be told apart by layout or
    // cursor, e.g. a menu drawn again in place.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = Patience);
    // True when the program is blocked reading its terminal (a read of standard input, or the
    // programs' wait for a key, a ppoll of one descriptor with no time limit, as /proc shows
    // it) and every byte it wrote before has been read here: whatever it drew for the prompt
    // is on the screen. Pair it with a condition that tells the awaited screen from the one
    // before, since a program that has not yet seen the keys waits as well.
    bool waitingForInput();
    // Reads output until `condition` holds while the program waits for input; false on timeout.
    bool waitForPrompt(const std::function<bool()>& condition, int timeoutMs = Patience);
    // Reads output until more than `size` bytes have come in total; false on timeout.
    bool waitForOutputBeyond(std::size_t size, int timeoutMs = Patience);
    // Reads output until none has come for `quietMs`. Only for asserting that nothing more
    // happens; to see an expected screen, wait for it (waitUntil, waitForText).
    void settle(int quietMs = 80);

    std::string line(int row) const;         // row 0..rows-1, UTF-8, trailing blanks removed
    std::string rawLine(int row) const;      // every column, blanks included
    std::vector<std::string> lines() const;  // all rows, trailing blanks removed
    std::string screenText() const;          // lines joined by '\n', for failure messages
    int cursorRow() const;                   // 0-based
    int cursorColumn() const;                // 0-based
    // Colour of a cell as a text-mode number (SGR 30..37/90..97 are converted: SGR 31 red is
    // Red = 4, SGR 94 is LightBlue = 9), Default when the terminal's default colour is used.
    int foreground(int row, int column) const;
    int background(int row, int column) const;
    int bells() const;  // beeps received so far
    // Screens cleared so far (the clear sequence in the output): tells a screen drawn again
    // in place from the same screen left standing.
    std::size_t clears() const;
    const std::string& output() const;  // every byte the program wrote, as it wrote it

    // Waits for the program to end; returns its exit code, 128 + signal number when a
    // signal ended it, -1 on timeout.
    int waitExit(int timeoutMs = Patience);
    bool running();
    pid_t pid() const;
    // The pseudo-terminal's settings as they are now (after the program ended: as it left them).
    termios terminalSettings() const;
    // Closes the pseudo-terminal's other side (the terminal goes away).
    void hangUp();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

struct PipeResult {
    std::string out;
    std::string err;
    int exitCode = -1;  // as waitExit
};

// Runs the program in `folder` with `input` on its standard input and its output captured.
PipeResult runPiped(const std::string& program, const std::string& folder, std::string_view input,
                    const RunOptions& options = {}, int timeoutMs = Patience);

}  // namespace e2e
