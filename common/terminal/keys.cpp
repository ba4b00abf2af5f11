// Key decoder: terminal bytes in, editor keys out. Pure; the terminal layer feeds it one
// byte at a time and each byte costs the same, however long the sequence it belongs to.
//
// Accepted input, one key each:
//   byte 32..126                       Character
//   UTF-8 sequence (2..4 bytes)        Character when code page 437 has it, else Refused
//   (a single-byte character set: each byte 32..126 and 128..255 is a Character when code page
//   437 has the character it stands for, else Refused)
//   13                                 Enter
//   127, 8                             Backspace
//   9                                  Tab
//   3                                  Interrupt (Ctrl-C)
//   10                                 Ignored (Ctrl-J)
//   2, 6                               WordLeft, WordRight (Ctrl-B, Ctrl-F)
//   11, 14                             Home, End (Ctrl-K, Ctrl-N)
//   21                                 EraseLine (Ctrl-U)
//   5                                  EraseToEnd (Ctrl-E)
//   18                                 InsertToggle (Ctrl-R)
//   29, 28                             Left, Right (Ctrl-], Ctrl-\)
//   other bytes below 32               Refused
//   ESC alone (nothing follows in time)  EraseLine (Esc)
//   ESC [ params final                 CSI; params = digits and ';' (also '?', '<', '=',
//                                      '>' and intermediates 0x20..0x2F), final 0x40..0x7E:
//       A B                            Up, Down: Refused
//       C D                            Right, Left; with modifier Ctrl (5): WordRight, WordLeft
//       H F                            Home, End; with Ctrl: Refused (Ctrl-Home), EraseToEnd
//       1~ 7~ / 4~ 8~                  Home / End (Ctrl-End with ;5)
//       2~ 3~                          InsertToggle, Delete
//       6;5~                           Ctrl-PgDn: Refused
//       anything else                  Refused, the whole sequence consumed
//     The modifier is the second parameter (ESC[1;5D) or, in the old form, the only one
//     of a letter-final sequence (ESC[5D).
//     Longer than 32 bytes (MaxKeyLength), ESC included: Refused whatever it holds, and
//     taken up to its final byte, so that no part of it is typed. A byte outside 0x20..0x7E
//     cuts a sequence: Refused, and the byte is the next key.
//   ESC O final                        SS3: A B C D H F as above, M Enter, other Refused
//                                      (a byte outside 0x20..0x7E cuts it, as above)
//   ESC other                          EraseLine (Esc); the other byte is the next key
#include "common/terminal/keys.h"

#include "common/terminal/glyphs.h"
#include "common/values/utf8.h"

namespace zelk {

namespace {

constexpr char Esc = 27;

Key key(KeyCode code) {
    return Key{code, 0};
}

Key controlKey(unsigned char b) {
    switch (b) {
        case 13:
            return key(KeyCode::Enter);
        case 127:
        case 8:
            return key(KeyCode::Backspace);
        case 9:
            return key(KeyCode::Tab);
        case 3:
            return key(KeyCode::Interrupt);
        case 10:
            return key(KeyCode::Ignored);
        case 2:
            return key(KeyCode::WordLeft);
        case 6:
            return key(KeyCode::WordRight);
        case 11:
            return key(KeyCode::Home);
        case 14:
            return key(KeyCode::End);
        case 21:
            return key(KeyCode::EraseLine);
        case 5:
            return key(KeyCode::EraseToEnd);
        case 18:
            return key(KeyCode::InsertToggle);
        case 29:
            return key(KeyCode::Left);
        case 28:
            return key(KeyCode::Right);
        default:
            return key(KeyCode::Refused);
    }
}

// A cursor key by its letter (the final byte of CSI or SS3), with or without Ctrl.
Key letterKey(char letter, bool ctrl) {
    switch (letter) {
        case 'C':
            return key(ctrl ? KeyCode::WordRight : KeyCode::Right);
        case 'D':
            return key(ctrl ? KeyCode::WordLeft : KeyCode::Left);
        case 'H':
            return key(ctrl ? KeyCode::Refused : KeyCode::Home);
        case 'F':
            return key(ctrl ? KeyCode::EraseToEnd : KeyCode::End);
        case 'M':
            return key(KeyCode::Enter);
        default:
            return key(KeyCode::Refused);  // Up, Down, function keys, ...
    }
}

// Xterm modifier parameter: 1 + bits (1 Shift, 2 Alt, 4 Ctrl).
bool hasCtrl(int modifier) {
    return modifier > 1 && ((modifier - 1) & 4) != 0;
}

Key tildeKey(int number, bool ctrl) {
    switch (number) {
        case 1:
        case 7:
            return key(ctrl ? KeyCode::Refused : KeyCode::Home);
        case 4:
        case 8:
            return key(ctrl ? KeyCode::EraseToEnd : KeyCode::End);
        case 2:
            return key(ctrl ? KeyCode::Refused : KeyCode::InsertToggle);
        case 3:
            return key(ctrl ? KeyCode::Refused : KeyCode::Delete);
        default:
            return key(KeyCode::Refused);  // PgUp, PgDn (Ctrl-PgDn too), F5..F12
    }
}

// Ends the key begun: `rest` (inside the reader) begins the next key. The reader is left
// ready for the next key; its pending bytes stay until it is fed again, for `rest`.
KeyStep finish(KeyReader& reader, Key k, std::string_view rest = {}) {
    reader.stage = KeyReader::Stage::Start;
    reader.length = 0;
    reader.params[0] = reader.params[1] = -1;
    reader.count = 0;
    reader.odd = false;
    return {true, k, rest};
}

// The byte that ended a sequence without belonging to it is the next key's first.
KeyStep finishBefore(KeyReader& reader, Key k, unsigned char byte) {
    reader.pending[0] = static_cast<char>(byte);
    return finish(reader, k, std::string_view(reader.pending, 1));
}

// A byte after ESC [.
KeyStep csiByte(KeyReader& reader, unsigned char b) {
    if (reader.length <= MaxKeyLength) ++reader.length;
    // Longer than any key: refused, and the rest of it is taken up to its final byte.
    if (reader.length > MaxKeyLength) reader.odd = true;
    if (b >= '0' && b <= '9') {
        if (reader.count == 0) reader.count = 1;
        if (reader.count <= 2) {
            int& p = reader.params[reader.count - 1];
            p = p < 0 ? 0 : p;
            if (p < 10000) p = p * 10 + (b - '0');
        }
        return {};
    }
    if (b == ';') {
        reader.count = reader.count == 0 ? 2 : reader.count + 1;
        if (reader.count > 2) reader.odd = true;
        return {};
    }
    if (b >= 0x20 && b <= 0x3F) {
        reader.odd = true;  // '?', '<', '=', '>', intermediates
        return {};
    }
    if (b < 0x40 || b > 0x7E) {
        // Not part of a sequence: the sequence was cut; the byte starts the next key.
        return finishBefore(reader, key(KeyCode::Refused), b);
    }
    if (reader.odd) return finish(reader, key(KeyCode::Refused));
    if (b == '~') return finish(reader, tildeKey(reader.params[0], hasCtrl(reader.params[1])));
    const int modifier = reader.params[1] >= 0 ? reader.params[1] : reader.params[0];
    return finish(reader, letterKey(static_cast<char>(b), hasCtrl(modifier)));
}

// A byte of a UTF-8 character (the first is 128..255).
KeyStep utf8Byte(KeyReader& reader, unsigned char b) {
    reader.pending[reader.length++] = static_cast<char>(b);
    const std::string_view bytes(reader.pending, reader.length);
    reader.examined += bytes.size();
    const Utf8Step step = decodeUtf8(bytes);
    if (step.status == Utf8Step::Incomplete) return {};
    // Not UTF-8: the first byte is refused, the others begin the next key.
    if (step.status == Utf8Step::Invalid)
        return finish(reader, key(KeyCode::Refused), bytes.substr(1));
    const int byte = cp437FromCodePoint(step.codePoint);
    if (byte < 128) return finish(reader, key(KeyCode::Refused));
    return finish(reader, Key{KeyCode::Character, static_cast<unsigned char>(byte)});
}

}  // namespace

KeyStep feedKey(KeyReader& reader, unsigned char b) {
    ++reader.examined;
    switch (reader.stage) {
        case KeyReader::Stage::Start:
            if (b == Esc) {
                reader.stage = KeyReader::Stage::Esc;
                reader.length = 1;
                return {};
            }
            if (b < 32 || b == 127) return finish(reader, controlKey(b));
            if (reader.codeset != nullptr && !reader.codeset->utf8) {
                const std::int16_t c = reader.codeset->received[b];
                if (c < 0) return finish(reader, key(KeyCode::Refused));
                return finish(reader, Key{KeyCode::Character, static_cast<unsigned char>(c)});
            }
            if (b < 127) return finish(reader, Key{KeyCode::Character, b});
            reader.stage = KeyReader::Stage::Utf8;
            return utf8Byte(reader, b);
        case KeyReader::Stage::Esc:
            if (b == '[' || b == 'O') {
                reader.stage = b == '[' ? KeyReader::Stage::Csi : KeyReader::Stage::Ss3;
                reader.length = 2;
                return {};
            }
            // Esc followed by any other byte is the Esc key, and the byte is the next key.
            return finishBefore(reader, key(KeyCode::EraseLine), b);
        case KeyReader::Stage::Ss3:
            if (b < 0x20 || b > 0x7E) return finishBefore(reader, key(KeyCode::Refused), b);
            return finish(reader, letterKey(static_cast<char>(b), false));
        case KeyReader::Stage::Csi:
            return csiByte(reader, b);
        case KeyReader::Stage::Utf8:
            return utf8Byte(reader, b);
    }
    return finish(reader, key(KeyCode::Refused));
}

KeyStep endKey(KeyReader& reader) {
    if (reader.stage == KeyReader::Stage::Esc) return finish(reader, key(KeyCode::EraseLine));
    return finish(reader, key(KeyCode::Refused));  // a cut sequence or character
}

KeyDecode decodeKey(std::string_view bytes, bool final) {
    KeyReader reader;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const KeyStep step = feedKey(reader, static_cast<unsigned char>(bytes[i]));
        if (step.done) return {step.key, i + 1 - step.rest.size()};
    }
    if (bytes.empty() || !final) return {key(KeyCode::Refused), 0};
    return {endKey(reader).key, bytes.size()};
}

}  // namespace zelk
