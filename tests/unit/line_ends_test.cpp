// Line ends counted in pieces: LF, CR LF and a lone CR are one each, wherever the pieces and the
// sixteen-byte steps of the count cut the text.
#include "zelkfix/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

std::string repeated(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

TEST(LineEnds, EachKindOnceWhereverThePiecesEnd) {
    const struct {
        std::string text;
        std::uint64_t count;
        bool openLine;
    } rows[] = {
        {"", 0, false},
        {"A", 0, true},
        {"\n", 1, false},
        {"\r", 1, false},
        {"\r\n", 1, false},
        {"\n\r", 2, false},
        {"\r\r\n\n", 3, false},
        {"A\r\nB", 1, true},
        // A CR LF at every place of a sixteen-byte step, and across the steps.
        {repeated("ABCDEFGHIJKLMNO\r\n", 40), 40, false},
        {repeated("ABCDEFGHIJKLMN\r\n", 40) + "X", 40, true},
        {repeated("\r\n", 3000), 3000, false},
        // More than 255 steps' worth of each kind, more than a count per lane can hold.
        {repeated("\r", 10000), 10000, false},
        {repeated("\n", 10000), 10000, false},
        {repeated("\r\r\n", 5000), 10000, false},
        {repeated("\n\r", 5000) + "Z", 5001, true},  // LF, then CR LF 4999 times, then CR
        {std::string(5000, 'A') + "\r" + std::string(5000, 'B') + "\n", 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text.substr(0, 40)) + ", " +
                     std::to_string(row.text.size()) + " bytes");
        for (const std::size_t piece : {std::size_t{1}, std::size_t{15}, std::size_t{16},
                                        std::size_t{17}, std::size_t{4097}, row.text.size()}) {
            SCOPED_TRACE(piece);
            LineEnds ends;
            for (std::size_t at = 0; at < row.text.size(); at += std::max<std::size_t>(piece, 1))
                countLineEnds(ends, std::string_view(row.text).substr(at, piece));
            EXPECT_EQ(ends.count, row.count);
            EXPECT_EQ(ends.openLine, row.openLine);
        }
    }
}

}  // namespace
}  // namespace zelk
