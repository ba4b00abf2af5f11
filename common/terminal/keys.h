// Keys of the line editor, decoded from the bytes that a terminal sends.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/terminal/codeset.h"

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

// No key a terminal sends is longer; a longer escape sequence is refused as a whole.
constexpr std::size_t MaxKeyLength = 32;

// The decoder fed byte by byte, as the terminal layer reads: the state of the key begun so
// far. Every byte is looked at as it comes; the bytes of one UTF-8 character are looked at
// again as each later byte of it comes (four bytes at most), and the bytes of a character
// found invalid are fed once more, as the next keys. That is at most six looks per byte in
// all (reached by invalid four-byte characters one after another), so the work is linear
// in the bytes however long a sequence gets, and nothing of a sequence is kept but its
// parameters.
struct KeyReader {
    enum class Stage : unsigned char { Start, Esc, Csi, Ss3, Utf8 };
    Stage stage = Stage::Start;
    std::size_t length = 0;    // bytes of the key so far, counted up to MaxKeyLength + 1
    char pending[4] = {};      // the UTF-8 character so far; the bytes that begin the next key
    int params[2] = {-1, -1};  // CSI: the first two parameters, -1 where none was given
    int count = 0;             // CSI: parameters begun
    bool odd = false;          // CSI: refused whatever its final byte (private marker, more
                               // parameters than we read, longer than MaxKeyLength)
    std::size_t examined = 0;  // byte looks in total, over every key: the decoder's work
    // The terminal's character set; UTF-8 when null. A single-byte one takes each byte from 32
    // on (127 excepted) as the code page 437 character it stands for, or refuses it.
    const Codeset* codeset = nullptr;
};

struct KeyStep {
    bool done = false;  // false: the bytes so far begin a longer key; feed the next one
    Key key;            // when done
    // When done: the last bytes fed that are not part of the key but begin the next one
    // (at most 3). Points into the reader: valid until it is fed again.
    std::string_view rest;
};

// Takes the next byte of the input. A finished key leaves the reader ready for the next.
KeyStep feedKey(KeyReader& reader, unsigned char byte);
// Nothing more came in time: finishes the key begun (a lone Esc is the Esc key, a cut
// sequence is refused). Always done; the rest is empty.
KeyStep endKey(KeyReader& reader);

}  // namespace zelk
