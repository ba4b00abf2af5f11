// Terminal layer. Raw mode is entered only when standard input and standard output are
// both terminals and the terminal takes escape sequences; the saved settings come back on
// every way out: orderly end, fatal error, interruption, termination signals, crash signals
// and a stop (Ctrl-Z from another terminal or kill -TSTP).
//
// The environment read here, once, at start: TERM (unset, dumb, cons25 or emacs: no escape
// sequence at all, answers read as lines), NO_COLOR (set and not empty: no colour sequence),
// and through the locale (LC_ALL, LC_CTYPE, LANG) the terminal's character set.
//
// Escape sequences written here (everything else goes through the screen):
//   ESC [ 0 m     reset the colours to the terminal's default, when the terminal is restored
//                 (only when colours are shown)
#include "common/terminal/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "common/system/descriptor.h"

namespace zelk {

namespace {

constexpr char ColourReset[] = "\x1b[0m";
// How long the way out waits for the terminal to take the colour reset.
constexpr int ResetWaitMs = 100;

bool stdinTerminal = false;
bool stdoutTerminal = false;
bool stdoutScreen = false;  // a terminal that takes escape sequences
bool showColours = false;   // stdoutScreen, and NO_COLOR unset or empty
bool haveSavedSettings = false;
termios savedSettings{};
termios rawSettings{};
// Raw mode is in force (read by the crash handler, so sig_atomic_t).
volatile sig_atomic_t rawActive = 0;
bool outputBroken = false;
bool coloursReset = false;  // the colour reset has been sent since raw mode was entered

// SIGHUP ends the program: it was not ignored when the program started (as nohup ignores it).
bool hangUpEnds = true;
// Ctrl-C typed on a terminal that is not in raw mode (the other side redirected): the
// terminal itself sends SIGINT, and that is the operator's interruption.
volatile sig_atomic_t pendingKeyboardInterrupt = 0;
volatile sig_atomic_t pendingStop = 0;
// The terminal's size has changed since its width was last asked.
volatile sig_atomic_t sizeChanged = 1;
int columns = 0;

// Input read ahead of the caller (pipes are read in blocks, the terminal as readByte says).
unsigned char inputBuffer[4096];
std::size_t inputStart = 0;
std::size_t inputEnd = 0;
// Bytes given back by the key reader (read past the end of a key), served first.
unsigned char givenBack[MaxGivenBack];
std::size_t givenBackStart = 0;
std::size_t givenBackEnd = 0;

// The character sets of the two sides (chooseCharacterSets).
bool characterSetsChosen = false;
Codeset outputSet = utf8Codeset();
Codeset inputSet = utf8Codeset();

// Terminals that take no escape sequence, as line editors keep them (linenoise); an unset
// TERM counts as one of them, and so does an empty one.
bool terminalTakesEscapes() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return false;
    for (const char* unsupported : {"dumb", "cons25", "emacs"})
        if (strcasecmp(term, unsupported) == 0) return false;
    return true;
}

bool noColourAsked() {
    const char* noColour = std::getenv("NO_COLOR");
    return noColour != nullptr && *noColour != '\0';
}

// Async-signal-safe restore: tcsetattr and write only.
void restoreFromHandler() {
    if (rawActive) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        rawActive = 0;
    }
    if (showColours) {
        ssize_t ignored = write(STDOUT_FILENO, ColourReset, sizeof ColourReset - 1);
        (void)ignored;
    }
}

void onTermination(int signal) {
    noteTermination(signal);
}

// SIGINT: from the terminal's keyboard (sent by the kernel) it is the operator's Ctrl-C;
// sent by a process it ends the program like the other termination signals.
void onInterruptSignal(int signal, siginfo_t* info, void*) {
    if (info != nullptr && info->si_code == SI_KERNEL) {
        pendingKeyboardInterrupt = 1;
    } else {
        onTermination(signal);
    }
}

void onStop(int) {
    pendingStop = 1;
}

void onResize(int) {
    sizeChanged = 1;
}

void onCrash(int signal) {
    restoreFromHandler();
    // SA_RESETHAND has put the default action back: raising again ends the process with
    // the signal, so its exit status tells what happened.
    raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked on the keyboard returns EINTR and the program acts.
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void enterRaw() {
    if (!haveSavedSettings) return;
    // A new terminal size (SIGWINCH) may cut the wait for the output to drain short.
    int set = 0;
    do {
        set = tcsetattr(STDIN_FILENO, TCSADRAIN, &rawSettings);
    } while (set != 0 && errno == EINTR);
    if (set == 0) rawActive = 1;
    coloursReset = false;
}

void restoreAtExit() {
    restoreTerminal();
}

// Standard input is a terminal that has hung up (its other side went away).
bool inputHungUp() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return stdinTerminal && poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

// A read found no more input. A terminal that has hung up sends its SIGHUP, but that may come
// after the end of the input is seen (from a shell that passes it on, or late): the hang-up
// counts as that SIGHUP at once, so that the program ends as the signal ends it, not on the
// end of its input. With SIGHUP ignored it is the end of the input.
ReadStatus endOfInput() {
    if (hangUpEnds && pendingTermination() == 0 && inputHungUp()) noteTermination(SIGHUP);
    return pendingTermination() != 0 ? ReadStatus::Interrupted : ReadStatus::End;
}

// Waits, with the waking signals blocked, until input is there (Byte), the time is over, or a
// signal has come (Interrupted; a new terminal size only with `endOnResize`); `open` is the
// signal mask for the wait. A failed wait is Byte too: the read after it meets the same fault.
ReadStatus waitForInput(int timeoutMs, bool endOnResize, const sigset_t& open) {
    if (pendingTermination() != 0 || pendingStop != 0 || pendingKeyboardInterrupt != 0 ||
        (endOnResize && sizeChanged != 0))
        return ReadStatus::Interrupted;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int ready = ppoll(&p, 1, timeoutMs >= 0 ? &limit : nullptr, &open);
    if (ready < 0 && errno == EINTR) return ReadStatus::Interrupted;
    return ready == 0 ? ReadStatus::Timeout : ReadStatus::Byte;
}

}  // namespace

void setUpTerminal() {
    static bool done = false;
    if (done) return;
    done = true;
    stdinTerminal = isatty(STDIN_FILENO) == 1;
    stdoutTerminal = isatty(STDOUT_FILENO) == 1;
    stdoutScreen = stdoutTerminal && terminalTakesEscapes();
    showColours = stdoutScreen && !noColourAsked();
    chooseCharacterSets(nullptr);

    // A closed reader of our output must not kill the program: writes fail instead.
    choosePipeSignal(PipeSignal::Ignored);
    // A file-size limit must not kill the program half-way through a write either: the
    // write then fails with EFBIG and is reported as a full disk, the files left whole.
    install(SIGXFSZ, SIG_IGN, 0);
    // A SIGHUP ignored from the start (nohup) stays ignored: the program then outlives the
    // hang-up of its terminal, which is only the end of its input.
    struct sigaction inherited {};
    hangUpEnds = sigaction(SIGHUP, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN;
    for (int s : {SIGTERM, SIGQUIT}) install(s, onTermination, 0);
    if (hangUpEnds) install(SIGHUP, onTermination, 0);
    {
        struct sigaction action {};
        action.sa_sigaction = onInterruptSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;  // no SA_RESTART, as above
        sigaction(SIGINT, &action, nullptr);
    }
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        install(s, onCrash, SA_RESETHAND | SA_NODEFER);
    }

    // The width is asked again when it is next wanted. Without SA_RESTART, so that the wait for
    // a key ends and an answer being edited is drawn again for the new width; every read and
    // wait goes on after EINTR.
    if (stdoutScreen) install(SIGWINCH, onResize, 0);

    if (!(stdinTerminal && stdoutScreen)) return;
    if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
    haveSavedSettings = true;
    rawSettings = savedSettings;
    // Input: no CR to LF translation (Enter arrives as 13), no Ctrl-S/Ctrl-Q flow control
    // (they are keys), no break or parity handling, keep all 8 bits.
    rawSettings.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | IXOFF | BRKINT | INPCK | ISTRIP);
    // Output: no post-processing; the screen sends "\r\n" itself.
    rawSettings.c_oflag &= ~OPOST;
    // 8-bit characters.
    rawSettings.c_cflag |= CS8;
    // No echo, no line discipline, no signals from Ctrl-C, Ctrl-\ and Ctrl-Z (they are
    // keys), no Ctrl-V literal-next.
    rawSettings.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there; timeouts are made with poll.
    rawSettings.c_cc[VMIN] = 1;
    rawSettings.c_cc[VTIME] = 0;

    install(SIGTSTP, onStop, 0);
    std::atexit(restoreAtExit);
    enterRaw();
}

namespace {

constexpr int TerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
static_assert(std::size(TerminationSignals) == std::size(TerminationActions{}.before));

}  // namespace

void noteTerminationSignals(TerminationActions& before) {
    for (std::size_t i = 0; i < std::size(TerminationSignals); ++i) {
        sigaction(TerminationSignals[i], nullptr, &before.before[i]);
        if (before.before[i].sa_handler != SIG_IGN) install(TerminationSignals[i], onTermination, 0);
    }
}

void restoreTerminationSignals(const TerminationActions& before) {
    for (std::size_t i = 0; i < std::size(TerminationSignals); ++i)
        sigaction(TerminationSignals[i], &before.before[i], nullptr);
}

void choosePipeSignal(PipeSignal how) {
    install(SIGPIPE, how == PipeSignal::Ends ? SIG_DFL : SIG_IGN, 0);
    if (how == PipeSignal::Ignored) return;
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
}

void chooseCharacterSets(const Codeset* given) {
    if (characterSetsChosen) return;
    characterSetsChosen = true;
    if (given != nullptr) {
        outputSet = inputSet = *given;
        return;
    }
    const bool inTerminal = isatty(STDIN_FILENO) == 1;
    const bool outTerminal = isatty(STDOUT_FILENO) == 1;
    if (!inTerminal && !outTerminal) return;
    const Codeset terminal = localeCodeset();
    if (outTerminal) outputSet = terminal;
    if (inTerminal) inputSet = terminal;
}

const Codeset& outputCodeset() {
    return outputSet;
}
const Codeset& inputCodeset() {
    return inputSet;
}

bool inputIsTerminal() {
    return stdinTerminal;
}
bool outputIsTerminal() {
    return stdoutTerminal;
}
bool outputIsScreen() {
    return stdoutScreen;
}
bool coloursShown() {
    return showColours;
}
bool interactiveConsole() {
    return haveSavedSettings;
}

void restoreTerminal() {
    // At once, not after the output has drained: a terminal that takes nothing more (a frozen
    // session) must not hold the program on its way out.
    if (rawActive) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        rawActive = 0;
    }
    if (showColours && !coloursReset) {
        coloursReset = true;
        // Only when the terminal takes it within a moment; never a wait for a reader.
        writeWhenWritable(STDOUT_FILENO, std::string_view(ColourReset, sizeof ColourReset - 1),
                          ResetWaitMs);
    }
}

void resumeRawMode() {
    enterRaw();
}

ReadStatus readByte(unsigned char& byte, int timeoutMs, bool endOnResize) {
    if (givenBackStart < givenBackEnd) {
        byte = givenBack[givenBackStart++];
        return ReadStatus::Byte;
    }
    if (inputStart < inputEnd) {
        byte = inputBuffer[inputStart++];
        return ReadStatus::Byte;
    }
    // The signals that end a wait are held back from the look at their flags until the wait
    // itself lets them in (ppoll): one that comes between the two still ends the wait, rather
    // than being seen only once the next key has come.
    sigset_t waking;
    sigemptyset(&waking);
    for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTSTP, SIGWINCH}) sigaddset(&waking, s);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &waking, &previous);
    const ReadStatus waited = waitForInput(timeoutMs, endOnResize, previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (waited != ReadStatus::Byte) return waited;
    // Where a key begins, the terminal is read byte by byte so that nothing is taken from the
    // keyboard before it is asked for; the rest of a key begun is taken with whatever has
    // arrived after it.
    const std::size_t want = stdinTerminal && timeoutMs < 0 ? 1 : sizeof inputBuffer;
    const ssize_t got = read(STDIN_FILENO, inputBuffer, want);
    if (got < 0 && errno == EINTR) return ReadStatus::Interrupted;
    if (got <= 0) return endOfInput();  // end of the pipe, or a hung-up terminal
    inputStart = 1;
    inputEnd = static_cast<std::size_t>(got);
    byte = inputBuffer[0];
    return ReadStatus::Byte;
}

void giveBack(std::string_view bytes) {
    if (bytes.empty()) return;
    // What is still kept goes behind the bytes given back now.
    unsigned char kept[MaxGivenBack];
    const std::size_t keptSize = givenBackEnd - givenBackStart;
    std::memcpy(kept, givenBack + givenBackStart, keptSize);
    const std::size_t size = std::min(bytes.size(), MaxGivenBack);
    std::memcpy(givenBack, bytes.data(), size);
    const std::size_t keep = std::min(keptSize, MaxGivenBack - size);
    std::memcpy(givenBack + size, kept, keep);
    givenBackStart = 0;
    givenBackEnd = size + keep;
}

void emptyKeyboardBuffer() {
    givenBackStart = givenBackEnd = 0;
    inputStart = inputEnd = 0;
    if (stdinTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
}

int terminalColumns() {
    if (!stdoutScreen) return 0;
    if (sizeChanged != 0) {
        sizeChanged = 0;
        winsize size{};
        columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    return columns;
}

bool sizeChangePending() {
    return sizeChanged != 0;
}

void writeOutput(const char* data, std::size_t size) {
    if (outputBroken) return;
    // EPIPE, EIO (terminal gone), ENOSPC: the output is given up; so it is once a termination
    // signal has arrived (EINTR), since the program is about to end by it.
    if (writeFully(STDOUT_FILENO, std::string_view(data, size)).error != 0) outputBroken = true;
}

void abandonOutput() {
    outputBroken = true;
}

bool keyboardInterruptPending() {
    return pendingKeyboardInterrupt != 0;
}

bool actOnPendingStop() {
    if (pendingStop == 0) return false;
    pendingStop = 0;
    restoreTerminal();
    struct sigaction previous {};
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, &previous);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &previous, nullptr);
    enterRaw();
    return true;
}

}  // namespace zelk
