// Line ends counted sixteen bytes at a time: each at a line feed or at the byte after a carriage
// return, so that a CR LF is one. For the news of `zelkfix --check`, which may be large (a game
// that ran for years without a reset): a byte at a time, the count took 14 times as long as
// reading the file.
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

}  // namespace

void countLineEnds(LineEnds& ends, std::string_view bytes) {
    if (bytes.empty()) return;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Each line end is counted at one byte: a line feed, or the byte after a carriage return
    // (so a CR LF once, at its line feed). The first byte follows the last one fed before.
    std::uint64_t count = ends.afterReturn || at[0] == '\n' ? 1 : 0;
    std::size_t i = 1;
    while (size - i >= LaneCount) {
        const std::size_t rounds = std::min((size - i) / LaneCount, RoundsPerSum);
        Lanes16 lanes{};
        for (std::size_t round = 0; round < rounds; ++round, i += LaneCount)
            lanes -= (load(at + i - 1) == '\r') | (load(at + i) == '\n');
        for (std::size_t lane = 0; lane < LaneCount; ++lane)
            count += static_cast<std::uint64_t>(lanes[lane]);
    }
    for (; i < size; ++i) count += at[i - 1] == '\r' || at[i] == '\n' ? 1 : 0;
    // A return that ends the bytes ends its line now: it is counted here, and the byte after
    // it, in the next bytes fed, is not counted for it again.
    const unsigned char last = at[size - 1];
    count += last == '\r' ? 1 : 0;
    count -= ends.afterReturn ? 1 : 0;
    ends.count += count;
    ends.afterReturn = last == '\r';
    ends.openLine = last != '\r' && last != '\n';
}

}  // namespace zelk
