// The roster file: eleven text fields per player, read field by field across lines, written
// back one player per line with every field quoted.
#include "common/files/roster.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/files/field_scan.h"
#include "common/files/text_file.h"
#include "common/program_end/program_end.h"

namespace zelk {

// Where the entries lie in the roster's text. That text is the beginning of the file's bytes
// themselves, or, when NUL bytes had to be dropped or an unquoted field has a line feed inside
// it (which the field drops), a copy in `cleaned` without them, from which every field reads
// the same.
// An entry in the plain form (each field either in double quotes or bare, with nothing
// around it, and one comma after each but the last; the form the game and this system
// write) also has the shape of its fields, so that they are found without reading again:
// per field its length, below 127, with 128 added when it is quoted. Any other entry has
// NotPlain as its first shape byte and is read again from its start.
struct RosterIndex {
    std::string cleaned;
    bool textCleaned = false;
    std::size_t textSize = 0;
    std::vector<std::uint32_t> starts;  // entry k (from 1) begins at starts[k - 1] of the text
    std::vector<std::uint8_t> shapes;   // 11 per entry, entry k's from 11 * (k - 1)
    std::vector<std::size_t> quoted;    // the entries (from 1) with a double quote in a field
};

namespace {

// Failure places of the roster file (segment 2100; reading and replacing it fail at the safe
// writer's places).
constexpr FailurePlace EndInsideEntry{0x2100, 0x0010};  // the file ends between two fields

constexpr std::size_t FieldsPerEntry = 11;
// What a written line adds to its fields: two quotes each, the commas between, CR LF.
constexpr std::size_t QuotingPerEntry = 2 * FieldsPerEntry + (FieldsPerEntry - 1) + 2;

// The shape byte of a field (see RosterIndex).
constexpr std::uint8_t NotPlain = 0xFF;
constexpr std::uint8_t QuotedShape = 0x80;
constexpr std::uint8_t LengthBits = 0x7F;
constexpr std::size_t LongestPlainField = 126;
// The fewest bytes an entry takes: ten commas and one byte of its last field.
constexpr std::size_t ShortestEntry = FieldsPerEntry;

using Shape = std::array<std::uint8_t, FieldsPerEntry>;

// The field of an entry with the given index (0 to 10), in file order.
std::string_view& fieldAt(PlayerEntry& entry, std::size_t index) {
    if (index == 0) return entry.playerName;
    if (index == 1) return entry.lastPlayed;
    if (index == FieldsPerEntry - 1) return entry.realName;
    return entry.carried[index - 2];
}

std::array<std::string_view, FieldsPerEntry> fieldsOf(const PlayerEntry& entry) {
    std::array<std::string_view, FieldsPerEntry> fields;
    fields[0] = entry.playerName;
    fields[1] = entry.lastPlayed;
    for (std::size_t i = 0; i < entry.carried.size(); ++i) fields[2 + i] = entry.carried[i];
    fields[10] = entry.realName;
    return fields;
}

const std::uint8_t* shapeOf(const RosterIndex& index, std::size_t k) {
    return index.shapes.data() + FieldsPerEntry * (k - 1);
}

// The sums over a plain entry's shape, eight of its bytes at a time: the lengths of its
// fields, and how many of them are quoted.
struct ShapeTotals {
    std::size_t lengths = 0;
    std::size_t quoted = 0;
};

ShapeTotals totalsOf(const std::uint8_t* shape) {
    constexpr std::uint64_t Lengths = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t Quotes = 0x8080808080808080;
    constexpr std::uint64_t EvenBytes = 0x00FF00FF00FF00FF;
    std::uint64_t first;
    std::memcpy(&first, shape, sizeof first);
    const std::uint64_t lengths = first & Lengths;
    // Pairs of bytes into 16-bit lanes (at most 252 each), then the lanes summed.
    const std::uint64_t pairs = (lengths & EvenBytes) + ((lengths >> 8) & EvenBytes);
    ShapeTotals totals;
    totals.lengths = static_cast<std::size_t>((pairs * 0x0001000100010001) >> 48);
    // The quote bits moved to the bottom of their bytes, then the bytes summed.
    totals.quoted = static_cast<std::size_t>((((first & Quotes) >> 7) * 0x0101010101010101) >> 56);
    for (std::size_t i = 8; i < FieldsPerEntry; ++i) {
        totals.lengths += shape[i] & LengthBits;
        totals.quoted += (shape[i] & QuotedShape) != 0 ? 1 : 0;
    }
    return totals;
}

// Copies a run of bytes to `out` and returns its end: a short one (a field) without a call.
inline char* copyRun(char* out, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(out, from, n);
    } else if (n >= 16) {
        std::memcpy(out, from, 16);
        std::memcpy(out + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = from[i];
    }
    return out + n;
}

// ---- finding the entries ----

// What the search found of one entry.
struct EntrySearch {
    Shape shape{};
    bool quote = false;  // a field holds a double quote
    bool plain = true;
};

// The separator after a field of the plain form at `at`: its length, a comma after any field
// but the last, CR LF after the last; 0 for anything else.
std::size_t plainSeparator(const char* bytes, std::size_t size, std::size_t at, bool last) {
    if (!last) return at < size && bytes[at] == ',' ? 1 : 0;
    return at + 1 < size && bytes[at] == '\r' && bytes[at + 1] == '\n' ? 2 : 0;
}

// A field of the plain form with its separator after it (plainSeparator), as the field
// reading would find it, found without that reading: its shape, and `pos` past the separator.
// False, with nothing consumed, for any other field.
bool plainField(std::string_view text, std::size_t& pos, bool last, std::uint8_t& shape,
                bool& quote) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    if (pos >= size) return false;
    const char first = bytes[pos];
    if (first == '"') {
        const std::size_t close = field_scan::findByte(bytes, pos + 1, size, '"');
        const std::size_t length = close - pos - 1;
        const std::size_t separator = plainSeparator(bytes, size, close + 1, last);
        if (separator == 0 || length > LongestPlainField) return false;
        shape = static_cast<std::uint8_t>(length | QuotedShape);
        pos = close + 1 + separator;
        return true;
    }
    if (first == ' ' || first == '\t' || field_scan::stopsUnquoted(first)) return false;
    const std::size_t stop = field_scan::findUnquotedStop(bytes, pos, size);
    const std::size_t length = stop - pos;
    const std::size_t separator = plainSeparator(bytes, size, stop, last);
    if (separator == 0 || bytes[stop - 1] == ' ' || length > LongestPlainField) return false;
    shape = static_cast<std::uint8_t>(length);
    if (field_scan::findByte(bytes, pos, stop, '"') < stop) quote = true;
    pos = stop + separator;
    return true;
}

// ---- a whole entry of the plain form at once ----
//
// The entries the game and this system write (every field in double quotes or bare, one comma
// after each but the last, CR LF after the last) are found from bit masks of their quotes and
// of the bytes that stop a bare field (comma, CR, LF) in the 128 bytes from the entry's start,
// made sixteen bytes at a time where the processor has SSE2 (every x86-64 has): the walk from
// field to field is then a few bit operations each. Anything else, and an entry longer than
// 128 bytes, is left to the field by field search below, which finds the same.

#if defined(__SSE2__)

// The masks of the 128 bytes from an entry's start (fewer at the end of the text): bit b of
// word w stands for byte 64 w + b.
struct LineMasks {
    std::size_t size = 0;  // the bytes looked at
    std::uint64_t quote[2] = {};
    std::uint64_t stop[2] = {};
};

// The masks of sixteen bytes: their quotes, and the bytes that stop a bare field.
inline void chunkMasks(const char* at, std::uint64_t& quote, std::uint64_t& stop) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    quote =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))));
    stop = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')),
                                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'))),
                                       _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')))));
}

LineMasks masksOf(const char* from, std::size_t size) {
    LineMasks m;
    m.size = size;
    if (size == 128) {
        // The usual case, far from the end of the text: two words of four chunks each.
        for (std::size_t w = 0; w < 2; ++w) {
            for (std::size_t c = 0; c < 4; ++c) {
                std::uint64_t quote = 0;
                std::uint64_t stop = 0;
                chunkMasks(from + 64 * w + 16 * c, quote, stop);
                m.quote[w] |= quote << (16 * c);
                m.stop[w] |= stop << (16 * c);
            }
        }
        return m;
    }
    for (std::size_t at = 0; at < size; ++at) {
        const char c = from[at];
        if (c == '"') m.quote[at / 64] |= std::uint64_t{1} << (at % 64);
        if (field_scan::stopsUnquoted(c)) m.stop[at / 64] |= std::uint64_t{1} << (at % 64);
    }
    return m;
}

// The first byte at or after `at` whose bit is set, or `size` when there is none.
inline std::size_t nextSet(const std::uint64_t (&bits)[2], std::size_t size, std::size_t at) {
    if (at < 64) {
        if (const std::uint64_t b = bits[0] & (~std::uint64_t{0} << at); b != 0)
            return static_cast<std::size_t>(std::countr_zero(b));
        at = 64;
    }
    if (at < 128) {
        if (const std::uint64_t b = bits[1] & (~std::uint64_t{0} << (at - 64)); b != 0)
            return 64 + static_cast<std::size_t>(std::countr_zero(b));
    }
    return size;
}

// The field at `p` of the masked bytes, of the plain form: its end (the byte after it, after
// the closing quote of a quoted one) and its length; `quoteInside` set when a bare field holds a
// double quote. False for any other field.
inline bool maskedField(const LineMasks& m, const char* from, std::size_t p, std::size_t& end,
                        std::size_t& length, bool& quoteInside) {
    const char first = from[p];
    if (first == '"') {
        const std::size_t close = nextSet(m.quote, m.size, p + 1);
        if (close >= m.size) return false;
        length = close - p - 1;
        end = close + 1;
    } else {
        if (first == ' ' || first == '\t' || field_scan::stopsUnquoted(first)) return false;
        end = nextSet(m.stop, m.size, p);
        if (end >= m.size || from[end - 1] == ' ') return false;
        length = end - p;
        if (nextSet(m.quote, m.size, p) < end) quoteInside = true;
    }
    return length <= LongestPlainField;
}

// A whole entry of the plain form at `pos`: true with its shape, `quote` set when a bare field
// holds a double quote, and `pos` past its CR LF; false, with nothing consumed, otherwise.
bool plainEntry(std::string_view text, std::size_t& pos, Shape& shape, bool& quote) {
    const char* from = text.data() + pos;
    const LineMasks m = masksOf(from, std::min<std::size_t>(text.size() - pos, 128));
    std::size_t p = 0;
    bool quoteInside = false;
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        std::size_t end = 0;
        std::size_t length = 0;
        if (p >= m.size || !maskedField(m, from, p, end, length, quoteInside)) return false;
        shape[i] = static_cast<std::uint8_t>(length | (from[p] == '"' ? QuotedShape : 0));
        const std::size_t separator = plainSeparator(from, m.size, end, i + 1 == FieldsPerEntry);
        if (separator == 0) return false;
        p = end + separator;
    }
    if (quoteInside) quote = true;
    pos += p;
    return true;
}

#else

bool plainEntry(std::string_view, std::size_t&, Shape&, bool&) {
    return false;
}

#endif

enum class FieldFound { Yes, End, LineFeedInside };

// Field `i` of the entry by the general field reading, its shape into `search`. End: nothing
// left but spaces (the end is tested only before an entry, never between its fields).
FieldFound anyField(std::string_view text, std::size_t& pos, std::size_t i, EntrySearch& search) {
    const std::size_t fieldStart = pos;
    FieldSpan span;
    if ((i > 0 && pos >= text.size()) || !findField(text, pos, span)) return FieldFound::End;
    if (span.lineFeeds) return FieldFound::LineFeedInside;
    const std::size_t quotes = span.quoted ? 1 : 0;
    const std::size_t length = span.to - span.from;
    // Plain: nothing before the field, and (but for the last) one comma after it.
    search.plain =
        search.plain && span.from == fieldStart + quotes && length <= LongestPlainField &&
        (i == FieldsPerEntry - 1 || (pos == span.to + quotes + 1 && text[pos - 1] == ','));
    search.shape[i] = static_cast<std::uint8_t>(length | (span.quoted ? QuotedShape : 0));
    // A quoted field ends at its next double quote: only an unquoted one can hold one.
    if (!span.quoted && field_scan::findByte(text.data(), span.from, span.to, '"') < span.to)
        search.quote = true;
    return FieldFound::Yes;
}

// The entry that starts at `pos`: Yes with `pos` past it, End with `fields` the fields read of
// an entry the text ends inside, or LineFeedInside.
FieldFound findEntry(std::string_view text, std::size_t& pos, EntrySearch& search,
                     std::size_t& fields) {
    if (plainEntry(text, pos, search.shape, search.quote)) return FieldFound::Yes;
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        // First the fields of the plain form, as the game and this system write them.
        if (plainField(text, pos, i + 1 == FieldsPerEntry, search.shape[i], search.quote)) continue;
        const FieldFound found = anyField(text, pos, i, search);
        if (found != FieldFound::Yes) {
            fields = i;
            return found;
        }
    }
    if (!search.plain) search.shape[0] = NotPlain;
    return FieldFound::Yes;
}

// Finds the entries of `text` into `parse`; false, with the search abandoned, at the first
// field that has a line feed inside it.
bool findEntries(std::string_view text, RosterParse& parse) {
    static_assert(WholeFileLimit <= UINT32_MAX, "entry starts are 32-bit offsets");
    RosterIndex& index = *parse.roster.index;
    // Room for as many entries as the text could hold, so that the tables are never moved
    // (the room not used is never touched).
    index.starts.reserve(text.size() / ShortestEntry + 1);
    index.shapes.reserve(FieldsPerEntry * (text.size() / ShortestEntry + 1));
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        EntrySearch search;
        std::size_t fields = 0;
        const FieldFound found = findEntry(text, pos, search, fields);
        if (found == FieldFound::LineFeedInside) return false;
        if (found == FieldFound::End) {
            parse.complete = false;
            parse.fieldsOfLast = fields;
            return true;
        }
        index.starts.push_back(static_cast<std::uint32_t>(start));
        index.shapes.insert(index.shapes.end(), search.shape.begin(), search.shape.end());
        if (search.quote) index.quoted.push_back(index.starts.size());
    }
    return true;
}

// The text without the line feeds inside unquoted fields, which those fields drop: every
// field reads the same from it, and each is one piece of it.
std::string withoutInnerLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    std::size_t copied = 0;
    FieldSpan span;
    while (findField(text, pos, span)) {
        if (!span.lineFeeds) continue;
        out.append(text.substr(copied, span.from - copied));
        for (const char c : text.substr(span.from, span.to - span.from))
            if (c != '\n') out.push_back(c);
        copied = span.to;
    }
    out.append(text.substr(copied));
    return out;
}

RosterParse parseSnapshot(FileSnapshot file) {
    RosterParse parse;
    Roster& roster = parse.roster;
    RosterIndex& index = *roster.index;
    roster.file = std::move(file);
    std::string scratch;
    std::string_view text = readableData(roster.file.bytes.view(), scratch);
    if (text.data() != roster.file.bytes.data()) {
        index.cleaned = std::move(scratch);
        index.textCleaned = true;
        text = index.cleaned;
    }
    index.textSize = text.size();
    if (findEntries(text, parse)) return parse;
    // Rare: a field with a line feed inside it. The search starts again on a cleaned copy.
    index.cleaned = withoutInnerLineFeeds(text);
    index.textCleaned = true;
    index.textSize = index.cleaned.size();
    index.starts.clear();
    index.shapes.clear();
    index.quoted.clear();
    findEntries(index.cleaned, parse);
    return parse;
}

FileSnapshot readRosterFile() {
    FileSnapshot file;
    if (FileFailure f = readWholeFile(RosterFileName, file); f.error != 0) fail(f.error, f.place);
    return file;
}

// The shape of entry k as the rewrite writes it: every field quoted.
Shape writtenShape(const Roster& roster, std::size_t k, std::size_t& lineLength) {
    std::array<std::size_t, FieldsPerEntry> lengths;
    const std::uint8_t* shape = shapeOf(*roster.index, k);
    if (shape[0] != NotPlain) {
        // The plain form keeps its lengths: only the quotes are new.
        Shape written;
        for (std::size_t i = 0; i < FieldsPerEntry; ++i)
            written[i] = static_cast<std::uint8_t>(shape[i] | QuotedShape);
        lineLength = QuotingPerEntry + totalsOf(shape).lengths;
        return written;
    }
    {
        const std::array<std::string_view, FieldsPerEntry> fields = fieldsOf(entryAt(roster, k));
        for (std::size_t i = 0; i < FieldsPerEntry; ++i) lengths[i] = fields[i].size();
    }
    Shape written;
    bool plain = true;
    lineLength = QuotingPerEntry;
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        lineLength += lengths[i];
        plain = plain && lengths[i] <= LongestPlainField;
        written[i] = static_cast<std::uint8_t>((lengths[i] & LengthBits) | QuotedShape);
    }
    if (!plain) written[0] = NotPlain;
    return written;
}

}  // namespace

Roster::Roster() : index(std::make_unique<RosterIndex>()) {}
Roster::~Roster() = default;
Roster::Roster(Roster&& other) noexcept = default;
Roster& Roster::operator=(Roster&& other) noexcept = default;

std::size_t Roster::count() const {
    return index ? index->starts.size() : 0;
}

std::string_view rosterText(const Roster& roster) {
    const RosterIndex& index = *roster.index;
    return (index.textCleaned ? std::string_view(index.cleaned) : roster.file.bytes.view())
        .substr(0, index.textSize);
}

PlayerEntry entryAt(const Roster& roster, std::size_t k) {
    const std::string_view text = rosterText(roster);
    std::size_t pos = roster.index->starts[k - 1];
    const std::uint8_t* shape = shapeOf(*roster.index, k);
    PlayerEntry entry;
    if (shape[0] != NotPlain) {
        for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
            const std::size_t quotes = (shape[i] & QuotedShape) != 0 ? 1 : 0;
            const std::size_t length = shape[i] & LengthBits;
            fieldAt(entry, i) = text.substr(pos + quotes, length);
            pos += quotes + length + quotes + 1;
        }
        return entry;
    }
    FieldSpan span;
    // A whole entry: each of its fields is there, in one piece of the text.
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        findField(text, pos, span);
        fieldAt(entry, i) = text.substr(span.from, span.to - span.from);
    }
    return entry;
}

std::string_view playerNameAt(const Roster& roster, std::size_t k) {
    const std::uint8_t first = *shapeOf(*roster.index, k);
    if (first == NotPlain) return entryAt(roster, k).playerName;
    const std::size_t quotes = (first & QuotedShape) != 0 ? 1 : 0;
    return rosterText(roster).substr(roster.index->starts[k - 1] + quotes, first & LengthBits);
}

std::span<const std::size_t> entriesWithDoubleQuote(const Roster& roster) {
    return roster.index->quoted;
}

RosterParse parseRoster(ByteBuffer bytes) {
    FileSnapshot file;
    file.bytes = std::move(bytes);
    return parseSnapshot(std::move(file));
}

RosterParse parseRoster(std::string_view bytes) {
    return parseRoster(ByteBuffer(bytes));
}

bool readRosterAndCompare(const FileSnapshot& wasRead) {
    bool holds = false;
    if (FileFailure f = fileStillHoldsOrAppended(RosterFileName, wasRead, holds); f.error != 0)
        fail(f.error, f.place);
    return holds;
}

Roster readRoster() {
    RosterParse parse = parseSnapshot(readRosterFile());
    if (!parse.complete) fail(ErrInputPastEnd, EndInsideEntry);
    return std::move(parse.roster);
}

Roster readRosterAfterRewrite(Roster roster, std::size_t deleted, ByteBuffer written) {
    // The tables become those of `written` in place: entry k moves to k - 1 after `deleted`,
    // every field quoted, each entry on a line of its own.
    RosterIndex& index = *roster.index;
    std::size_t kept = 0;
    std::size_t at = 0;
    const std::size_t count = roster.count();
    for (std::size_t k = 1; k <= count; ++k) {
        if (k == deleted) continue;
        std::size_t line = 0;
        const Shape shape = writtenShape(roster, k, line);
        index.starts[kept] = static_cast<std::uint32_t>(at);
        std::copy(shape.begin(), shape.end(),
                  index.shapes.begin() + static_cast<std::ptrdiff_t>(FieldsPerEntry * kept));
        at += line;
        ++kept;
    }
    const bool matches = at == written.size();
    index.starts.resize(kept);
    index.shapes.resize(FieldsPerEntry * kept);
    index.quoted.clear();
    index.cleaned = std::string();
    index.textCleaned = false;
    index.textSize = written.size();
    roster.file.bytes = std::move(written);
    // Read again: the file must be the one there now, holding exactly those bytes.
    struct stat now;
    if (matches && ::stat(RosterFileName, &now) == 0) {
        roster.file.device = now.st_dev;
        roster.file.inode = now.st_ino;
        bool same = false;
        // A read that fails is reported, as readRoster would report it: never tried again.
        if (const FileFailure f = fileStillHolds(RosterFileName, roster.file, same); f.error != 0)
            fail(f.error, f.place);
        if (same) return roster;
    }
    // Something else is there now (or a failure, which the read reports).
    roster = Roster{};
    return readRoster();
}

namespace RosterOutput {

RewriteOutcome openFor(RosterWriter& writer, const Roster& wasRead) {
    const RewriteOutcome opened = openForRewriting(writer.out, RosterFileName, wasRead.file);
    // The new roster is at most the old text with every field quoted, and in the form that
    // the game and the editor write about as long as the old text.
    if (opened == RewriteOutcome::Done) {
        const std::size_t textSize = wasRead.index->textSize;
        reserveOutput(writer.out, textSize + QuotingPerEntry * wasRead.count(), textSize);
    }
    return opened;
}

void writeEntry(RosterWriter& writer, const PlayerEntry& entry) {
    const std::array<std::string_view, FieldsPerEntry> fields = fieldsOf(entry);
    writeQuotedRecord(writer.out, fields);
}

void writeEntry(RosterWriter& writer, const Roster& roster, std::size_t k) {
    const std::uint8_t* shape = shapeOf(*roster.index, k);
    if (shape[0] == NotPlain) {
        writeEntry(writer, entryAt(roster, k));
        return;
    }
    // A plain entry: its quoted fields are already in the written form, with the commas
    // between them. The entry's bytes in the text, its fields with their quotes and commas:
    const std::string_view text = rosterText(roster);
    const std::size_t start = roster.index->starts[k - 1];
    const ShapeTotals totals = totalsOf(shape);
    const std::size_t inText = FieldsPerEntry - 1 + totals.lengths + 2 * totals.quoted;
    const std::size_t bare = FieldsPerEntry - totals.quoted;
    // A line of one entry with every field quoted is copied whole, its line end with it.
    if (bare == 0 && text.substr(start + inText, 2) == "\r\n") {
        writeText(writer.out, text.substr(start, inText + 2));
        return;
    }
    // Otherwise each run of quoted fields is copied at once, quotes put around the bare ones.
    char* out = extendText(writer.out, inText + 2 * bare + 2);
    const char* from = text.data() + start;
    const char* run = from;  // the start of the run of quoted fields not yet copied
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        const std::size_t length = shape[i] & LengthBits;
        if ((shape[i] & QuotedShape) != 0) {
            from += length + 3;  // quotes and comma
            continue;
        }
        out = copyRun(out, run, static_cast<std::size_t>(from - run));
        *out++ = '"';
        out = copyRun(out, from, length);
        *out++ = '"';
        if (i + 1 < FieldsPerEntry) *out++ = ',';
        from += length + 1;
        run = from;
    }
    // The last field has no comma after it.
    if (run < from - 1) out = copyRun(out, run, static_cast<std::size_t>(from - 1 - run));
    *out++ = '\r';
    *out = '\n';
}

RewriteOutcome close(RosterWriter& writer, ByteBuffer* written) {
    return closeRewriting(writer.out, written);
}

}  // namespace RosterOutput

}  // namespace zelk
