// Line ends counted sixteen bytes at a time: every carriage return is one, and every line feed
// that does not follow a carriage return. For the news of `zelkfix --check`, which may be
// large (a game that ran for years without a reset): a byte at a time took four times as long
// as reading the file.
#include "zelkfix/line_ends.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace zelk {

namespace {

// Sixteen bytes; a comparison gives -1 in each lane where it holds, 0 elsewhere.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Lanes16 = signed char __attribute__((vector_size(16)));
constexpr std::size_t LaneCount = 16;
// Rounds before the counts per lane, a signed byte each, would overflow.
constexpr std::size_t RoundsPerSum = 127;

Bytes16 load(const unsigned char* at) {
    Bytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

bool endsLine(unsigned char byte, bool afterReturn) {
    return byte == '\r' || (byte == '\n' && !afterReturn);
}

}  // namespace

void countLineEnds(LineEnds& ends, std::string_view bytes) {
    if (bytes.empty()) return;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::uint64_t count = endsLine(at[0], ends.afterReturn) ? 1 : 0;
    // From the second byte on, each looked at with the byte before it.
    std::size_t i = 1;
    while (size - i >= LaneCount) {
        const std::size_t rounds = std::min((size - i) / LaneCount, RoundsPerSum);
        // The returns and the lone line feeds in lanes of their own, so that neither waits
        // for the other.
        Lanes16 returns{};
        Lanes16 feeds{};
        for (std::size_t round = 0; round < rounds; ++round, i += LaneCount) {
            const Bytes16 here = load(at + i);
            const Bytes16 before = load(at + i - 1);
            returns -= here == '\r';
            feeds -= (here == '\n') & ~(before == '\r');
        }
        for (std::size_t lane = 0; lane < LaneCount; ++lane)
            count += static_cast<std::uint64_t>(returns[lane] + feeds[lane]);
    }
    for (; i < size; ++i) count += endsLine(at[i], at[i - 1] == '\r') ? 1 : 0;
    ends.count += count;
    const unsigned char last = at[size - 1];
    ends.afterReturn = last == '\r';
    ends.openLine = last != '\r' && last != '\n';
}

}  // namespace zelk
