// JSON Lines rows: any line is read or refused without a fault, naming its line; a row read
// comes back the same when written and read again; a line that the direct reader of the plain
// form takes is one the library reads to the same members, so that the reading of every line is
// the library's; and the direct JSON string of code page 437 bytes is the one the library writes
// of their UTF-8, on the same bytes.
#include "common/exchange/json_rows.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/values/code_page_437.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameMembers(const std::vector<zelk::JsonInMember>& a,
                 const std::vector<zelk::JsonInMember>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].kind != b[i].kind || a[i].value != b[i].value)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<zelk::JsonInMember> plain;
    const zelk::JsonReading byLibrary = zelk::readJsonRowByLibrary(input, 3);
    if (zelk::readPlainJsonRow(input, plain)) {
        check(byLibrary.error.empty());
        check(sameMembers(byLibrary.rows.at(0).members, plain));
    }
    const zelk::JsonReading reading = zelk::readJsonRow(input, 3);
    check(reading.error == byLibrary.error);
    if (!reading.error.empty()) {
        check(reading.error.starts_with("line 3"));
        check(reading.rows.empty());
    } else {
        check(reading.rows.size() == 1);
        const std::vector<zelk::JsonInMember>& members = reading.rows[0].members;
        std::vector<zelk::JsonOutMember> out;
        bool writable = true;
        std::vector<std::int64_t> numbers(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            const zelk::JsonInMember& member = members[i];
            if (member.kind == zelk::JsonValueKind::Text) {
                out.push_back({member.key, std::string_view(member.value)});
                continue;
            }
            const char* end = member.value.data() + member.value.size();
            const auto parsed = std::from_chars(member.value.data(), end, numbers[i]);
            if (parsed.ec != std::errc() || parsed.ptr != end) {
                writable = false;  // beyond 64 bits: the writer takes no such number
                break;
            }
            out.push_back({member.key, numbers[i]});
        }
        if (writable) {
            std::string line;
            zelk::appendJsonLine(line, out);
            check(line.ends_with('\n') && line.find('\n') == line.size() - 1);
            line.pop_back();
            const zelk::JsonReading again = zelk::readJsonRow(line, 3);
            check(again.error.empty());
            check(sameMembers(again.rows.at(0).members, members));
        }
    }

    // The same bytes as a field's code page 437 text: the direct form and the library's.
    const std::string text = zelk::utf8FromCp437(input);
    const zelk::JsonOutMember member[] = {{"k", std::string_view(text)}};
    std::string line;
    zelk::appendJsonLine(line, member);
    std::string direct = "{\"k\":";
    zelk::appendCp437JsonString(direct, input);
    check(direct + "}\n" == line);
    return 0;
}
