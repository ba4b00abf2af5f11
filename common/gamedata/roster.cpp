// The roster file: eleven text fields per player, read field by field across lines, written
// back one player per line with every field quoted.
#include "common/gamedata/roster.h"

#include "common/console/program_end.h"
#include "common/console/text_file.h"

namespace zelk {

// Failure places of the roster file (segment 2100):
//   0010 the file ends inside an entry
namespace {

constexpr int RosterFileNumber = 1;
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

Roster readRoster() {
    Roster roster;
    openForReading(RosterFileName, RosterFileNumber);
    // The end is tested only before an entry, never between its fields.
    while (!atEnd(RosterFileNumber)) {
        std::array<std::string, FieldsPerEntry> fields;
        for (std::size_t i = 0; i < FieldsPerEntry; ++i) {
            if (i > 0 && atEnd(RosterFileNumber)) fail(ErrInputPastEnd, {0x2100, 0x0010});
            fields[i] = readField(RosterFileNumber);
        }
        PlayerEntry entry;
        entry.playerName = std::move(fields[0]);
        entry.lastPlayed = std::move(fields[1]);
        for (std::size_t i = 0; i < entry.carried.size(); ++i)
            entry.carried[i] = std::move(fields[2 + i]);
        entry.realName = std::move(fields[10]);
        roster.entries.push_back(std::move(entry));
    }
    close(RosterFileNumber);
    return roster;
}

bool holdsDoubleQuote(const PlayerEntry& entry) {
    for (const std::string& field : fieldsOf(entry))
        if (field.find('"') != std::string::npos) return true;
    return false;
}

namespace RosterOutput {

void open() {
    openForWriting(RosterFileName, RosterFileNumber);
}

void writeEntry(const PlayerEntry& entry) {
    std::array<std::string, FieldsPerEntry> fields = fieldsOf(entry);
    writeQuotedRecord(RosterFileNumber, fields);
}

void close() {
    zelk::close(RosterFileNumber);
}

}  // namespace RosterOutput

}  // namespace zelk
