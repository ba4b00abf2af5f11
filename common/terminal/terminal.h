// The terminal: raw mode and its restore, signals, and byte input and output on the
// standard descriptors. The only user of termios in the programs.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

#include "common/system/termination.h"
#include "common/terminal/codeset.h"

namespace zelk {

// Decides once whether standard input and output are terminals and what kind of terminal
// (TERM, NO_COLOR), chooses the character sets (chooseCharacterSets) unless that was done,
// saves the terminal's settings, enters raw mode when both sides are terminals that take escape
// sequences, and installs the signal handlers (none for a SIGHUP ignored from the start).
void setUpTerminal();

// Chooses, once, the character set of each side: `given` (--charset) for both; otherwise the
// locale's for a side that is a terminal (localeCodeset) and UTF-8 for a redirected side. Later
// calls change nothing.
void chooseCharacterSets(const Codeset* given);
// The character sets chosen; UTF-8 before they are chosen.
const Codeset& outputCodeset();
const Codeset& inputCodeset();

bool inputIsTerminal();
bool outputIsTerminal();
// Standard output is a terminal that takes escape sequences: TERM is set and names none of the
// terminals that take none (dumb, cons25, emacs). Otherwise it gets plain lines as redirected
// output does, with the beep the only control sent.
bool outputIsScreen();
// Colours are sent: the output is a screen and NO_COLOR is unset or empty.
bool coloursShown();
// Both sides are terminals and the output is a screen: keys are read raw and edited by the
// program. On a terminal that takes no escape sequences answers are read as lines, in the
// terminal's own mode, which also echoes them.
bool interactiveConsole();

// Puts the saved settings back (at once, TCSANOW) and resets the colours when the terminal
// takes the reset within 100 ms; harmless when called again or when raw mode was never
// entered.
void restoreTerminal();
// Returns to raw mode after restoreTerminal (interactive console only).
void resumeRawMode();

enum class ReadStatus {
    Byte,         // `byte` holds the next input byte
    Timeout,      // nothing arrived in time
    End,          // end of input (a terminal that went away: only with SIGHUP ignored)
    Interrupted,  // a signal arrived: act on it (actOnPendingSignal) and read again
    Resized,      // (readConsoleByte) the terminal's size changed during the wait: read again
};

// Reads one byte; timeoutMs < 0 waits for ever. A terminal that has hung up is taken as the
// SIGHUP that it sends (Interrupted, pendingTermination() SIGHUP), even before that signal
// arrives, unless SIGHUP was ignored when the program started (nohup): then it is the End. A
// terminal is read one byte at a time where nothing is awaited but the next key (timeoutMs < 0), so
// that nothing typed ahead is taken from it before it is asked for; once a key has begun and its
// rest is awaited (timeoutMs >= 0), everything that has arrived is taken in one read, and what lies
// past the key is kept here for the next one. Pipes and files are read in blocks. With
// `endOnResize`, a new terminal size since the width was last asked ends the wait too
// (Interrupted). A signal that comes while this call is on its way to the wait still ends it.
ReadStatus readByte(unsigned char& byte, int timeoutMs, bool endOnResize = false);

// The most bytes that giveBack keeps.
inline constexpr std::size_t MaxGivenBack = 8;
// Puts bytes back in front of the input: the key reader gives back what it read past a key
// (at most MaxGivenBack bytes are kept).
void giveBack(std::string_view bytes);

// Discards typed-ahead input, the terminal's and the program's own.
void emptyKeyboardBuffer();

// The terminal's width in columns (TIOCGWINSZ, asked again after a SIGWINCH), or 0 when
// output is not a screen or the terminal does not say.
int terminalColumns();
// A SIGWINCH has come since terminalColumns last asked the width.
bool sizeChangePending();

// Writes all bytes to standard output through the descriptor kit (a write cut short by a
// signal lets the program act on a termination signal first). After a write error the output
// is given up for good and later writes are dropped.
void writeOutput(const char* data, std::size_t size);
// Gives up the output for good: later writes are dropped. For the way out after a termination
// signal, which must not wait on output nobody reads.
void abandonOutput();

// What a reader of the output that goes away does to the program: the menus take it as a
// failed write (Ignored), a command ends by SIGPIPE without a word, as cat does (Ends; also
// when the parent left it ignored or blocked). The one place where SIGPIPE is set, once per run.
enum class PipeSignal { Ignored, Ends };
void choosePipeSignal(PipeSignal how);

// The actions of the termination signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) as they were, for
// restoreTerminationSignals.
struct TerminationActions {
    struct sigaction before[4];
};
// For a command that changes a file, which runs without setUpTerminal: a termination signal is
// noted (pendingTermination) instead of ending the program at once, as it is all through the
// menus (one that the program was started with ignored stays ignored); their actions before
// go into `before`.
void noteTerminationSignals(TerminationActions& before);
// Puts the actions of noteTerminationSignals' `before` back.
void restoreTerminationSignals(const TerminationActions& before);

// The termination signal that has arrived is pendingTermination() (common/system/termination.h):
// SIGTERM, SIGHUP, SIGQUIT, SIGINT from another process, and SIGHUP also once a read has found
// the terminal hung up.
// Ctrl-C has been typed on a terminal that is not in raw mode (its SIGINT came from the
// keyboard, not from another process).
bool keyboardInterruptPending();
// Stops the program when a SIGTSTP has arrived: terminal restored first, raw mode back
// after SIGCONT. Returns true when the program was stopped and has continued.
bool actOnPendingStop();

}  // namespace zelk
