// Keys of the line editor, decoded from the bytes that a terminal sends.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelk {

// Every key the line editor knows. Aliases (Ctrl-B for Ctrl-Left, ESC O H for Home, 8 for
// Backspace ...) decode to the one key they stand for.
enum class KeyCode {
    Character,  // `byte` holds the code page 437 byte (32..255)
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    WordLeft,    // Ctrl-Left, Ctrl-B
    WordRight,   // Ctrl-Right, Ctrl-F
    Home,        // Home, Ctrl-K
    End,         // End, Ctrl-N
    EraseLine,   // Esc, Ctrl-U
    EraseToEnd,  // Ctrl-End, Ctrl-E
    Tab,
    InsertToggle,  // Ins, Ctrl-R
    Interrupt,     // Ctrl-C
    Ignored,       // Ctrl-J
    Refused,       // keys the editor answers with a beep, unknown sequences included
};

struct Key {
    KeyCode code = KeyCode::Refused;
    unsigned char byte = 0;  // for KeyCode::Character
};

struct KeyDecode {
    Key key;
    // Bytes taken from the input; 0 when the bytes so far begin a longer key and more
    // must be read (or the terminal has sent nothing more in time: call again with
    // `final` set).
    std::size_t used = 0;
};

// Decodes the first key in `bytes`. With `final` set, no more bytes will follow in time,
// so a lone Esc is the Esc key and a cut sequence is refused.
KeyDecode decodeKey(std::string_view bytes, bool final);

}  // namespace zelk
