// The line ends counted sixteen bytes at a time, beside the count a byte at a time, on the same
// bytes cut into the same pieces: after every piece both have the same count, the same open
// line and the same carriage return pending. The first two bytes set the length of the pieces
// (1 to 65,536 bytes); the rest is the text.
#include "zelkfix/line_ends.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A byte at a time: a carriage return ends a line, alone or with the line feed after it.
void countPlainly(zelk::LineEnds& ends, std::string_view bytes) {
    for (const char c : bytes) {
        const bool secondHalf = ends.afterReturn && c == '\n';
        ends.afterReturn = c == '\r';
        if (secondHalf) continue;
        if (c == '\r' || c == '\n') {
            ++ends.count;
            ends.openLine = false;
        } else {
            ends.openLine = true;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = (std::size_t{data[0]} | std::size_t{data[1]} << 8) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    zelk::LineEnds fast;
    zelk::LineEnds plain;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        countLineEnds(fast, text.substr(at, piece));
        countPlainly(plain, text.substr(at, piece));
        check(fast.count == plain.count);
        check(fast.openLine == plain.openLine);
        check(fast.afterReturn == plain.afterReturn);
    }
    return 0;
}
