// The roster reader on arbitrary file bytes, and the writer's round trip. The input is
// written as TAVOX.DAT and read whole (a roster that ends inside an entry ends the program
// with "Input past end of file"; inputs that might are tried in a child process first). The
// entries without double quotes are then written back and read again.
//   - no field read holds a NUL or a byte 26, and the fields are never longer than the file;
//   - the entries found to hold a double quote are exactly those with one in a field;
//   - the fields are those that the field reading of the text files finds one by one (the
//     roster's reader finds the plain form a whole entry at a time, by other means);
//   - what the writer wrote reads back the same, entry for entry and field for field.
#include "common/files/roster.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/files/text_file.h"
#include "fuzz/scratch_folder.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string_view> fieldsOf(const zelk::PlayerEntry& entry) {
    std::vector<std::string_view> fields = {entry.playerName, entry.lastPlayed};
    fields.insert(fields.end(), entry.carried.begin(), entry.carried.end());
    fields.push_back(entry.realName);
    return fields;
}

bool sameEntry(const zelk::PlayerEntry& a, const zelk::PlayerEntry& b) {
    return fieldsOf(a) == fieldsOf(b);
}

// Counts the fields of TAVOX.DAT; only for data that cannot end inside a field's search.
std::size_t countFields() {
    std::size_t count = 0;
    zelk::TextReader file;
    zelk::openForReading(file, zelk::RosterFileName);
    while (!zelk::atEnd(file)) {
        zelk::readField(file);
        ++count;
    }
    return count;
}

// True when the roster reader takes the whole file: its fields form whole entries.
bool readsWhole(const std::uint8_t* data, std::size_t size) {
    if (zelk::fuzz::endsWithoutSpace(data, size)) return countFields() % 11 == 0;
    return zelk::fuzz::completesInChild([] { zelk::readRoster(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelk::fuzz::enterScratchFolder();
    zelk::fuzz::writeScratchFile(zelk::RosterFileName, data, size);
    if (!readsWhole(data, size)) return 0;

    const zelk::Roster roster = zelk::readRoster();
    {
        zelk::TextReader file;
        zelk::openForReading(file, zelk::RosterFileName);
        for (std::size_t k = 1; k <= roster.count(); ++k)
            for (const std::string_view field : fieldsOf(zelk::entryAt(roster, k)))
                check(zelk::readField(file) == field);
    }
    const std::span<const std::size_t> quoted = zelk::entriesWithDoubleQuote(roster);
    std::size_t total = 0;
    std::vector<zelk::PlayerEntry> kept;
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        const zelk::PlayerEntry entry = zelk::entryAt(roster, k);
        const auto fields = fieldsOf(entry);
        check(fields.size() == 11);
        for (const std::string_view field : fields) {
            total += field.size();
            check(field.find('\0') == std::string_view::npos);
            check(field.find('\x1a') == std::string_view::npos);
        }
        const bool holdsQuote = std::find(quoted.begin(), quoted.end(), k) != quoted.end();
        bool quoteFound = false;
        for (const std::string_view field : fields)
            quoteFound = quoteFound || field.find('"') != std::string_view::npos;
        check(holdsQuote == quoteFound);
        if (!holdsQuote) kept.push_back(entry);
    }
    check(total <= size);

    zelk::RosterWriter writer;
    check(zelk::RosterOutput::openFor(writer, roster) == zelk::RewriteOutcome::Done);
    for (const zelk::PlayerEntry& entry : kept) zelk::RosterOutput::writeEntry(writer, entry);
    check(zelk::RosterOutput::close(writer) == zelk::RewriteOutcome::Done);
    const zelk::Roster again = zelk::readRoster();
    check(again.count() == kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        check(sameEntry(zelk::entryAt(again, i + 1), kept[i]));
    return 0;
}
