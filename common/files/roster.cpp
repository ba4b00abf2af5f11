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
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/files/field_scan.h"
#include "common/files/text_file.h"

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
    // Where the line feeds that the fields dropped were, as offsets of the cleaned text (each
    // before the byte at its offset), in order: so that a line is still told by the file's.
    std::vector<std::size_t> droppedLineFeeds;
    BytesAfterEndMark afterMark;  // of the file's bytes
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

// The sums over a plain entry's shape: the lengths of its fields, and how many are quoted.
struct ShapeTotals {
    std::size_t lengths = 0;
    std::size_t quoted = 0;
};

ShapeTotals totalsOf(const std::uint8_t* shape) {
    ShapeTotals totals;
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        totals.lengths += shape[i] & LengthBits;
        totals.quoted += (shape[i] & QuotedShape) != 0 ? 1 : 0;
    }
    return totals;
}

// Copies a run of bytes to `out` and returns its end.
char* copyRun(char* out, const char* from, std::size_t n) {
    return std::copy(from, from + n, out);
}

// ---- finding the entries ----

// A byte that an unquoted field stops at: a comma, a CR, or a line feed (which is dropped and
// the field goes on).
inline bool stopsUnquoted(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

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
        if (stopsUnquoted(c)) m.stop[at / 64] |= std::uint64_t{1} << (at % 64);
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
        if (first == ' ' || first == '\t' || stopsUnquoted(first)) return false;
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
    // Plain: nothing before the field, its closing quote when it is quoted (the data may end
    // before it), and (but for the last) one comma after it.
    search.plain =
        search.plain && span.from == fieldStart + quotes && length <= LongestPlainField &&
        (!span.quoted || span.to < text.size()) &&
        (i == FieldsPerEntry - 1 || (pos == span.to + quotes + 1 && text[pos - 1] == ','));
    search.shape[i] = static_cast<std::uint8_t>(length | (span.quoted ? QuotedShape : 0));
    search.quote = search.quote || span.quote;
    return FieldFound::Yes;
}

// The entry that starts at `pos`: Yes with `pos` past it, End with `fields` the fields read of
// an entry the text ends inside, or LineFeedInside.
FieldFound findEntry(std::string_view text, std::size_t& pos, EntrySearch& search,
                     std::size_t& fields) {
    if (plainEntry(text, pos, search.shape, search.quote)) return FieldFound::Yes;
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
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
            parse.startOfLast = start;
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
std::string withoutInnerLineFeeds(std::string_view text, std::vector<std::size_t>& dropped) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    std::size_t copied = 0;
    FieldSpan span;
    while (findField(text, pos, span)) {
        if (!span.lineFeeds) continue;
        out.append(text.substr(copied, span.from - copied));
        for (const char c : text.substr(span.from, span.to - span.from)) {
            if (c == '\n') {
                dropped.push_back(out.size());
            } else {
                out.push_back(c);
            }
        }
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
    const std::string_view bytes = roster.file.bytes.view();
    std::string_view text = readableData(bytes, scratch);
    // The end mark is where the readable data stops short of the bytes; only when NUL bytes had
    // to be dropped is it looked for again.
    std::size_t mark = text.size();
    if (text.data() != bytes.data()) {
        const void* at = std::memchr(bytes.data(), EndOfData, bytes.size());
        mark = at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data())
                             : bytes.size();
        index.cleaned = std::move(scratch);
        index.textCleaned = true;
        text = index.cleaned;
    }
    if (mark < bytes.size()) {
        index.afterMark.offset = mark;
        for (const char c : bytes.substr(mark + 1)) {
            if (c != EndOfData && c != 0) {
                index.afterMark.count = bytes.size() - mark - 1;
                break;
            }
        }
    }
    index.textSize = text.size();
    if (findEntries(text, parse)) return parse;
    // Rare: a field with a line feed inside it. The search starts again on a cleaned copy.
    parse.lineFeedsInFields = true;
    index.cleaned = withoutInnerLineFeeds(text, index.droppedLineFeeds);
    index.textCleaned = true;
    index.textSize = index.cleaned.size();
    index.starts.clear();
    index.shapes.clear();
    index.quoted.clear();
    findEntries(index.cleaned, parse);
    return parse;
}

// The roster that ends inside the entry after its `count` whole ones.
FileFailure endsInsideEntry(std::size_t count) {
    FileFailure failure = refusedFailure(ErrInputPastEnd, EndInsideEntry,
                                         "it ends inside entry " + std::to_string(count + 1));
    failure.file = RosterFileName;
    return failure;
}

// The shape of entry k as the rewrite writes it: every field quoted.
Shape writtenShape(const Roster& roster, std::size_t k, std::size_t& lineLength) {
    const std::uint8_t* shape = shapeOf(*roster.index, k);
    Shape written;
    if (shape[0] != NotPlain) {
        // The plain form keeps its lengths: only the quotes are new.
        for (std::size_t i = 0; i < FieldsPerEntry; ++i)
            written[i] = static_cast<std::uint8_t>(shape[i] | QuotedShape);
        lineLength = QuotingPerEntry + totalsOf(shape).lengths;
        return written;
    }
    const std::array<std::string_view, FieldsPerEntry> fields = fieldsOf(entryAt(roster, k));
    bool plain = true;
    lineLength = QuotingPerEntry;
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        lineLength += fields[i].size();
        plain = plain && fields[i].size() <= LongestPlainField;
        written[i] = static_cast<std::uint8_t>((fields[i].size() & LengthBits) | QuotedShape);
    }
    if (!plain) written[0] = NotPlain;
    return written;
}

// Appends entry k in the quoted record form, as appendQuotedRecord writes its fields.
void appendEntry(ByteBuffer& out, const Roster& roster, std::size_t k) {
    const std::uint8_t* shape = shapeOf(*roster.index, k);
    if (shape[0] == NotPlain) {
        const std::array<std::string_view, FieldsPerEntry> fields = fieldsOf(entryAt(roster, k));
        appendQuotedRecord(out, fields);
        return;
    }
    // A plain entry: its quoted fields are already in the written form, with the commas
    // between them. The entry's bytes in the text, its fields with their quotes and commas:
    const std::string_view text = rosterText(roster);
    const std::size_t start = roster.index->starts[k - 1];
    const ShapeTotals totals = totalsOf(shape);
    const std::size_t inText = FieldsPerEntry - 1 + totals.lengths + 2 * totals.quoted;
    const std::size_t bare = FieldsPerEntry - totals.quoted;
    // Each run of quoted fields is copied at once, quotes put around the bare ones.
    char* to = out.extend(inText + 2 * bare + 2);
    const char* from = text.data() + start;
    const char* run = from;  // the start of the run of quoted fields not yet copied
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        const std::size_t length = shape[i] & LengthBits;
        if ((shape[i] & QuotedShape) != 0) {
            from += length + 3;  // quotes and comma
            continue;
        }
        to = copyRun(to, run, static_cast<std::size_t>(from - run));
        *to++ = '"';
        to = copyRun(to, from, length);
        *to++ = '"';
        if (i + 1 < FieldsPerEntry) *to++ = ',';
        from += length + 1;
        run = from;
    }
    // The last field has no comma after it.
    if (run < from - 1) to = copyRun(to, run, static_cast<std::size_t>(from - 1 - run));
    *to++ = '\r';
    *to = '\n';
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

std::size_t lineAt(const Roster& roster, std::size_t offset) {
    const std::string_view text = rosterText(roster).substr(0, offset);
    const std::vector<std::size_t>& dropped = roster.index->droppedLineFeeds;
    const auto droppedBefore = std::upper_bound(dropped.begin(), dropped.end(), offset);
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           static_cast<std::size_t>(droppedBefore - dropped.begin());
}

std::size_t entryStart(const Roster& roster, std::size_t k) {
    return roster.index->starts[k - 1];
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

FileFailure readRosterAndCompare(const FileSnapshot& wasRead, bool& holds) {
    return fileStillHoldsOrAppended(RosterFileName, wasRead, holds);
}

FileFailure readRoster(Roster& into) {
    FileSnapshot file;
    if (FileFailure f = readWholeFile(RosterFileName, file)) return f;
    RosterParse parse = parseSnapshot(std::move(file));
    if (!parse.complete) return endsInsideEntry(parse.roster.count());
    into = std::move(parse.roster);
    return {};
}

BytesAfterEndMark bytesAfterEndMark(const Roster& roster) {
    return roster.index->afterMark;
}

RosterRewrite rosterRewrite(const Roster& roster, std::size_t deleted) {
    RosterRewrite rewrite;
    if (const std::span<const std::size_t> quoted = entriesWithDoubleQuote(roster);
        !quoted.empty()) {
        rewrite.refusal = RosterRewrite::Refusal::DoubleQuote;
        rewrite.quotedEntry = quoted.front();
        return rewrite;
    }
    if (rewrite.afterMark = bytesAfterEndMark(roster); rewrite.afterMark.count > 0) {
        rewrite.refusal = RosterRewrite::Refusal::BytesAfterEndMark;
        return rewrite;
    }
    // At most the old text with every field quoted; in the form that the game and the editor
    // write, about as long as the old text.
    const std::size_t count = roster.count();
    const std::size_t textSize = roster.index->textSize;
    rewrite.bytes.reserve(textSize + QuotingPerEntry * count);
    askForHugePages(rewrite.bytes.data(), textSize);
    for (std::size_t k = 1; k <= count; ++k)
        if (k != deleted) appendEntry(rewrite.bytes, roster, k);
    return rewrite;
}

std::optional<Roster> rewrittenRoster(Roster roster, std::size_t deleted, ByteBuffer bytes) {
    // The tables become those of the rewrite in place: entry k moves to k - 1 after
    // `deleted`, every field quoted, each entry on a line of its own.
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
    if (at != bytes.size()) return std::nullopt;
    index.starts.resize(kept);
    index.shapes.resize(FieldsPerEntry * kept);
    index.quoted.clear();
    index.afterMark = {};
    index.cleaned = std::string();
    index.droppedLineFeeds.clear();
    index.textCleaned = false;
    index.textSize = bytes.size();
    roster.file.bytes = std::move(bytes);
    return roster;
}

FileFailure readRosterAfterRewrite(Roster& roster, std::size_t deleted, ByteBuffer written) {
    std::optional<Roster> rewritten =
        rewrittenRoster(std::move(roster), deleted, std::move(written));
    roster = Roster{};
    // Read again: the file must be the one there now, holding exactly those bytes.
    struct stat now;
    if (rewritten && ::stat(RosterFileName, &now) == 0) {
        rewritten->file.identity = identityOf(now);
        bool same = false;
        // A read that fails is answered, as readRoster would answer it: never tried again.
        if (FileFailure f = fileStillHolds(RosterFileName, rewritten->file, same)) return f;
        if (same) {
            roster = std::move(*rewritten);
            return {};
        }
    }
    // Something else is there now (or a failure, which the read answers).
    rewritten.reset();
    return readRoster(roster);
}

namespace RosterOutput {

RewriteResult openFor(RosterWriter& writer, const Roster& wasRead, FileRun& run) {
    return openForRewriting(writer.out, RosterFileName, wasRead.file, run);
}

void writeRewrite(RosterWriter& writer, RosterRewrite& rewrite) {
    writeBytes(writer.out, std::move(rewrite.bytes));
}

RewriteResult close(RosterWriter& writer, ByteBuffer* written) {
    return closeRewriting(writer.out, written);
}

}  // namespace RosterOutput

}  // namespace zelk
