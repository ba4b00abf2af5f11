// The roster file TAVOX.DAT: one player per line, eleven quoted text fields.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/files/text_file.h"
#include "common/files/whole_file.h"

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

// Where the entries lie in a roster's text (roster.cpp).
struct RosterIndex;

// A roster as read. The file's bytes are kept whole: the fields are read from them, and a
// rewrite must still find them in the file. Entries are not copied out of them; the index
// holds where each entry lies in the roster's text, the readable data of the bytes (field
// reading of the text files: quoted fields, NUL bytes dropped, a byte 26 ending the data).
struct Roster {
    Roster();
    ~Roster();
    Roster(Roster&& other) noexcept;
    Roster& operator=(Roster&& other) noexcept;

    FileSnapshot file;
    std::unique_ptr<RosterIndex> index;
    std::size_t count() const;
};

// The readable data that the entries are read from.
std::string_view rosterText(const Roster& roster);
// Entry k (from 1 to count) of the roster.
PlayerEntry entryAt(const Roster& roster, std::size_t k);
// The player's name of entry k, as entryAt gives it, without finding the other fields.
std::string_view playerNameAt(const Roster& roster, std::size_t k);
// The entries (from 1, in file order) with a double quote in a field, which the quoted form of
// the file cannot carry: written back, the field would split and shift every later field.
std::span<const std::size_t> entriesWithDoubleQuote(const Roster& roster);

// The entries of a roster file's bytes. `complete` is false when the bytes end inside an
// entry; the roster then holds the whole entries before it, and `fieldsOfLast` says how many
// fields of that last entry were read (0: only spaces were left).
struct RosterParse {
    Roster roster;
    bool complete = true;
    std::size_t fieldsOfLast = 0;
};
RosterParse parseRoster(ByteBuffer bytes);
RosterParse parseRoster(std::string_view bytes);

// Reads the whole roster (missing file: "File not found"; not a regular file, or larger than
// WholeFileLimit: "Path/File access error"; ends inside an entry: "Input past end of file").
Roster readRoster();
// Reads TAVOX.DAT again and compares it with the read `wasRead`: true when it is still that
// file with those bytes, or with whole lines appended after them (players the game added,
// which a rewrite carries over; a line still being written is waited for a moment). The same
// fatal reports as readRoster.
bool readRosterAndCompare(const FileSnapshot& wasRead);

// Reads TAVOX.DAT again after `roster` was written back without its entry `deleted` (0: none)
// as `written`, the bytes that RosterOutput::close gave back; `roster` is used up. When the
// file holds exactly those bytes, its entries are the entries written, and their places come
// from `roster` without reading the fields again; otherwise it is read as by readRoster.
Roster readRosterAfterRewrite(Roster roster, std::size_t deleted, ByteBuffer written);

// The writing side while a roster is written back: a value the caller holds from open to
// close. The old TAVOX.DAT stays as it was until close puts the complete new roster in its
// place; a writer left open at the end of the program is abandoned.
struct RosterWriter {
    TextWriter out;
};

namespace RosterOutput {
// Opens the writing side for a roster made from the roster read as `wasRead` (kept alive until
// close): Changed, with nothing opened, when TAVOX.DAT is no longer the file that was read.
RewriteOutcome openFor(RosterWriter& writer, const Roster& wasRead);
// Appends the entry as one line: eleven quoted fields, commas between, CR LF.
void writeEntry(RosterWriter& writer, const PlayerEntry& entry);
// The same for entry k of the roster.
void writeEntry(RosterWriter& writer, const Roster& roster, std::size_t k);
// Puts the new roster in place, only if TAVOX.DAT, under its lock, still is the file read
// with its bytes (Changed otherwise), and InUse when another program held the lock for the
// whole wait; nothing is written then. Done, with `written`: the bytes of the new roster are
// moved there (for readRosterAfterRewrite).
RewriteOutcome close(RosterWriter& writer, ByteBuffer* written = nullptr);
}  // namespace RosterOutput

}  // namespace zelk
