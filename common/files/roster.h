// The roster file TAVOX.DAT: one player per line, eleven quoted text fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/text_file.h"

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

// The entries of a roster file's bytes (field reading of the text files: quoted fields, NUL
// bytes dropped, a byte 26 ending the data). `complete` is false when the bytes end inside an
// entry; `entries` then holds the whole entries before it.
struct RosterParse {
    Roster roster;
    bool complete = true;
};
RosterParse parseRoster(std::string_view bytes);

// The roster as read, with the file it came from: which file and its bytes, as a rewrite
// must still find them.
struct RosterRead {
    Roster roster;
    FileSnapshot file;
};

// Reads the whole roster (missing file: "File not found"; not a regular file, or larger than
// WholeFileLimit: "Path/File access error"; ends inside an entry: "Input past end of file").
Roster readRoster();
RosterRead readRosterWithFile();
// Reads TAVOX.DAT again and compares it with the read `wasRead`: true when it is still that
// file with those bytes. The same fatal reports as readRoster.
bool readRosterAndCompare(const FileSnapshot& wasRead);

// True when a field of the entry holds a double quote, which the quoted form of the file
// cannot carry: written back, the field would split and shift every later field.
bool holdsDoubleQuote(const PlayerEntry& entry);

// The writing side while a roster is written back. The old TAVOX.DAT stays as it was until
// close() puts the complete new roster in its place.
namespace RosterOutput {
void open();
// Opens the writing side for a roster made from the read `wasRead` (kept alive until
// close): Changed, with nothing opened, when TAVOX.DAT is no longer the file that was read.
RewriteOutcome open(const FileSnapshot& wasRead);
// Appends the entry as one line: eleven quoted fields, commas between, CR LF.
void writeEntry(const PlayerEntry& entry);
// Puts the new roster in place. After open(wasRead): only if TAVOX.DAT, under its lock,
// still is the file read with its bytes (Changed otherwise), and InUse when another program
// held the lock for the whole wait; nothing is written then.
RewriteOutcome close();
}  // namespace RosterOutput

}  // namespace zelk
