// The notes of `zelkfix --check` on the names in the cells that no player of the roster has:
// what a deleted player, or one the game lost, leaves behind in the block. Never a defect: they
// change neither the exit status nor the defects line, and follow the notes on the paths. Pure:
// the names come from the records the check reads (gathered beside the paths, in the same
// pass), the players from the roster as the player editor reads it.
//
// The fields that name a player are the last person, the three other persons, the bomb's owner,
// the industry's owner and the guards' owner (not the guard: the cell's officer is no player).
// A name is compared as the editor shows it, without the blanks after it: the spaces that pad a
// field, and the zero bytes of one the game wrote without padding, which show as blanks too. A
// field of nothing but blanks names nobody. A player's name is compared as a field holds it:
// its first 30 bytes, without the blanks after them. Names are compared byte for byte.
//   note: 35 cells name "LEFTY", who is no player of the roster: 33 as the last person (3, 18,
//     33, 48, 63, 78, 93, 99, 108, 123, ...); 2 as the guards' owner (51, 119)
//   note: and 4 more names of no player of the roster, in 6 cells
//   note: every name in the cells is a player of the roster
//   note: the names in the cells are not compared with a roster: TAVOX.DAT was not read
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/files/cell_record.h"
#include "common/terminal/codeset.h"

namespace zelk {

// The kinds of field that name a player, in record order (the three other persons are one).
enum class NamingField : std::uint8_t {
    LastPerson,
    OtherPerson,
    BombOwner,
    IndustryOwner,
    GuardOwner
};

// What the cells name, gathered one record at a time, and which of those names players have.
struct CellNames {
    struct Name {
        std::uint32_t number;  // from 0, in the order first met
        bool held = false;     // a player of the roster has it
    };
    struct Use {
        std::uint32_t name;  // its number
        std::uint16_t cell;
        NamingField field;
    };
    // Hashes a key given as a string or as a view of one, so that a field is looked up without
    // a copy (nameHash).
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    // Each name met, once.
    std::unordered_map<std::string, Name, NameHash, std::equal_to<>> met;
    // Two bits per name met, by its hash, 262,144 in all (32 KiB): a player's name whose bits are
    // not both set is none of them, told without a look into `met`, whose nodes lie all over the
    // memory (most players of a large roster are named by no cell).
    std::array<std::uint64_t, 4096> filter{};
    // How many of the names met a player has: once all of them, the other players are not
    // looked up.
    std::size_t held = 0;
    // Every field that names someone, by cell, then in the order of the fields.
    std::vector<Use> uses;
};

// Takes the names of record `cell` (from 1, at most LargeGameSize).
void addCellNames(CellNames& names, int cell, const CellRecordBytes& record);
// Takes a player of the roster by the name the roster holds: a name in the cells that is that
// player's is held.
void addPlayer(CellNames& names, std::string_view player);

// The name `bytes` give, as it is compared: without the spaces and zero bytes after it.
std::string_view comparedName(std::string_view bytes);
// A hash of a name, eight bytes at a time: every player of a roster of 200,000 is hashed once,
// for the filter and then for `met` when the filter lets the name by.
std::uint64_t nameHash(std::string_view name);
// Whether `name` (as comparedName gives it) may be among the names met: false only when it is
// none of them.
bool mayBeMet(const CellNames& names, std::string_view name);

// The notes on the names that no player has: one per such name for the first ten met (by cell,
// then by field), the cells that name it counted per kind of field with the first ten of each,
// then one for the rest; or one that says every name is a player's. The names are shown in
// `shownIn` (as shownText does).
std::vector<std::string> nameNotes(const CellNames& names, const Codeset& shownIn);
// The note in their place when the roster could not be read.
std::string namesNotCompared();

}  // namespace zelk
