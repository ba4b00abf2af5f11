// Key decoder: terminal bytes in, editor keys out. Pure; the terminal layer feeds it.
//
// Accepted input, one key each:
//   byte 32..126                       Character
//   UTF-8 sequence (2..4 bytes)        Character when code page 437 has it, else Refused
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
//   ESC O final                        SS3: A B C D H F as above, M Enter, other Refused
//   ESC other                          EraseLine (Esc); the other byte is the next key
#include "common/console/keys.h"

#include "common/console/glyphs.h"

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

// bytes[0] is ESC, bytes[1] is '['.
KeyDecode decodeCsi(std::string_view bytes, bool final) {
    int params[2] = {-1, -1};
    int count = 0;
    bool odd = false;  // private markers or more parameters than we read
    std::size_t i = 2;
    for (; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= '0' && b <= '9') {
            if (count == 0) count = 1;
            if (count <= 2) {
                int& p = params[count - 1];
                p = p < 0 ? 0 : p;
                if (p < 10000) p = p * 10 + (b - '0');
            }
        } else if (b == ';') {
            count = count == 0 ? 2 : count + 1;
            if (count > 2) odd = true;
        } else if (b >= 0x20 && b <= 0x3F) {
            odd = true;  // '?', '<', '=', '>', intermediates
        } else if (b >= 0x40 && b <= 0x7E) {
            break;
        } else {
            // Not part of a sequence: the sequence was cut; the byte starts the next key.
            return {key(KeyCode::Refused), i};
        }
    }
    if (i >= bytes.size()) {
        if (!final) return {key(KeyCode::Refused), 0};
        return {key(KeyCode::Refused), bytes.size()};
    }
    const char last = bytes[i];
    const std::size_t used = i + 1;
    if (odd) return {key(KeyCode::Refused), used};
    if (last == '~') return {tildeKey(params[0], hasCtrl(params[1])), used};
    const int modifier = params[1] >= 0 ? params[1] : params[0];
    return {letterKey(last, hasCtrl(modifier)), used};
}

}  // namespace

KeyDecode decodeKey(std::string_view bytes, bool final) {
    if (bytes.empty()) return {key(KeyCode::Refused), 0};
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == Esc) {
        if (bytes.size() == 1) {
            if (!final) return {key(KeyCode::Refused), 0};
            return {key(KeyCode::EraseLine), 1};
        }
        if (bytes[1] == '[') return decodeCsi(bytes, final);
        if (bytes[1] == 'O') {
            if (bytes.size() == 2) {
                if (!final) return {key(KeyCode::Refused), 0};
                return {key(KeyCode::Refused), 2};
            }
            return {letterKey(bytes[2], false), 3};
        }
        // Esc followed by any other byte is the Esc key, and the byte is the next key.
        return {key(KeyCode::EraseLine), 1};
    }
    if (first < 32 || first == 127) return {controlKey(first), 1};
    if (first < 127) return {Key{KeyCode::Character, first}, 1};
    const Utf8Step step = decodeUtf8(bytes);
    if (step.status == Utf8Step::Incomplete) {
        if (!final) return {key(KeyCode::Refused), 0};
        return {key(KeyCode::Refused), bytes.size()};
    }
    if (step.status == Utf8Step::Invalid) return {key(KeyCode::Refused), 1};
    const int byte = cp437FromCodePoint(step.codePoint);
    if (byte < 128) return {key(KeyCode::Refused), step.length};
    return {Key{KeyCode::Character, static_cast<unsigned char>(byte)}, step.length};
}

}  // namespace zelk
