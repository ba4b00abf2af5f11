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

#include "common/files/text_file.h"
#include "common/program_end/program_end.h"

namespace zelk {

namespace {

// Failure places of the roster file (segment 2100; reading and replacing it fail at the safe
// writer's places).
constexpr FailurePlace EndInsideEntry{0x2100, 0x0010};  // the file ends between two fields

constexpr int RosterFileNumber = 1;
bool rewriting = false;  // the open writing side checks the file read
constexpr std::size_t FieldsPerEntry = 11;
// What a written line adds to its fields: two quotes each, the commas between, CR LF.
constexpr std::size_t QuotingPerEntry = 2 * FieldsPerEntry + (FieldsPerEntry - 1) + 2;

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

// The shape byte of a field (see Roster), or NotPlain.
constexpr std::uint8_t QuotedShape = 0x80;
constexpr std::uint8_t LengthBits = 0x7F;
constexpr std::size_t LongestPlainField = 126;
// The fewest bytes an entry takes: ten commas and one byte of its last field.
constexpr std::size_t ShortestEntry = FieldsPerEntry;

// Finds the entries of `text` into `parse`; false, with the search abandoned, at the first
// field that has a line feed inside it. The end is tested only before an entry, never between
// its fields.
bool findEntries(std::string_view text, RosterParse& parse) {
    static_assert(WholeFileLimit <= UINT32_MAX, "entry starts are 32-bit offsets");
    Roster& roster = parse.roster;
    const char* bytes = text.data();
    std::size_t pos = 0;
    FieldSpan span;
    std::array<std::uint8_t, FieldsPerEntry> shape;
    // Room for as many entries as the text could hold, so that the tables are never moved
    // (the room not used is never touched).
    roster.starts.reserve(text.size() / ShortestEntry + 1);
    roster.shapes.reserve(FieldsPerEntry * (text.size() / ShortestEntry + 1));
    while (pos < text.size()) {
        const std::size_t start = pos;
        bool quote = false;
        bool plain = true;
        for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
            const std::size_t fieldStart = pos;
            // First the fields of the plain form that have a comma after them, as the field
            // reading below would find them.
            if (i + 1 < FieldsPerEntry && pos < text.size()) {
                const char first = bytes[pos];
                if (first == '"') {
                    const std::size_t close =
                        field_scan::findByte(bytes, pos + 1, text.size(), '"');
                    const std::size_t length = close - pos - 1;
                    if (close + 1 < text.size() && bytes[close + 1] == ',' &&
                        length <= LongestPlainField) {
                        shape[i] = static_cast<std::uint8_t>(length | QuotedShape);
                        pos = close + 2;
                        continue;
                    }
                } else if (first != ' ' && first != '\t' && !field_scan::stopsUnquoted(first)) {
                    const std::size_t stop = field_scan::findUnquotedStop(bytes, pos, text.size());
                    const std::size_t length = stop - pos;
                    if (stop < text.size() && bytes[stop] == ',' && bytes[stop - 1] != ' ' &&
                        length <= LongestPlainField) {
                        shape[i] = static_cast<std::uint8_t>(length);
                        if (field_scan::findByte(bytes, pos, stop, '"') < stop) quote = true;
                        pos = stop + 1;
                        continue;
                    }
                }
            }
            if ((i > 0 && pos >= text.size()) || !findField(text, pos, span)) {
                parse.complete = false;
                parse.fieldsOfLast = i;
                return true;
            }
            if (span.lineFeeds) return false;
            const std::size_t quotes = span.quoted ? 1 : 0;
            const std::size_t length = span.to - span.from;
            // Plain: nothing before the field, and (but for the last) one comma after it.
            plain = plain && span.from == fieldStart + quotes && length <= LongestPlainField &&
                    (i == FieldsPerEntry - 1 ||
                     (pos == span.to + quotes + 1 && bytes[pos - 1] == ','));
            shape[i] = static_cast<std::uint8_t>(length | (span.quoted ? QuotedShape : 0));
            // A quoted field ends at its next double quote: only an unquoted one can hold one.
            if (!span.quoted && field_scan::findByte(bytes, span.from, span.to, '"') < span.to)
                quote = true;
        }
        if (!plain) shape[0] = NotPlain;
        roster.starts.push_back(static_cast<std::uint32_t>(start));
        roster.shapes.insert(roster.shapes.end(), shape.begin(), shape.end());
        if (quote) roster.quoted.push_back(roster.starts.size());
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
    roster.file = std::move(file);
    std::string scratch;
    std::string_view text = readableData(roster.file.bytes, scratch);
    if (text.data() != roster.file.bytes.data()) {
        roster.cleaned = std::move(scratch);
        roster.textCleaned = true;
        text = roster.cleaned;
    }
    roster.textSize = text.size();
    if (findEntries(text, parse)) return parse;
    // Rare: a field with a line feed inside it. The search starts again on a cleaned copy.
    roster.cleaned = withoutInnerLineFeeds(text);
    roster.textCleaned = true;
    roster.textSize = roster.cleaned.size();
    roster.starts.clear();
    roster.shapes.clear();
    roster.quoted.clear();
    findEntries(roster.cleaned, parse);
    return parse;
}

FileSnapshot readRosterFile() {
    FileSnapshot file;
    if (FileFailure f = readWholeFile(RosterFileName, file); f.error != 0)
        fail(f.error, placeOf(f));
    return file;
}

}  // namespace

std::string_view rosterText(const Roster& roster) {
    return std::string_view(roster.textCleaned ? roster.cleaned : roster.file.bytes)
        .substr(0, roster.textSize);
}

PlayerEntry entryAt(const Roster& roster, std::size_t k) {
    const std::string_view text = rosterText(roster);
    std::size_t pos = roster.starts[k - 1];
    const std::uint8_t* shape = roster.shapes.data() + FieldsPerEntry * (k - 1);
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
    const std::uint8_t first = roster.shapes[FieldsPerEntry * (k - 1)];
    if (first == NotPlain) return entryAt(roster, k).playerName;
    const std::size_t quotes = (first & QuotedShape) != 0 ? 1 : 0;
    return rosterText(roster).substr(roster.starts[k - 1] + quotes, first & LengthBits);
}

RosterParse parseRoster(std::string bytes) {
    FileSnapshot file;
    file.bytes = std::move(bytes);
    return parseSnapshot(std::move(file));
}

bool readRosterAndCompare(const FileSnapshot& wasRead) {
    bool same = false;
    if (FileFailure f = fileStillHolds(RosterFileName, wasRead, same); f.error != 0)
        fail(f.error, placeOf(f));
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
    std::size_t kept = 0;
    std::size_t at = 0;
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        if (k == deleted) continue;
        std::array<std::size_t, FieldsPerEntry> lengths;
        const std::uint8_t* shape = roster.shapes.data() + FieldsPerEntry * (k - 1);
        if (shape[0] != NotPlain) {
            for (std::size_t i = 0; i < FieldsPerEntry; ++i) lengths[i] = shape[i] & LengthBits;
        } else {
            const std::array<std::string_view, FieldsPerEntry> fields =
                fieldsOf(entryAt(roster, k));
            for (std::size_t i = 0; i < FieldsPerEntry; ++i) lengths[i] = fields[i].size();
        }
        std::array<std::uint8_t, FieldsPerEntry> written_shape;
        bool plain = true;
        std::size_t line = QuotingPerEntry;
        for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
            line += lengths[i];
            plain = plain && lengths[i] <= LongestPlainField;
            written_shape[i] = static_cast<std::uint8_t>((lengths[i] & LengthBits) | QuotedShape);
        }
        if (!plain) written_shape[0] = NotPlain;
        roster.starts[kept] = static_cast<std::uint32_t>(at);
        std::copy(written_shape.begin(), written_shape.end(),
                  roster.shapes.begin() + static_cast<std::ptrdiff_t>(FieldsPerEntry * kept));
        at += line;
        ++kept;
    }
    const bool matches = at == written.size();
    roster.starts.resize(kept);
    roster.shapes.resize(FieldsPerEntry * kept);
    roster.quoted.clear();
    roster.cleaned = std::string();
    roster.textCleaned = false;
    roster.textSize = written.size();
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

bool holdsDoubleQuote(const PlayerEntry& entry) {
    for (const std::string_view field : fieldsOf(entry))
        if (field.find('"') != std::string_view::npos) return true;
    return false;
}

namespace RosterOutput {

void open() {
    openForWriting(RosterFileName, RosterFileNumber);
    rewriting = false;
}

RewriteOutcome open(const Roster& wasRead) {
    const RewriteOutcome opened =
        openForRewriting(RosterFileName, RosterFileNumber, wasRead.file);
    rewriting = opened == RewriteOutcome::Done;
    // The new roster is at most the old text with every field quoted, and in the form that
    // the game and the editor write about as long as the old text.
    if (rewriting)
        reserveOutput(RosterFileNumber, wasRead.textSize + QuotingPerEntry * wasRead.count(),
                      wasRead.textSize);
    return opened;
}

void writeEntry(const PlayerEntry& entry) {
    const std::array<std::string_view, FieldsPerEntry> fields = fieldsOf(entry);
    writeQuotedRecord(RosterFileNumber, fields);
}

void writeEntry(const Roster& roster, std::size_t k) {
    const std::uint8_t* shape = roster.shapes.data() + FieldsPerEntry * (k - 1);
    if (shape[0] == NotPlain) {
        writeEntry(entryAt(roster, k));
        return;
    }
    // A plain entry: its quoted fields are already in the written form, with the commas
    // between them; each run of them is copied at once, quotes put around the bare ones.
    const std::string_view text = rosterText(roster);
    static std::string line;
    line.clear();
    std::size_t pos = roster.starts[k - 1];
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
    writeText(RosterFileNumber, line);
}

RewriteOutcome close(std::string* written) {
    if (!rewriting) {
        zelk::close(RosterFileNumber);
        return RewriteOutcome::Done;
    }
    rewriting = false;
    return closeRewriting(RosterFileNumber, written);
}

}  // namespace RosterOutput

}  // namespace zelk
