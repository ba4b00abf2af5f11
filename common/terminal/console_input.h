// Reading the console: the one loop around a byte read that every reader goes through (the
// answer keys, the plain answer lines, the fatal report's pause), a whole key from the raw
// terminal, and the pause's "any key".
#pragma once

#include "common/terminal/keys.h"
#include "common/terminal/terminal.h"

namespace zelk {

// Reads one byte of input as readByte does, with the screen's output sent first. A stop
// (Ctrl-Z from another terminal, kill -TSTP) is carried out here and the colour sent again
// after it; Interrupted comes back only for a termination signal or the operator's Ctrl-C,
// which the caller acts on, and Resized when a new terminal size ended the wait (with
// `endOnResize` also when the size changed before it, since the width was last asked).
ReadStatus readConsoleByte(unsigned char& byte, int timeoutMs, bool endOnResize = false);

// Reads one key from the raw terminal, in the input's character set: Byte with `key` set, or
// End (the terminal went away), Interrupted or Resized (before the key began) as
// readConsoleByte gives them; Resized also at once when the size changed since the width was
// last asked (the caller draws for the new width, which asks it). A lone Esc is told from the
// start of a sequence by the time the rest takes; a byte read past the key is given back for
// the next.
ReadStatus readKey(Key& key);

// The fatal report's pause: reads one key and ignores it. Returns at once when the console is
// not an interactive terminal, and when the terminal goes away or a termination signal or
// Ctrl-C arrives: the program is ending already, so these only stop the wait.
void waitForAnyKey();

}  // namespace zelk
