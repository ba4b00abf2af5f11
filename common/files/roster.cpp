// The roster file: eleven text fields per player, read field by field across lines, written
// back one player per line with every field quoted.
#include "common/files/roster.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

// ---- finding the entries ----

// What the search found of one entry.
struct EntrySearch {
    Shape shape{};
    bool quote = false;  // a field holds a double quote
    bool plain = true;
};

// A field of the plain form with a comma after it, as the field reading would find it, found
// without that reading: its shape into `search`, `pos` past the comma. False, with nothing
// consumed, for any other field.
bool plainFieldWithComma(std::string_view text, std::size_t& pos, std::uint8_t& shape,
                         bool& quote) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    if (pos >= size) return false;
    const char first = bytes[pos];
    if (first == '"') {
        const std::size_t close = field_scan::findByte(bytes, pos + 1, size, '"');
        const std::size_t length = close - pos - 1;
        if (close + 1 >= size || bytes[close + 1] != ',' || length > LongestPlainField)
            return false;
        shape = static_cast<std::uint8_t>(length | QuotedShape);
        pos = close + 2;
        return true;
    }
    if (first == ' ' || first == '\t' || field_scan::stopsUnquoted(first)) return false;
    const std::size_t stop = field_scan::findUnquotedStop(bytes, pos, size);
    const std::size_t length = stop - pos;
    if (stop >= size || bytes[stop] != ',' || bytes[stop - 1] == ' ' || length > LongestPlainField)
        return false;
    shape = static_cast<std::uint8_t>(length);
    if (field_scan::findByte(bytes, pos, stop, '"') < stop) quote = true;
    pos = stop + 1;
    return true;
}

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
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        // First the fields of the plain form that have a comma after them.
        if (i + 1 < FieldsPerEntry && plainFieldWithComma(text, pos, search.shape[i], search.quote))
            continue;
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
    std::string_view text = readableData(roster.file.bytes, scratch);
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
        for (std::size_t i = 0; i < FieldsPerEntry; ++i) lengths[i] = shape[i] & LengthBits;
    } else {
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
    return std::string_view(index.textCleaned ? index.cleaned : roster.file.bytes)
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

RosterParse parseRoster(std::string bytes) {
    FileSnapshot file;
    file.bytes = std::move(bytes);
    return parseSnapshot(std::move(file));
}

bool readRosterAndCompare(const FileSnapshot& wasRead) {
    bool same = false;
    if (FileFailure f = fileStillHolds(RosterFileName, wasRead, same); f.error != 0)
        fail(f.error, f.place);
    return same;
}

Roster readRoster() {
    RosterParse parse = parseSnapshot(readRosterFile());
    if (!parse.complete) fail(ErrInputPastEnd, EndInsideEntry);
    return std::move(parse.roster);
}

Roster readRosterAfterRewrite(Roster roster, std::size_t deleted, std::string written) {
    // The tables become those of `written` in place: entry k moves to k - 1 after `deleted`,
    // every field quoted, each entry on a line of its own.
    RosterIndex& index = *roster.index;
    std::size_t kept = 0;
    std::size_t at = 0;
    for (std::size_t k = 1; k <= roster.count(); ++k) {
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
        if (fileStillHolds(RosterFileName, roster.file, same).error == 0 && same) return roster;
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
    // between them; each run of them is copied at once, quotes put around the bare ones.
    const std::string_view text = rosterText(roster);
    std::string& line = writer.line;
    line.clear();
    std::size_t pos = roster.index->starts[k - 1];
    std::size_t run = pos;  // the start of the run of quoted fields not yet copied
    for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
        const std::size_t length = shape[i] & LengthBits;
        if ((shape[i] & QuotedShape) != 0) {
            pos += length + 3;  // quotes and comma
            continue;
        }
        line.append(text.substr(run, pos - run));
        line += '"';
        line.append(text.substr(pos, length));
        line += i + 1 < FieldsPerEntry ? "\"," : "\"";
        pos += length + 1;
        run = pos;
    }
    // The last field has no comma after it.
    if (run < pos - 1) line.append(text.substr(run, pos - 1 - run));
    line += "\r\n";
    writeText(writer.out, line);
}

RewriteOutcome close(RosterWriter& writer, std::string* written) {
    return closeRewriting(writer.out, written);
}

}  // namespace RosterOutput

}  // namespace zelk
