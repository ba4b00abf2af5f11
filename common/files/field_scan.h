// The field reading of the text files on bytes, shared by the text files and the roster
// reader of this folder (not for use outside it): the readable data of a file's bytes, and a
// fast scanner that finds one field at a time, eight bytes at a time where it can.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zelk {

// The readable data of a text file's bytes: everything before the first byte 26, with NUL
// bytes dropped. Points into `bytes`, or into `scratch` when NUL bytes had to be dropped.
std::string_view readableData(std::string_view bytes, std::string& scratch);
// Where a field lies in readable data: its bytes are data[from, to), less the line feeds among
// them when `lineFeeds` is set (an unquoted field drops the line feeds inside it; only such a
// field can have them set).
struct FieldSpan {
    std::size_t from = 0;
    std::size_t to = 0;
    bool quoted = false;
    bool lineFeeds = false;
};
// Finds the field that starts at `pos` of readable data and moves `pos` past it and its
// separator (a comma, or CR with the LF after it). False, with nothing consumed but spaces,
// when only spaces or nothing remain. Inline: the roster reader runs it per field.
inline bool findField(std::string_view data, std::size_t& pos, FieldSpan& span);
// The same, with the field's text in `field`.
inline bool scanField(std::string_view data, std::size_t& pos, std::string& field);

namespace field_scan {

inline void skipSpaces(const char* bytes, std::size_t size, std::size_t& pos) {
    while (pos < size && bytes[pos] == ' ') ++pos;
}

// After a field: a comma is consumed, or a carriage return with the line feed after it.
inline void consumeSeparator(const char* bytes, std::size_t size, std::size_t& pos) {
    if (pos >= size) return;
    if (bytes[pos] == ',') {
        ++pos;
    } else if (bytes[pos] == '\r') {
        ++pos;
        if (pos < size && bytes[pos] == '\n') ++pos;
    }
}

// A byte that an unquoted field stops at: a comma, a CR, or a line feed (which is dropped and
// the field goes on).
inline bool stopsUnquoted(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

// The searches below look at eight bytes at a time where eight remain: in a word, the bytes
// equal to `c` are the zero bytes of word ^ (c in every byte), and (x - ones) & ~x & highs has
// the high bit of the lowest zero byte of x set (and possibly of bytes above it, never below).
inline constexpr std::uint64_t LowBits = 0x0101010101010101;
inline constexpr std::uint64_t HighBits = 0x8080808080808080;

inline std::uint64_t wordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline std::uint64_t zeroBytes(std::uint64_t x) {
    return (x - LowBits) & ~x & HighBits;
}

// The first byte from `at` on that is `c`, or `size`.
inline std::size_t findByte(const char* bytes, std::size_t at, std::size_t size, char c) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = LowBits * static_cast<unsigned char>(c);
        for (; at + 8 <= size; at += 8) {
            if (const std::uint64_t found = zeroBytes(wordAt(bytes + at) ^ pattern))
                return at + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (at < size && bytes[at] != c) ++at;
    return at;
}

// The first byte from `at` on that stops an unquoted field, or `size`.
inline std::size_t findUnquotedStop(const char* bytes, std::size_t at, std::size_t size) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t word = wordAt(bytes + at);
            const std::uint64_t found = zeroBytes(word ^ (LowBits * ',')) |
                                        zeroBytes(word ^ (LowBits * '\r')) |
                                        zeroBytes(word ^ (LowBits * '\n'));
            if (found) return at + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (at < size && !stopsUnquoted(bytes[at])) ++at;
    return at;
}

}  // namespace field_scan

inline bool findField(std::string_view data, std::size_t& pos, FieldSpan& span) {
    const std::size_t size = data.size();
    const char* bytes = data.data();
    field_scan::skipSpaces(bytes, size, pos);
    if (pos >= size) return false;
    std::size_t at = pos;
    if (bytes[at] == '"') {
        // Quoted: every byte up to the next double quote (or the end), exactly.
        span.from = at + 1;
        at = field_scan::findByte(bytes, span.from, size, '"');
        span.to = at;
        span.quoted = true;
        span.lineFeeds = false;
        if (at < size) ++at;
        field_scan::skipSpaces(bytes, size, at);
        field_scan::consumeSeparator(bytes, size, at);
        pos = at;
        return true;
    }
    // Unquoted: up to a comma, a CR or the end; tabs and line feeds at its start are removed, a
    // line feed later is dropped, and spaces at its end are removed.
    while (at < size && (bytes[at] == '\t' || bytes[at] == '\n')) ++at;
    span.from = at;
    span.quoted = false;
    bool lineFeeds = false;
    for (;;) {
        at = field_scan::findUnquotedStop(bytes, at, size);
        if (at < size && bytes[at] == '\n') {
            lineFeeds = true;
            ++at;
            continue;
        }
        break;
    }
    std::size_t to = at;
    // The spaces at the end, with the dropped line feeds among them.
    while (to > span.from && (bytes[to - 1] == ' ' || bytes[to - 1] == '\n')) --to;
    span.to = to;
    span.lineFeeds = lineFeeds && std::memchr(bytes + span.from, '\n', to - span.from) != nullptr;
    field_scan::consumeSeparator(bytes, size, at);
    pos = at;
    return true;
}

inline bool scanField(std::string_view data, std::size_t& pos, std::string& field) {
    FieldSpan span;
    if (!findField(data, pos, span)) return false;
    const std::string_view bytes = data.substr(span.from, span.to - span.from);
    if (!span.lineFeeds) {
        field.assign(bytes);
        return true;
    }
    field.clear();
    for (const char c : bytes)
        if (c != '\n') field.push_back(c);
    return true;
}

}  // namespace zelk
