// The check's notes on the names in the cells, on records and a roster's names made of the
// input: the name compared, taken eight bytes at a time, beside the same name taken a byte at a
// time; the filter never turns away a name the cells hold; each name is held exactly when a
// player's name (its first 30 bytes) is that name; the notes are made. The first byte gives
// the records (0 to 7), 313 bytes each; the bytes after them are the players' names, one a
// line.
#include "zelkfix/name_notes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/cell_record.h"
#include "common/terminal/codeset.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A byte at a time: without the spaces and zero bytes at its end.
std::string_view trimmedPlainly(std::string_view bytes) {
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t records =
        std::min<std::size_t>(data[0] % 8, (size - 1) / zelk::CellRecordSize);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    zelk::CellNames names;
    for (std::size_t n = 0; n < records; ++n) {
        zelk::CellRecordBytes record;
        std::memcpy(record.data(), rest.data(), record.size());
        rest.remove_prefix(record.size());
        // Every field of every width, not only those that name a player.
        for (const zelk::CellField& field : zelk::CellFields) {
            const std::string_view bytes(
                reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
            check(zelk::comparedName(bytes) == trimmedPlainly(bytes));
        }
        zelk::addCellNames(names, static_cast<int>(n + 1), record);
    }
    for (const auto& [name, found] : names.met) check(zelk::mayBeMet(names, name));
    std::set<std::string, std::less<>> players;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view player = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        check(zelk::comparedName(player) == trimmedPlainly(player));
        players.emplace(trimmedPlainly(player.substr(0, 30)));
        zelk::addPlayer(names, player);
    }
    std::size_t held = 0;
    for (const auto& [name, found] : names.met) {
        check(found.held == players.contains(name));
        if (found.held) ++held;
    }
    check(names.held == held);
    check(!zelk::nameNotes(names, zelk::utf8Codeset()).empty());
    return 0;
}
