// The terminal: raw mode and its restore, signals, and byte input and output on the
// standard descriptors. The only user of termios in the programs.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelk {

// Decides once whether standard input and output are terminals, saves the terminal's
// settings, enters raw mode when both are terminals, and installs the signal handlers.
void setUpTerminal();

bool inputIsTerminal();
bool outputIsTerminal();
// Both sides are terminals: keys are read raw and edited by the program.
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
    End,          // end of input, or the terminal went away
    Interrupted,  // a signal arrived: act on it (actOnPendingSignal) and read again
};

// Reads one byte; timeoutMs < 0 waits for ever.
ReadStatus readByte(unsigned char& byte, int timeoutMs);

// Puts bytes back in front of the input: the key reader gives back what it read past a key.
void giveBack(std::string_view bytes);

// Discards typed-ahead input, the terminal's and the program's own.
void emptyKeyboardBuffer();

// The terminal's width in columns (TIOCGWINSZ, asked again after a SIGWINCH), or 0 when
// output is not a terminal or the terminal does not say.
int terminalColumns();

// Writes all bytes to standard output through the descriptor kit (a write cut short by a
// signal lets the program act on a termination signal first). After a write error the output
// is given up for good and later writes are dropped.
void writeOutput(const char* data, std::size_t size);
// Gives up the output for good: later writes are dropped. For the way out after a termination
// signal, which must not wait on output nobody reads.
void abandonOutput();

// The termination signal (SIGTERM, SIGHUP, SIGQUIT, SIGINT) that has arrived, or 0.
int pendingTermination();
// Ctrl-C has been typed on a terminal that is not in raw mode (its SIGINT came from the
// keyboard, not from another process).
bool keyboardInterruptPending();
// Stops the program when a SIGTSTP has arrived: terminal restored first, raw mode back
// after SIGCONT. Returns true when the program was stopped and has continued.
bool actOnPendingStop();

}  // namespace zelk
