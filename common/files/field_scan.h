// The field reading of the text files on bytes, shared by the text files and the roster
// reader of this folder (not for use outside it): the readable data of a file's bytes, and the
// scanner that finds one field at a time.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace zelk {

// The readable data of a text file's bytes: everything before the first byte 26, with NUL
// bytes dropped. Points into `bytes`, or into `scratch` when NUL bytes had to be dropped.
std::string_view readableData(std::string_view bytes, std::string& scratch);
// Where a field lies in readable data: its bytes are data[from, to), less the line feeds among
// them when `lineFeeds` is set (an unquoted field drops the line feeds inside it; only such a
// field can have them set). `quote`: the field holds a double quote (only an unquoted one can:
// a quoted field ends at its next double quote).
struct FieldSpan {
    std::size_t from = 0;
    std::size_t to = 0;
    bool quoted = false;
    bool lineFeeds = false;
    bool quote = false;
};
// Finds the field that starts at `pos` of readable data and moves `pos` past it and its
// separator (a comma, or CR with the LF after it). False, with nothing consumed but spaces,
// when only spaces or nothing remain. Inline: the roster reader runs it per field.
inline bool findField(std::string_view data, std::size_t& pos, FieldSpan& span);
// The same, with the field's text in `field`.
inline bool scanField(std::string_view data, std::size_t& pos, std::string& field);

namespace field_scan {

inline void skipSpaces(std::string_view data, std::size_t& pos) {
    while (pos < data.size() && data[pos] == ' ') ++pos;
}

// After a field: a comma is consumed, or a carriage return with the line feed after it.
inline void consumeSeparator(std::string_view data, std::size_t& pos) {
    if (pos >= data.size()) return;
    if (data[pos] == ',') {
        ++pos;
    } else if (data[pos] == '\r') {
        ++pos;
        if (pos < data.size() && data[pos] == '\n') ++pos;
    }
}

}  // namespace field_scan

inline bool findField(std::string_view data, std::size_t& pos, FieldSpan& span) {
    field_scan::skipSpaces(data, pos);
    if (pos >= data.size()) return false;
    std::size_t at = pos;
    if (data[at] == '"') {
        // Quoted: every byte up to the next double quote (or the end), exactly.
        span.from = at + 1;
        for (at = span.from; at < data.size() && data[at] != '"';) ++at;
        span.to = at;
        span.quoted = true;
        span.lineFeeds = false;
        span.quote = false;
        if (at < data.size()) ++at;
        field_scan::skipSpaces(data, at);
        field_scan::consumeSeparator(data, at);
        pos = at;
        return true;
    }
    // Unquoted: up to a comma, a CR or the end; tabs and line feeds at its start are removed, a
    // line feed later is dropped, and spaces at its end are removed.
    while (at < data.size() && (data[at] == '\t' || data[at] == '\n')) ++at;
    span.from = at;
    span.quoted = false;
    bool lineFeeds = false;
    bool quote = false;
    for (; at < data.size() && data[at] != ',' && data[at] != '\r'; ++at) {
        if (data[at] == '\n') lineFeeds = true;
        if (data[at] == '"') quote = true;
    }
    std::size_t to = at;
    // The spaces at the end, with the dropped line feeds among them.
    while (to > span.from && (data[to - 1] == ' ' || data[to - 1] == '\n')) --to;
    span.to = to;
    span.lineFeeds =
        lineFeeds && std::memchr(data.data() + span.from, '\n', to - span.from) != nullptr;
    span.quote = quote && std::memchr(data.data() + span.from, '"', to - span.from) != nullptr;
    field_scan::consumeSeparator(data, at);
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
