// The roster file: eleven text fields per player, read field by field across lines, written
// back one player per line with every field quoted.
#include "common/files/roster.h"

#include <algorithm>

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

std::array<std::string, FieldsPerEntry> fieldsOf(const PlayerEntry& entry) {
    std::array<std::string, FieldsPerEntry> fields;
    fields[0] = entry.playerName;
    fields[1] = entry.lastPlayed;
    for (std::size_t i = 0; i < entry.carried.size(); ++i) fields[2 + i] = entry.carried[i];
    fields[10] = entry.realName;
    return fields;
}

}  // namespace

// The field of an entry with the given index (0 to 10), in file order.
std::string& fieldAt(PlayerEntry& entry, std::size_t index) {
    if (index == 0) return entry.playerName;
    if (index == 1) return entry.lastPlayed;
    if (index == FieldsPerEntry - 1) return entry.realName;
    return entry.carried[index - 2];
}

RosterParse parseRoster(std::string_view bytes) {
    RosterParse parse;
    std::string scratch;
    const std::string_view data = readableData(bytes, scratch);
    std::vector<PlayerEntry>& entries = parse.roster.entries;
    // One entry per line as a rule: room for them all at once, so that none is moved.
    entries.reserve(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
    std::size_t pos = 0;
    // The end is tested only before an entry, never between its fields.
    while (pos < data.size()) {
        PlayerEntry& entry = entries.emplace_back();
        for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
            if ((i > 0 && pos >= data.size()) || !scanField(data, pos, fieldAt(entry, i))) {
                entries.pop_back();
                parse.complete = false;
                return parse;
            }
        }
    }
    return parse;
}

namespace {

FileSnapshot readRosterFile() {
    FileSnapshot file;
    if (FileFailure f = readWholeFile(RosterFileName, file); f.error != 0)
        fail(f.error, placeOf(f));
    return file;
}

}  // namespace

bool readRosterAndCompare(const FileSnapshot& wasRead) {
    bool same = false;
    if (FileFailure f = fileStillHolds(RosterFileName, wasRead, same); f.error != 0)
        fail(f.error, placeOf(f));
    return same;
}

RosterRead readRosterWithFile() {
    RosterRead read;
    read.file = readRosterFile();
    RosterParse parse = parseRoster(read.file.bytes);
    if (!parse.complete) fail(ErrInputPastEnd, EndInsideEntry);
    read.roster = std::move(parse.roster);
    return read;
}

Roster readRoster() {
    return readRosterWithFile().roster;
}

bool holdsDoubleQuote(const PlayerEntry& entry) {
    for (const std::string& field : fieldsOf(entry))
        if (field.find('"') != std::string::npos) return true;
    return false;
}

namespace RosterOutput {

void open() {
    openForWriting(RosterFileName, RosterFileNumber);
    rewriting = false;
}

RewriteOutcome open(const FileSnapshot& wasRead) {
    const RewriteOutcome opened = openForRewriting(RosterFileName, RosterFileNumber, wasRead);
    rewriting = opened == RewriteOutcome::Done;
    return opened;
}

void writeEntry(const PlayerEntry& entry) {
    std::array<std::string, FieldsPerEntry> fields = fieldsOf(entry);
    writeQuotedRecord(RosterFileNumber, fields);
}

RewriteOutcome close() {
    if (!rewriting) {
        zelk::close(RosterFileNumber);
        return RewriteOutcome::Done;
    }
    rewriting = false;
    return closeRewriting(RosterFileNumber);
}

}  // namespace RosterOutput

}  // namespace zelk
