// The roster file TAVOX.DAT: one player per line, eleven quoted text fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/text_file.h"

namespace zelk {

inline constexpr const char* RosterFileName = "TAVOX.DAT";
// The number of entries the game's table holds; a longer roster is still read whole.
inline constexpr std::size_t RosterCapacity = 51;

// One player of the roster: eleven text fields. They are views into the text of the roster
// they came from, valid while that roster lives unchanged.
struct PlayerEntry {
    std::string_view playerName;              // field 1
    std::string_view lastPlayed;              // field 2
    std::array<std::string_view, 8> carried;  // fields 3 to 10, the game's own
    std::string_view realName;                // field 11
};

// A roster as read. The file's bytes are kept whole: the fields are read from them, and a
// rewrite must still find them in the file. Entries are not copied out of them; the roster
// holds where each entry begins in its text, the readable data of the bytes (field reading of
// the text files: quoted fields, NUL bytes dropped, a byte 26 ending the data). That text is
// the beginning of the bytes themselves, or, when NUL bytes had to be dropped or an unquoted
// field has a line feed inside it (which the field drops), a copy in `cleaned` without them,
// from which every field reads the same.
// An entry in the plain form (each field either in double quotes or bare, with nothing
// around it, and one comma after each but the last; the form the game and this system
// write) also has the shape of its fields, so that they are found without reading again:
// per field its length, below 127, with 128 added when it is quoted. Any other entry has
// NotPlain as its first shape byte and is read again from its start.
struct Roster {
    FileSnapshot file;
    std::string cleaned;
    bool textCleaned = false;
    std::size_t textSize = 0;
    std::vector<std::uint32_t> starts;  // entry k (from 1) begins at starts[k - 1] of the text
    std::vector<std::uint8_t> shapes;   // 11 per entry, entry k's from 11 * (k - 1)
    std::vector<std::size_t> quoted;    // the entries (from 1) with a double quote in a field
    std::size_t count() const { return starts.size(); }
};
inline constexpr std::uint8_t NotPlain = 0xFF;

// The readable data that the entries are read from.
std::string_view rosterText(const Roster& roster);
// Entry k (from 1 to count) of the roster.
PlayerEntry entryAt(const Roster& roster, std::size_t k);
// The player's name of entry k, as entryAt gives it, without finding the other fields.
std::string_view playerNameAt(const Roster& roster, std::size_t k);

// The entries of a roster file's bytes. `complete` is false when the bytes end inside an
// entry; the roster then holds the whole entries before it, and `fieldsOfLast` says how many
// fields of that last entry were read (0: only spaces were left).
struct RosterParse {
    Roster roster;
    bool complete = true;
    std::size_t fieldsOfLast = 0;
};
RosterParse parseRoster(std::string bytes);

// Reads the whole roster (missing file: "File not found"; not a regular file, or larger than
// WholeFileLimit: "Path/File access error"; ends inside an entry: "Input past end of file").
Roster readRoster();
// Reads TAVOX.DAT again and compares it with the read `wasRead`: true when it is still that
// file with those bytes. The same fatal reports as readRoster.
bool readRosterAndCompare(const FileSnapshot& wasRead);

// Reads TAVOX.DAT again after `roster` was written back without its entry `deleted` (0: none)
// as `written`, the bytes that RosterOutput::close gave back; `roster` is used up. When the
// file holds exactly those bytes, its entries are the entries written, and their places come
// from `roster` without reading the fields again; otherwise it is read as by readRoster.
Roster readRosterAfterRewrite(Roster roster, std::size_t deleted, std::string written);

// True when a field of the entry holds a double quote, which the quoted form of the file
// cannot carry: written back, the field would split and shift every later field.
bool holdsDoubleQuote(const PlayerEntry& entry);

// The writing side while a roster is written back. The old TAVOX.DAT stays as it was until
// close() puts the complete new roster in its place.
namespace RosterOutput {
void open();
// Opens the writing side for a roster made from the roster read as `wasRead` (kept alive until
// close): Changed, with nothing opened, when TAVOX.DAT is no longer the file that was read.
RewriteOutcome open(const Roster& wasRead);
// Appends the entry as one line: eleven quoted fields, commas between, CR LF.
void writeEntry(const PlayerEntry& entry);
// The same for entry k of the roster.
void writeEntry(const Roster& roster, std::size_t k);
// Puts the new roster in place. After open(wasRead): only if TAVOX.DAT, under its lock,
// still is the file read with its bytes (Changed otherwise), and InUse when another program
// held the lock for the whole wait; nothing is written then. Done, with `written`: the bytes
// of the new roster are moved there (for readRosterAfterRewrite).
RewriteOutcome close(std::string* written = nullptr);
}  // namespace RosterOutput

}  // namespace zelk
