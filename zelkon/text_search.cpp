// The search of --find over the cells' text fields and the players' fields.
#include "zelkon/text_search.h"

#include <array>
#include <cstdint>

#include "common/exchange/json_rows.h"
#include "common/files/cell_record.h"
#include "common/values/code_page_437.h"
#include "zelkon/cell_rows.h"

namespace zelk {

namespace {

// Lowercase ASCII moves down by 32, so 'a' (97) becomes 'A' (65); bytes from 128 up pass
// unchanged, which keeps accented code page 437 letters distinct by case.
unsigned char folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}

void appendFound(std::string& out, std::string_view what, std::size_t number, std::string_view key,
                 const std::string& value) {
    const JsonOutMember members[] = {
        {what, static_cast<std::int64_t>(number)},
        {"field", key},
        {"value", std::string_view(value)},
    };
    appendJsonLine(out, members);
}

}  // namespace

bool containsText(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    // An empty needle matches at position 0, even in an empty text, because the inner loop stops
    // at once with i equal to its size.
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && folded(text[at + i]) == folded(needle[i])) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

std::size_t findInCells(std::string& out, std::string_view records, std::string_view needle) {
    std::size_t found = 0;
    // Integer division drops a partial record at the end, so the field views below stay inside
    // `records`.
    const std::size_t count = records.size() / CellRecordSize;
    for (std::size_t i = 0; i < count; ++i) {
        for (const CellField& field : CellFields) {
            if (field.kind != FieldKind::Text) continue;
            // Padding goes before the match, so a needle ending in a space can't match on it.
            std::string_view text(records.data() + i * CellRecordSize + field.offset, field.width);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            if (!containsText(text, needle)) continue;
            // Matching runs on the raw code page 437 bytes; only a hit is converted to UTF-8.
            appendFound(out, "cell", i + 1, field.name, utf8FromCp437(text));
            ++found;
        }
    }
    return found;
}

std::size_t findInPlayers(std::string& out, const Roster& roster, std::string_view needle) {
    std::size_t found = 0;
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        const PlayerEntry entry = entryAt(roster, k);
        // Slots 2 to 9 hold the carried items and 10 the real name; a ninth item would be
        // overwritten by it.
        std::array<std::string_view, 11> fields = {entry.playerName, entry.lastPlayed};
        for (std::size_t i = 0; i < entry.carried.size(); ++i) fields[2 + i] = entry.carried[i];
        fields[10] = entry.realName;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!containsText(fields[i], needle)) continue;
            // Slot order must follow PlayerKeys shifted by one: the first carried item, slot 2,
            // takes PlayerKeys[3].
            appendFound(out, "player", k, PlayerKeys[i + 1], utf8FromCp437(fields[i]));
            ++found;
        }
    }
    return found;
}

}  // namespace zelk
