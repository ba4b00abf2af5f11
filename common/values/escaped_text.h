// Text from outside (an argument, a value, a line of a file) as it may be shown in a message on
// a terminal: nothing in it can act as a control.
#pragma once

#include <string>
#include <string_view>

namespace zelk {

// Printable ASCII as it is, a backslash doubled, every other byte as \xHH. E.g. "a\x1b[2J"
// gives "a\\x1b[2J", "é" in UTF-8 "\\xc3\\xa9".
std::string escapedText(std::string_view text);

}  // namespace zelk
