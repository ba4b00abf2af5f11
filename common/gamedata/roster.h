// The roster file TAVOX.DAT: one player per line, eleven quoted text fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace zelk {

inline constexpr const char* RosterFileName = "TAVOX.DAT";
// The number of entries the game's table holds; a longer roster is still read whole.
inline constexpr std::size_t RosterCapacity = 51;

struct PlayerEntry {
    std::string playerName;              // field 1
    std::string lastPlayed;              // field 2
    std::array<std::string, 8> carried;  // fields 3 to 10, the game's own
    std::string realName;                // field 11
};

// Entries in file order; entry k (from 1) is entries[k - 1].
struct Roster {
    std::vector<PlayerEntry> entries;
    std::size_t count() const { return entries.size(); }
};

// Reads the whole roster (missing file: "File not found"; ends inside an entry:
// "Input past end of file").
Roster readRoster();

// True when a field of the entry holds a double quote, which the quoted form of the file
// cannot carry: written back, the field would split and shift every later field.
bool holdsDoubleQuote(const PlayerEntry& entry);

// The writing side while a roster is written back. The old TAVOX.DAT stays as it was until
// close() puts the complete new roster in its place.
namespace RosterOutput {
void open();
// Appends the entry as one line: eleven quoted fields, commas between, CR LF.
void writeEntry(const PlayerEntry& entry);
void close();
}  // namespace RosterOutput

}  // namespace zelk
