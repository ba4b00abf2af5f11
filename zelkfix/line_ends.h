// The line ends of a text file's bytes, counted as the game's readers end lines: a line feed,
// a carriage return and the line feed after it, or a carriage return alone, each one line end.
// Fed in pieces of any size; a carriage return at the end of one piece and a line feed at the
// start of the next are one line end. Pure.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk {

struct LineEnds {
    std::uint64_t count = 0;
    bool openLine = false;     // bytes follow the last line end
    bool afterReturn = false;  // the last byte was a carriage return
};

// Adds the line ends among `bytes`, which follow those counted so far. Sixteen bytes at a time
// (no byte is looked at alone but at the ends of the piece).
void countLineEnds(LineEnds& ends, std::string_view bytes);

}  // namespace zelk
