// The whole deletion on arbitrary roster bytes: for every entry number, the new roster that the
// player editor would write (rosterRewrite), or its refusal, against a model made of plain
// parts only: the field reading of the text files (openForReading, readField, atEnd) and
// their quoted record form (appendQuotedRecord), with the rules of the roster spelled out
// below. Bytes and refusals must be the same; nothing may throw.
//   - a roster that ends inside an entry is read by neither (readRoster's "Input past end of
//     file"), and both keep the same whole entries before it;
//   - the fields of every entry are those that the text files' reading finds one by one (the
//     roster's reader finds the plain form a whole entry at a time, by other means);
//   - a double quote in a field refuses every deletion, naming the first such entry;
//   - a byte other than 26 or 0 after the first byte 26 refuses every deletion, with the
//     mark's offset and the number of bytes after it;
//   - otherwise the new roster is every other entry, in order, in the quoted record form (the
//     roster's writer copies entries of the plain form without writing their fields one by
//     one), and the roster worked out from it without reading it (rewrittenRoster) is the
//     roster that reading those bytes gives.
// The model is small on purpose: a case to add (lines that the game appends while the screen
// is open, say) goes into expectedDeletion and the loop at the bottom.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/roster.h"
#include "common/files/text_file.h"
#include "fuzz/scratch_folder.h"

namespace {

using Fields = std::array<std::string, 11>;
using Refusal = zelk::RosterRewrite::Refusal;

void check(bool condition) {
    if (!condition) std::abort();
}

// The roster as the text files' reading gives it: whole entries of eleven fields, and whether
// the data ended inside one (where readField would stop the program: only spaces left).
struct ModelRoster {
    std::vector<Fields> entries;
    bool complete = true;
};

ModelRoster readModel() {
    ModelRoster model;
    zelk::TextReader file;
    check(!zelk::openForReading(file, zelk::RosterFileName));
    while (!zelk::atEnd(file)) {
        Fields fields;
        for (std::string& field : fields) {
            if (file.data.find_first_not_of(' ', file.position) == std::string::npos) {
                model.complete = false;
                return model;
            }
            check(!zelk::readField(file, field));
        }
        model.entries.push_back(fields);
    }
    return model;
}

// What a deletion of entry `deleted` must give: a refusal (with what it names), or bytes.
struct Expected {
    Refusal refusal = Refusal::None;
    std::size_t quotedEntry = 0;
    std::size_t markOffset = 0;
    std::size_t afterMark = 0;
    std::string bytes;
};

Expected expectedDeletion(const ModelRoster& model, std::string_view file, std::size_t deleted) {
    Expected expected;
    for (std::size_t k = 1; k <= model.entries.size(); ++k) {
        for (const std::string& field : model.entries[k - 1]) {
            if (field.find('"') != std::string::npos) {
                expected.refusal = Refusal::DoubleQuote;
                expected.quotedEntry = k;
                return expected;
            }
        }
    }
    if (const std::size_t mark = file.find('\x1a'); mark != std::string_view::npos) {
        const std::string_view after = file.substr(mark + 1);
        if (after.find_first_not_of(std::string_view("\x1a\0", 2)) != std::string_view::npos) {
            expected.refusal = Refusal::BytesAfterEndMark;
            expected.markOffset = mark;
            expected.afterMark = after.size();
            return expected;
        }
    }
    for (std::size_t k = 1; k <= model.entries.size(); ++k)
        if (k != deleted) zelk::appendQuotedRecord(expected.bytes, model.entries[k - 1]);
    return expected;
}

Fields fieldsOf(const zelk::PlayerEntry& entry) {
    Fields fields;
    fields[0] = entry.playerName;
    fields[1] = entry.lastPlayed;
    for (std::size_t i = 0; i < entry.carried.size(); ++i) fields[2 + i] = entry.carried[i];
    fields[10] = entry.realName;
    return fields;
}

std::vector<Fields> entriesOf(const zelk::Roster& roster) {
    std::vector<Fields> entries;
    for (std::size_t k = 1; k <= roster.count(); ++k)
        entries.push_back(fieldsOf(zelk::entryAt(roster, k)));
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    zelk::fuzz::enterScratchFolder();
    zelk::fuzz::writeScratchFile(zelk::RosterFileName, data, size);
    const ModelRoster model = readModel();

    const zelk::RosterParse parse = zelk::parseRoster(file);
    check(parse.complete == model.complete);
    check(entriesOf(parse.roster) == model.entries);
    if (!model.complete) return 0;

    // Every entry number, and none (0) and one past the last.
    for (std::size_t deleted = 0; deleted <= model.entries.size() + 1; ++deleted) {
        const Expected expected = expectedDeletion(model, file, deleted);
        zelk::RosterRewrite rewrite = zelk::rosterRewrite(parse.roster, deleted);
        check(rewrite.refusal == expected.refusal);
        check(rewrite.quotedEntry == expected.quotedEntry);
        if (expected.refusal == Refusal::BytesAfterEndMark)
            check(rewrite.afterMark.offset == expected.markOffset);
        check(rewrite.afterMark.count == expected.afterMark);
        check(rewrite.bytes == expected.bytes);
        if (expected.refusal != Refusal::None) break;  // the same for every entry

        // The roster after the rewrite, worked out, is the roster read from its bytes.
        const zelk::RosterParse again = zelk::parseRoster(rewrite.bytes.view());
        std::optional<zelk::Roster> rewritten =
            zelk::rewrittenRoster(zelk::parseRoster(file).roster, deleted, rewrite.bytes);
        check(rewritten.has_value() && again.complete);
        check(zelk::rosterText(*rewritten) == zelk::rosterText(again.roster));
        check(entriesOf(*rewritten) == entriesOf(again.roster));
        check(zelk::entriesWithDoubleQuote(*rewritten).empty());
    }
    return 0;
}
