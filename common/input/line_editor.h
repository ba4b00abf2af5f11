// The answer line being edited: a plain struct and one pure operation per key.
#pragma once

#include <cstddef>
#include <string>

#include "common/terminal/keys.h"

namespace zelk {

// Longest answer the editor takes.
inline constexpr std::size_t MaxAnswerLength = 255;

struct LineEdit {
    std::string text;        // code page 437 bytes
    std::size_t cursor = 0;  // 0..text.size()
    bool insert = false;     // overwrite mode first
};

// What an operation did; the caller redraws from `text` and `cursor` and beeps on Refused.
enum class EditEffect {
    None,         // nothing changed (a mode switch at most)
    Changed,      // text or cursor changed
    Refused,      // beep: the key could not be carried out, or not in full (a Tab near the
                  // longest answer keeps the spaces that fitted)
    Finished,     // Enter: the answer is complete
    Interrupted,  // Ctrl-C
};

EditEffect typeCharacter(LineEdit& line, unsigned char byte);
EditEffect backspace(LineEdit& line);
EditEffect deleteCharacter(LineEdit& line);
EditEffect moveLeft(LineEdit& line);
EditEffect moveRight(LineEdit& line);
EditEffect moveWordLeft(LineEdit& line);
EditEffect moveWordRight(LineEdit& line);
EditEffect moveHome(LineEdit& line);
EditEffect moveEnd(LineEdit& line);
EditEffect eraseLine(LineEdit& line);
EditEffect eraseToEnd(LineEdit& line);
EditEffect tab(LineEdit& line);
EditEffect toggleInsert(LineEdit& line);

// Applies one decoded key.
EditEffect applyKey(LineEdit& line, Key key);

}  // namespace zelk
