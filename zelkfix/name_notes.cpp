// The notes on the names in the cells that no player of the roster has: the names gathered per
// record, each kept once, then each player's name looked up among them.
#include "zelkfix/name_notes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <tuple>

#include "zelkfix/folder_findings.h"

namespace zelk {

namespace {

struct NamingPlace {
    std::size_t offset;
    NamingField field;
};

constexpr std::size_t offsetOf(std::string_view name) {
    return CellFields[cellFieldIndex(name)].offset;
}

// The fields that name a player, in record order.
constexpr std::array<NamingPlace, 7> NamingPlaces = {{
    {offsetOf("lastPerson"), NamingField::LastPerson},
    {offsetOf("otherPerson1"), NamingField::OtherPerson},
    {offsetOf("otherPerson2"), NamingField::OtherPerson},
    {offsetOf("otherPerson3"), NamingField::OtherPerson},
    {offsetOf("bombOwner"), NamingField::BombOwner},
    {offsetOf("industryOwner"), NamingField::IndustryOwner},
    {offsetOf("guardOwner"), NamingField::GuardOwner},
}};

// All of them are as wide as the last person's.
constexpr std::size_t NameWidth = 30;
static_assert(std::all_of(NamingPlaces.begin(), NamingPlaces.end(), [](const NamingPlace& p) {
    std::size_t i = 0;
    while (CellFields[i].offset != p.offset) ++i;
    return CellFields[i].width == NameWidth && CellFields[i].kind == FieldKind::Text;
}));

constexpr std::size_t FieldKinds = 5;

// How each kind is told in a note, in the order of NamingField.
constexpr std::array<std::string_view, FieldKinds> KindNames = {
    "as the last person", "as another person", "as the bomb's owner", "as the industry's owner",
    "as the guards' owner"};

// One name that no player has, as its note tells it.
struct Tally {
    std::string_view name;
    std::uint64_t cells = 0;
    std::uint16_t lastCell = 0;
    std::array<NumberList, FieldKinds> byKind;
    std::array<std::uint16_t, FieldKinds> lastKindCell{};
};

// The two bits of a name in CellNames::filter: the words they lie in and each bit's mask.
struct FilterBits {
    std::size_t word1;
    std::uint64_t bit1;
    std::size_t word2;
    std::uint64_t bit2;
};
FilterBits filterBits(std::string_view name) {
    // From the hash's upper bits, which `met` does not use to pick a bucket: bits 28 to 45 and
    // 46 to 63.
    const std::uint64_t hash = nameHash(name);
    constexpr std::size_t Bits = std::tuple_size_v<decltype(CellNames::filter)> * 64;
    static_assert(Bits == std::size_t{1} << 18);
    const std::size_t first = hash >> 28 & (Bits - 1);
    const std::size_t second = hash >> 46;
    return {first / 64, std::uint64_t{1} << (first % 64), second / 64,
            std::uint64_t{1} << (second % 64)};
}

void addCells(std::string& text, const NumberList& list) {
    text += " (";
    for (std::size_t i = 0; i < list.first.size(); ++i) {
        if (i > 0) text += ", ";
        appendDecimal(text, list.first[i]);
    }
    if (list.count > list.first.size()) text += ", ...";
    text += ')';
}

std::string tallyNote(const Tally& t, const Codeset& shownIn) {
    std::string note = "note: ";
    appendDecimal(note, t.cells);
    note += t.cells == 1 ? " cell names \"" : " cells name \"";
    note += shownText(t.name, shownIn);
    note += "\", who is no player of the roster: ";
    bool first = true;
    for (std::size_t kind = 0; kind < FieldKinds; ++kind) {
        const NumberList& list = t.byKind[kind];
        if (list.count == 0) continue;
        if (!first) note += "; ";
        first = false;
        appendDecimal(note, list.count);
        note += ' ';
        note += KindNames[kind];
        addCells(note, list);
    }
    return note;
}

}  // namespace

std::string_view comparedName(std::string_view bytes) {
    // Eight bytes at a time while all eight are blanks: a byte is a space or a zero byte when
    // nothing but its bit 0x20 may be set. Most fields are blank, most names short.
    constexpr std::uint64_t NotBlankBits = ~std::uint64_t{0x2020202020202020};
    std::size_t end = bytes.size();
    std::uint64_t word = 0;
    for (; end >= sizeof word; end -= sizeof word) {
        std::memcpy(&word, bytes.data() + end - sizeof word, sizeof word);
        if ((word & NotBlankBits) != 0) break;
    }
    // Fewer than eight bytes left before blanks: the first eight, less those past `end`, tell
    // whether those are blanks too.
    if (end > 0 && end < sizeof word && bytes.size() >= sizeof word) {
        constexpr unsigned char Ones[2 * sizeof word] = {0xff, 0xff, 0xff, 0xff,
                                                         0xff, 0xff, 0xff, 0xff};
        std::uint64_t firstBytes = 0;
        std::memcpy(&word, bytes.data(), sizeof word);
        std::memcpy(&firstBytes, Ones + sizeof word - end, sizeof word);
        if ((word & NotBlankBits & firstBytes) == 0) end = 0;
    }
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
    return bytes.substr(0, end);
}

std::uint64_t nameHash(std::string_view name) {
    // Each word taken in, then mixed as the finaliser of MurmurHash3 mixes; a name of eight
    // bytes or more ends with its last eight, which may overlap the word before them.
    constexpr std::uint64_t Multiplier = 0xff51afd7ed558ccd;
    const auto mix = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * Multiplier;
        return hash ^ (hash >> 33);
    };
    std::uint64_t hash = name.size();
    std::uint64_t word = 0;
    if (name.size() < sizeof word) {
        for (std::size_t i = 0; i < name.size(); ++i)
            word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
        hash = mix(hash, word);
    } else {
        for (std::size_t at = 0; at + sizeof word < name.size(); at += sizeof word) {
            std::memcpy(&word, name.data() + at, sizeof word);
            hash = mix(hash, word);
        }
        std::memcpy(&word, name.data() + name.size() - sizeof word, sizeof word);
        hash = mix(hash, word);
    }
    hash *= 0xc4ceb9fe1a85ec53;
    return hash ^ (hash >> 33);
}

std::size_t CellNames::NameHash::operator()(std::string_view name) const {
    return nameHash(name);
}

bool mayBeMet(const CellNames& names, std::string_view name) {
    const auto [word1, bit1, word2, bit2] = filterBits(name);
    return (names.filter[word1] & bit1) != 0 && (names.filter[word2] & bit2) != 0;
}

void addCellNames(CellNames& names, int cell, const CellRecordBytes& record) {
    const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
    for (const NamingPlace& place : NamingPlaces) {
        const std::string_view field(bytes.data() + place.offset, NameWidth);
        const std::string_view name = comparedName(field);
        if (name.empty()) continue;
        auto found = names.met.find(name);
        if (found == names.met.end()) {
            const auto number = static_cast<std::uint32_t>(names.met.size());
            found = names.met.emplace(name, CellNames::Name{number}).first;
            const auto [word1, bit1, word2, bit2] = filterBits(name);
            names.filter[word1] |= bit1;
            names.filter[word2] |= bit2;
        }
        names.uses.push_back({found->second.number, static_cast<std::uint16_t>(cell), place.field});
    }
}

void addPlayer(CellNames& names, std::string_view player) {
    if (names.held == names.met.size()) return;
    const std::string_view name = comparedName(player.substr(0, NameWidth));
    if (!mayBeMet(names, name)) return;
    const auto found = names.met.find(name);
    if (found == names.met.end() || found->second.held) return;
    found->second.held = true;
    ++names.held;
}

std::vector<std::string> nameNotes(const CellNames& names, const Codeset& shownIn) {
    // The names met, by number; of those that no player has, the first ListedNumbers told one by
    // one (their place among `tallies`), the rest together.
    constexpr std::uint32_t Held = ~std::uint32_t{0};
    constexpr std::uint32_t Rest = Held - 1;
    std::vector<std::string_view> byNumber(names.met.size());
    std::vector<std::uint32_t> tallyOf(byNumber.size(), Rest);
    for (const auto& [name, found] : names.met) {
        byNumber[found.number] = name;
        if (found.held) tallyOf[found.number] = Held;
    }
    std::vector<Tally> tallies;
    std::uint64_t restNames = 0;
    for (std::size_t number = 0; number < byNumber.size(); ++number) {
        if (tallyOf[number] == Held) continue;
        if (tallies.size() == ListedNumbers) {
            tallyOf[number] = Rest;
            ++restNames;
            continue;
        }
        tallyOf[number] = static_cast<std::uint32_t>(tallies.size());
        tallies.emplace_back().name = byNumber[number];
    }
    if (tallies.empty()) return {"note: every name in the cells is a player of the roster"};
    // The uses come by cell: a cell is counted once per name and kind however many of its fields
    // name it, and once among the rest.
    std::uint64_t restCells = 0;
    std::uint16_t lastRestCell = 0;
    for (const CellNames::Use& use : names.uses) {
        const std::uint32_t t = tallyOf[use.name];
        if (t == Held) continue;
        if (t == Rest) {
            if (use.cell != lastRestCell) ++restCells;
            lastRestCell = use.cell;
            continue;
        }
        Tally& tally = tallies[t];
        if (use.cell != tally.lastCell) ++tally.cells;
        tally.lastCell = use.cell;
        const auto kind = static_cast<std::size_t>(use.field);
        if (use.cell != tally.lastKindCell[kind]) tally.byKind[kind].add(use.cell);
        tally.lastKindCell[kind] = use.cell;
    }
    std::vector<std::string> notes;
    notes.reserve(tallies.size() + 1);
    for (const Tally& t : tallies) notes.push_back(tallyNote(t, shownIn));
    if (restNames > 0) {
        std::string note = "note: and ";
        appendDecimal(note, restNames);
        note += restNames == 1 ? " more name" : " more names";
        note += " of no player of the roster, in ";
        appendDecimal(note, restCells);
        note += restCells == 1 ? " cell" : " cells";
        notes.push_back(std::move(note));
    }
    return notes;
}

std::string namesNotCompared() {
    return "note: the names in the cells are not compared with a roster: TAVOX.DAT was not read";
}

}  // namespace zelk
