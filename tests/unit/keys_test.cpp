#include "common/terminal/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace zelk {
namespace {

// ESC [ then zeros (a parameter's leading zeros) then `tail`: `length` bytes in all.
std::string paddedCsi(std::size_t length, const std::string& tail) {
    return "\x1b[" + std::string(length - 2 - tail.size(), '0') + tail;
}

struct KeyRow {
    std::string bytes;
    KeyCode code;
    unsigned char byte;  // for characters
};

TEST(DecodeKey, EveryAcceptedSequence) {
    const KeyRow rows[] = {
        {"a", KeyCode::Character, 'a'},
        {" ", KeyCode::Character, ' '},
        {"~", KeyCode::Character, '~'},
        {"\xc3\xa9", KeyCode::Character, 130},      // é
        {"\xe2\x96\x88", KeyCode::Character, 219},  // █
        {"\xc2\xa0", KeyCode::Character, 255},      // no-break space
        {"\xe2\x82\xac", KeyCode::Refused, 0},      // € has no code page 437 byte
        {"\xe2\x98\xba", KeyCode::Refused, 0},      // ☺ is byte 1, not a character key
        {"\xff", KeyCode::Refused, 0},              // not UTF-8
        {"\r", KeyCode::Enter, 0},
        {"\x7f", KeyCode::Backspace, 0},
        {"\b", KeyCode::Backspace, 0},
        {"\t", KeyCode::Tab, 0},
        {"\x03", KeyCode::Interrupt, 0},
        {"\n", KeyCode::Ignored, 0},
        {"\x02", KeyCode::WordLeft, 0},
        {"\x06", KeyCode::WordRight, 0},
        {"\x0b", KeyCode::Home, 0},
        {"\x0e", KeyCode::End, 0},
        {"\x15", KeyCode::EraseLine, 0},
        {"\x05", KeyCode::EraseToEnd, 0},
        {"\x12", KeyCode::InsertToggle, 0},
        {"\x1d", KeyCode::Left, 0},
        {"\x1c", KeyCode::Right, 0},
        {"\x07", KeyCode::Refused, 0},
        {"\x0c", KeyCode::Refused, 0},
        {"\x01", KeyCode::Refused, 0},
        {"\x04", KeyCode::Refused, 0},
        {"\x0f", KeyCode::Refused, 0},
        {"\x10", KeyCode::Refused, 0},
        {"\x11", KeyCode::Refused, 0},  // Ctrl-Q
        {"\x13", KeyCode::Refused, 0},  // Ctrl-S
        {"\x14", KeyCode::Refused, 0},
        {"\x16", KeyCode::Refused, 0},
        {"\x1a", KeyCode::Refused, 0},  // Ctrl-Z
        {std::string(1, '\0'), KeyCode::Refused, 0},
        {"\x1b[D", KeyCode::Left, 0},
        {"\x1b[C", KeyCode::Right, 0},
        {"\x1bOD", KeyCode::Left, 0},
        {"\x1bOC", KeyCode::Right, 0},
        {"\x1b[H", KeyCode::Home, 0},
        {"\x1b[1~", KeyCode::Home, 0},
        {"\x1b[7~", KeyCode::Home, 0},
        {"\x1bOH", KeyCode::Home, 0},
        {"\x1b[F", KeyCode::End, 0},
        {"\x1b[4~", KeyCode::End, 0},
        {"\x1b[8~", KeyCode::End, 0},
        {"\x1bOF", KeyCode::End, 0},
        {"\x1b[2~", KeyCode::InsertToggle, 0},
        {"\x1b[3~", KeyCode::Delete, 0},
        {"\x1b[1;5D", KeyCode::WordLeft, 0},
        {"\x1b[1;5C", KeyCode::WordRight, 0},
        {"\x1b[5D", KeyCode::WordLeft, 0},
        {"\x1b[1;2D", KeyCode::Left, 0},  // Shift-Left moves as Left
        {"\x1b[1;5F", KeyCode::EraseToEnd, 0},
        {"\x1b[4;5~", KeyCode::EraseToEnd, 0},
        {"\x1b[1;5H", KeyCode::Refused, 0},  // Ctrl-Home
        {"\x1b[6;5~", KeyCode::Refused, 0},  // Ctrl-PgDn
        {"\x1b[A", KeyCode::Refused, 0},
        {"\x1b[B", KeyCode::Refused, 0},
        {"\x1bOA", KeyCode::Refused, 0},
        {"\x1b[15~", KeyCode::Refused, 0},  // F5
        {"\x1b[?1;2c", KeyCode::Refused, 0},
        {"\x1bOP", KeyCode::Refused, 0},                // F1
        {"\x1bOM", KeyCode::Enter, 0},                  // keypad Enter
        {paddedCsi(32, "1;5D"), KeyCode::WordLeft, 0},  // as long as a key may be
        {paddedCsi(33, "1;5D"), KeyCode::Refused, 0},   // longer than any key
        {paddedCsi(33, "D"), KeyCode::Refused, 0},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        const KeyDecode d = decodeKey(row.bytes, false);
        EXPECT_EQ(d.used, row.bytes.size());
        EXPECT_EQ(d.key.code, row.code);
        if (row.code == KeyCode::Character) {
            EXPECT_EQ(d.key.byte, row.byte);
        }
    }
}

struct SplitRow {
    std::string bytes;
    bool final;
    std::size_t used;  // 0: wait for more
    KeyCode code;
};

TEST(DecodeKey, SplitInputAndTimeout) {
    const SplitRow rows[] = {
        {"\x1b", false, 0, KeyCode::Refused},
        {"\x1b", true, 1, KeyCode::EraseLine},  // a lone Esc once nothing follows
        {"\x1b[", false, 0, KeyCode::Refused},
        {"\x1b[1;", false, 0, KeyCode::Refused},
        {"\x1b[1;", true, 4, KeyCode::Refused},
        {"\x1bO", false, 0, KeyCode::Refused},
        {"\x1bO", true, 2, KeyCode::Refused},
        {"\xc3", false, 0, KeyCode::Refused},
        {"\xc3", true, 1, KeyCode::Refused},
        {"\xe2\x96", false, 0, KeyCode::Refused},
        {"\x1b"
         "a",
         false, 1, KeyCode::EraseLine},  // Esc, then "a" is its own key
        {"\x1b\x1b[D", false, 1, KeyCode::EraseLine},
        {"\x1b[Dx", false, 3, KeyCode::Left},  // the rest stays for the next key
        {"ab", false, 1, KeyCode::Character},
        {"\x1b[1\r", false, 3, KeyCode::Refused},   // a cut sequence; Enter still counts
        {"\x1bO\x03", false, 2, KeyCode::Refused},  // Ctrl-C too
        // Longer than any key: taken up to its final byte or the timeout, never typed.
        {paddedCsi(33, "1;"), false, 0, KeyCode::Refused},
        {paddedCsi(33, "1;"), true, 33, KeyCode::Refused},
        {paddedCsi(40, "1;1;1;") + "Cab", false, 41, KeyCode::Refused},
        {paddedCsi(40, "1;1;1;") + "\rab", false, 40, KeyCode::Refused},
    };
    for (const SplitRow& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes) + (row.final ? " final" : ""));
        const KeyDecode d = decodeKey(row.bytes, row.final);
        EXPECT_EQ(d.used, row.used);
        if (row.used > 0) {
            EXPECT_EQ(d.key.code, row.code);
        }
    }
}

// Decodes the whole input as the terminal layer does: byte by byte through one reader, the
// bytes that begin the next key given back, the last key ended by the timeout.
struct Decoded {
    std::vector<KeyCode> keys;
    std::size_t examined = 0;
};

Decoded decodeAll(std::string_view input) {
    Decoded out;
    KeyReader reader;
    std::string givenBack;
    auto take = [&](KeyStep step) {
        if (!step.done) return;
        out.keys.push_back(step.key.code);
        givenBack.insert(0, step.rest);
    };
    while (!input.empty() || !givenBack.empty()) {
        unsigned char byte = 0;
        if (!givenBack.empty()) {
            byte = static_cast<unsigned char>(givenBack[0]);
            givenBack.erase(0, 1);
        } else {
            byte = static_cast<unsigned char>(input[0]);
            input.remove_prefix(1);
        }
        take(feedKey(reader, byte));
    }
    if (reader.stage != KeyReader::Stage::Start) take(endKey(reader));
    out.examined = reader.examined;
    return out;
}

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += piece;
    return s;
}

// The decoder's work is linear in its input: however the bytes are cut into keys and however
// long a sequence runs, it makes at most six looks per byte in all (once as each byte comes,
// the bytes of a UTF-8 character again as each later byte of it comes, and once more the
// bytes of an invalid character, fed again as the next keys).
TEST(KeyReader, WorkPerByteIsBoundedAndALongSequenceIsOneRefusal) {
    // The reader owns no memory that could grow with a sequence, so it keeps nothing to go
    // over again.
    static_assert(std::is_trivially_copyable_v<KeyReader>);
    constexpr std::size_t Size = std::size_t{200} * 1024;
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    const struct {
        const char* name;
        std::string input;
        std::vector<KeyCode> first;  // the first keys decoded
        std::size_t keys;            // keys in all
    } rows[] = {
        {"a pasted sequence ended by its final byte",
         "\x1b[" + repeated("1;", Size) + "Dx",
         {KeyCode::Refused, KeyCode::Character},
         2},
        {"a pasted sequence ended by the timeout",
         "\x1b[" + repeated("1;", Size),
         {KeyCode::Refused},
         1},
        {"a pasted sequence cut by Enter",
         "\x1b[" + repeated("1;", Size) + "\r",
         {KeyCode::Refused, KeyCode::Enter},
         2},
        {"keys", repeated("\x1b[1;5D", Size), {KeyCode::WordLeft, KeyCode::WordLeft}, Size / 6 + 1},
        {"cut UTF-8 characters",
         repeated("\xf0\x9f\x98"
                  "a",
                  Size),
         {KeyCode::Refused, KeyCode::Refused, KeyCode::Refused, KeyCode::Character},
         Size},
        // The most work per byte: each character is found invalid only at its fourth byte,
        // which then begins the next one, and its second and third bytes are fed again.
        {"four-byte characters cut by the next one",
         repeated("\xf4\x80\x80", Size),
         {KeyCode::Refused, KeyCode::Refused, KeyCode::Refused, KeyCode::Refused},
         0},
        {"every byte", repeated(allBytes, Size), {KeyCode::Refused, KeyCode::Refused}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded d = decodeAll(row.input);
        EXPECT_LE(d.examined, 6 * row.input.size());
        ASSERT_GE(d.keys.size(), row.first.size());
        EXPECT_TRUE(std::equal(row.first.begin(), row.first.end(), d.keys.begin()));
        if (row.keys > 0) {
            EXPECT_EQ(d.keys.size(), row.keys);
        }
    }
}

}  // namespace
}  // namespace zelk
