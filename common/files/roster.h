// The roster file TAVOX.DAT: one player per line, eleven quoted text fields.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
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
// holds where each entry begins in the roster's text, the readable data of the bytes (field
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

// The bytes after a roster's end mark, the first byte 26 of the file, at `offset`: `count`
// is how many bytes follow it when any of them is other than 26 or 0 (bytes the reading never
// sees, which a rewrite would drop), and 0 otherwise (no mark, or only 26 and 0 after it).
struct BytesAfterEndMark {
    std::size_t offset = 0;
    std::size_t count = 0;
};
BytesAfterEndMark bytesAfterEndMark(const Roster& roster);

// The entries of a roster file's bytes. `complete` is false when the bytes end inside an
// entry; the roster then holds the whole entries before it, and `fieldsOfLast` says how many
// fields of that last entry were read (0: only spaces were left).
struct RosterParse {
    Roster roster;
    bool complete = true;
    std::size_t fieldsOfLast = 0;
    std::size_t startOfLast = 0;  // where that entry begins in the roster's text
    // A field outside double quotes held a line feed, which the field reading drops: the line
    // feeds of the file do not all end its lines for the reader (as in a file whose lines end
    // with a line feed alone).
    bool lineFeedsInFields = false;
};
// The line (from 1) that the byte at `offset` of the roster's text is on: the line feeds before
// it, plus one.
std::size_t lineAt(const Roster& roster, std::size_t offset);
// Where entry k (from 1 to count) begins in the roster's text.
std::size_t entryStart(const Roster& roster, std::size_t k);
RosterParse parseRoster(ByteBuffer bytes);
RosterParse parseRoster(std::string_view bytes);

// Reads the whole roster into `into` (missing file: "File not found"; not a regular file, or
// larger than WholeFileLimit: "Path/File access error"; ends inside an entry: "Input past end of
// file"). Returns the failure, or nothing.
FileFailure readRoster(Roster& into);
// Reads TAVOX.DAT again and compares it with the read `wasRead`: `holds` when it is still that
// file with those bytes, or with whole lines appended after them (players the game added,
// which a rewrite carries over; a line still being written is waited for a moment). The same
// failures as readRoster.
FileFailure readRosterAndCompare(const FileSnapshot& wasRead, bool& holds);

// What a deletion writes, decided from the roster read alone: the new roster's bytes, or why
// none may be written.
struct RosterRewrite {
    enum class Refusal {
        None,
        DoubleQuote,        // `quotedEntry` is the first entry with a double quote in a field
        BytesAfterEndMark,  // `afterMark` says where and how many
    };
    Refusal refusal = Refusal::None;
    std::size_t quotedEntry = 0;
    BytesAfterEndMark afterMark;
    // None: every entry but the one deleted, in order, one line each, every field quoted (the
    // quoted record form of the text files).
    ByteBuffer bytes;
};
// The rewrite of `roster` without its entry `deleted` (0, or a number past the last: none).
RosterRewrite rosterRewrite(const Roster& roster, std::size_t deleted);
// The roster that `bytes`, the rewrite of `roster` without its entry `deleted`, hold: worked
// out from where the entries of `roster` lay, without reading the fields again (`roster` is
// used up), it is the roster that parseRoster finds in those bytes. Nothing when the bytes are
// not as long as that rewrite.
std::optional<Roster> rewrittenRoster(Roster roster, std::size_t deleted, ByteBuffer bytes);
// Reads TAVOX.DAT again after `roster` was rewritten without its entry `deleted` and put in
// place as `written` (the bytes that RosterOutput::close gave back), into `roster`. When the
// file holds exactly the rewrite's bytes, the roster is rewrittenRoster's; otherwise (the game
// appended lines meanwhile, or changed the file) it is read as by readRoster.
FileFailure readRosterAfterRewrite(Roster& roster, std::size_t deleted, ByteBuffer written);

// The writing side while a roster is written back: a value the caller holds from open to
// close. The old TAVOX.DAT stays as it was until close puts the complete new roster in its
// place; a writer left open at the end of the program is abandoned.
struct RosterWriter {
    TextWriter out;
};

namespace RosterOutput {
// Opens the writing side for a roster made from the roster read as `wasRead` (kept alive until
// close): Changed, with nothing opened, when TAVOX.DAT is no longer the file that was read. The
// change is noted in `run` once it is made.
RewriteResult openFor(RosterWriter& writer, const Roster& wasRead, FileRun& run);
// Takes the bytes of a rewrite (moved out of it, not copied) as everything written.
void writeRewrite(RosterWriter& writer, RosterRewrite& rewrite);
// Puts the new roster in place, only if TAVOX.DAT, under its lock, still is the file read
// with its bytes (Changed otherwise), and InUse when another program held the lock for the
// whole wait; nothing is written then. Done, with `written`: the bytes of the new roster are
// moved there (for readRosterAfterRewrite).
RewriteResult close(RosterWriter& writer, ByteBuffer* written = nullptr);
}  // namespace RosterOutput

}  // namespace zelk
