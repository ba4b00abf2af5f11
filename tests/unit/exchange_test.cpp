// The exchange formats: CSV as RFC 4180 has it, and JSON Lines rows with their members in order,
// each a JSON integer or a JSON string.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/exchange/csv.h"
#include "common/exchange/json_rows.h"
#include "common/values/code_page_437.h"

namespace zelk {
namespace {

using Fields = std::vector<std::string>;

// The views point into the caller's records, which outlive the loop, and the records follow one
// another in a single string.
std::string csvOf(const std::vector<Fields>& records) {
    std::string out;
    for (const Fields& record : records) {
        const std::vector<std::string_view> views(record.begin(), record.end());
        appendCsvRecord(out, views);
    }
    return out;
}

// Goes both ways for each case: the record must be written as shown, and that text must read back
// to the same fields. Spaces alone bring no quotes, and a record of one empty field is an empty
// line. The strings with a NUL are built with their length, as a literal converted to std::string
// would end at the NUL: 5 bytes of "café", a comma, the NUL and CRLF make 9.
TEST(Csv, FieldsAreQuotedWhereTheyMustBeAndRecordsEndInCrlf) {
    const struct {
        Fields record;
        std::string written;
    } rows[] = {
        {{"cell", "money", "store"}, "cell,money,store\r\n"},
        {{"1", "", " a "}, "1,, a \r\n"},
        {{"SMITH, JOHN"}, "\"SMITH, JOHN\"\r\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        {{"two\nlines", "cr\r"}, "\"two\nlines\",\"cr\r\"\r\n"},
        {{""}, "\r\n"},
        {{"\xef\xbb\xbfx"}, "\"\xef\xbb\xbfx\"\r\n"},  // not taken for the file's byte order mark
        {{"caf\xc3\xa9", std::string("\0", 1)}, std::string("caf\xc3\xa9,\0\r\n", 9)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.record));
        EXPECT_EQ(csvOf({row.record}), row.written);
        const CsvReading back = readCsv(row.written);
        // ASSERT, because records[0] below exists only if the reading gave a record.
        ASSERT_EQ(back.error, "");
        ASSERT_EQ(back.records.size(), 1u);
        EXPECT_EQ(back.records[0].fields, row.record);
    }
}

TEST(Csv, ReadingTheCasesOfRfc4180) {
    // The literal with the byte order mark is split in two because a hex escape takes as many hex
    // digits as follow, and the 'c' and 'e' of "cell" would join \xbf.
    const struct {
        std::string input;
        std::vector<Fields> records;
        std::vector<std::size_t> lines;  // where each record begins
    } rows[] = {
        {"", {}, {}},
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},  // LF, and no line end at the end
        {"\"a,b\",c\n", {{"a,b", "c"}}, {1}},
        {"\"a\"\"b\",\"\"\"\"\n", {{"a\"b", "\""}}, {1}},
        {"\"one\r\ntwo\nthree\",x\r\ny\r\n", {{"one\r\ntwo\nthree", "x"}, {"y"}}, {1, 4}},
        {"a,\n,b\n,\n", {{"a", ""}, {"", "b"}, {"", ""}}, {1, 2, 3}},
        {"a,", {{"a", ""}}, {1}},
        {"a\n\nb\n", {{"a"}, {""}, {"b"}}, {1, 2, 3}},  // an empty line in the middle
        {"\"\"\n", {{""}}, {1}},
        {"\xef\xbb\xbf"
         "cell,money\r\n1,2\r\n",
         {{"cell", "money"}, {"1", "2"}},
         {1, 2}},
        {" a , b \n", {{" a ", " b "}}, {1}},  // spaces are part of a field
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        const CsvReading reading = readCsv(row.input);
        ASSERT_EQ(reading.error, "");
        std::vector<Fields> records;
        std::vector<std::size_t> lines;
        for (const CsvRecord& record : reading.records) {
            records.push_back(record.fields);
            lines.push_back(record.line);
        }
        EXPECT_EQ(records, row.records);
        EXPECT_EQ(lines, row.lines);
    }
}

TEST(Csv, MalformedInputIsRefusedNamingTheLine) {
    const struct {
        std::string input;
        std::string error;
    } rows[] = {
        {"a,b\n\"open,c\nd\n", "line 2: a quoted field that does not end"},
        {"a\n\"x\"y,z\n", "line 2: text after the closing quote of a field"},
        {"\"two\nlines\" ,x\n", "line 2: text after the closing quote of a field"},
        {"ab\"c\n", "line 1: a double quote inside a field that does not begin with one"},
        {"a,b\rc\n", "line 1: a carriage return that ends no line"},
        {"a\r", "line 1: a carriage return that ends no line"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        EXPECT_EQ(readCsv(row.input).error, row.error);
    }
}

TEST(JsonRows, MembersInTheOrderGivenNumbersBareTextsEscapedAsJsonRequires) {
    // Eleven bytes, with the length given because the first is a NUL. The members hold a view of
    // this string, so it needs a name and must last until the line is written.
    const std::string store = utf8FromCp437(std::string("\0Caf\x82 \"\\\x01\x7f\xff", 11));
    const JsonOutMember members[] = {
        {"cell", std::int64_t{5}},          {"cellNumber", std::int64_t{-1}},
        {"store", std::string_view(store)}, {"bombInCell", std::string_view("")},
        {"a", std::string_view("\t\n")},
    };
    std::string out;
    appendJsonLine(out, members);
    EXPECT_EQ(out,
              "{\"cell\":5,\"cellNumber\":-1,\"store\":\"\\u0000Caf\xc3\xa9 \\\"\\\\☺⌂\xc2\xa0\","
              "\"bombInCell\":\"\",\"a\":\"\\t\\n\"}\n");
    EXPECT_EQ(asciiJsonString("caf\xc3\xa9\x1b"), "\"caf\\u00e9\\u001b\"");
}

// The direct form of a field's JSON string is the library's, for every byte.
TEST(JsonRows, TheJsonStringOfCodePage437BytesIsTheLibrarysOfTheirUtf8) {
    // An int, since a byte-sized counter would wrap round before it reached 256.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // The letters on both sides show that the byte's own form neither swallows nor spoils its
        // neighbours. The count of 1 lets the NUL in as well.
        const std::string bytes = "a" + std::string(1, static_cast<char>(b)) + "z";
        const std::string text = utf8FromCp437(bytes);
        const JsonOutMember member[] = {{"k", std::string_view(text)}};
        std::string line;
        appendJsonLine(line, member);
        // The frame around the value is written by hand, as appendCp437JsonString gives just the
        // quoted string. It takes the raw bytes, while the other side starts from their UTF-8.
        std::string direct = "{\"k\":";
        appendCp437JsonString(direct, bytes);
        EXPECT_EQ(direct + "}\n", line);
    }
}

std::string describedRow(const JsonReading& reading) {
    if (!reading.error.empty()) return reading.error;
    std::string text;
    for (const JsonRow& row : reading.rows) {
        text += std::to_string(row.line) + ":";
        for (const JsonInMember& member : row.members)
            text += " " + member.key + (member.kind == JsonValueKind::Number ? "=" : "=\"") +
                    member.value + (member.kind == JsonValueKind::Number ? "" : "\"");
        text += ";";
    }
    return text;
}

// The 7 in the results is the line number passed in, and the columns count from 1: in {"cell": 1}
// {"cell": 2} the second brace is character 13. Numbers are compared as text, so one of thirty
// digits must come through whole. The syntax errors are compared word for word, so a change in the
// library's wording shows up here.
TEST(JsonRows, ARowIsOneObjectOfIntegersAndTextsEachKeyOnce) {
    const struct {
        std::string line;
        std::string read;  // the members, or the refusal
    } rows[] = {
        {R"({"cell": 5, "money": -120, "store": "Caf\u00e9"})",
         "7: cell=5 money=-120 store=\"Caf\xc3\xa9\";"},
        {R"({})", "7:;"},
        {R"( {"a":"\u0000"} )", std::string("7: a=\"\0\";", 9)},
        {R"({"a": 18446744073709551615, "b": -9223372036854775808})",
         "7: a=18446744073709551615 b=-9223372036854775808;"},
        {R"({"a": 123456789012345678901234567890})", "7: a=123456789012345678901234567890;"},
        {R"({"money": 1, "money": 2})", "line 7: key \"money\" given twice"},
        {R"({"money": 1.5})", "line 7: key \"money\": 1.5 is not an integer"},
        {R"({"money": 1e3})", "line 7: key \"money\": 1e3 is not an integer"},
        {R"({"money": -0.0})", "line 7: key \"money\": -0.0 is not an integer"},
        {R"({"path": {"a": 1}})",
         "line 7: key \"path\": an object where a number or a text belongs"},
        {R"({"path": [1, 2]})", "line 7: key \"path\": an array where a number or a text belongs"},
        {R"({"money": true})", "line 7: key \"money\": true is neither a number nor a text"},
        {R"({"money": null})", "line 7: key \"money\": null is neither a number nor a text"},
        {R"({"caf\u00e9": null})",
         "line 7: key \"caf\\u00e9\": null is neither a number nor a text"},
        {R"([{"cell": 1}])", "line 7: not a JSON object"},
        {R"(5)", "line 7: not a JSON object"},
        {R"("text")", "line 7: not a JSON object"},
        {R"({"cell": 1} {"cell": 2})",
         "line 7, column 13: syntax error while parsing value - unexpected '{'; expected end of "
         "input"},
        {R"({"cell": 1)",
         "line 7, column 11: syntax error while parsing object - unexpected end of input; "
         "expected '}'"},
        {"{\"a\": \"\x1b[2J\"}",
         "line 7, column 8: syntax error while parsing value - invalid string: control character "
         "U+001B (ESC) must be escaped to \\\\u001B; last read: '\"<U+001B>'"},
        {"{\"a\": \"\xff\"}",
         "line 7, column 8: syntax error while parsing value - invalid string: ill-formed UTF-8 "
         "byte; last read: '\"\\xff'"},
        {"",
         "line 7, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
        // The cases where the direct reading of the plain form gives way to the library's.
        {R"({"": 1, "": 2})", "line 7: key \"\" given twice"},
        {R"({"a": -0, "b": "x\/y\t"})", "7: a=0 b=\"x/y\t\";"},
        {R"({"a": "\ud83d\ude00"})", "7: a=\"\xf0\x9f\x98\x80\";"},
        {R"({"a": 0123})",
         "line 7, column 10: syntax error while parsing object - unexpected number literal; "
         "expected '}'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // Both entry points go through the same table, so a row must give the same members or the
        // same refusal by either way.
        EXPECT_EQ(describedRow(readJsonRow(row.line, 7)), row.read);
        EXPECT_EQ(describedRow(readJsonRowByLibrary(row.line, 7)), row.read);
    }
    // What the direct reading takes: the plain rows, never what the library refuses.
    std::vector<JsonInMember> members;
    // Relies on the first row of the table being a plain one with three members; a row put before
    // it would change what is tested here.
    EXPECT_TRUE(readPlainJsonRow(rows[0].line, members));
    EXPECT_EQ(members.size(), 3u);
    EXPECT_TRUE(readPlainJsonRow(R"({"a": -0, "b": "x\/y\t"})", members));
    // Declining is not refusing: the surrogate pair is a valid row that the table above reads in
    // full, while 1.5 and the broken UTF-8 are errors there.
    for (const std::string_view declined :
         {R"({"a": 18446744073709551615})", R"({"a": "\ud83d\ude00"})", R"({"": 1, "": 2})",
          R"({"money": 1.5})", R"({"cell": 1} x)", "{\"a\": \"\xff\"}"})
        EXPECT_FALSE(readPlainJsonRow(declined, members)) << declined;
}

TEST(JsonRows, LinesEndInLfOrCrlfEmptyOnesAreSkippedTheFirstBadOneStops) {
    EXPECT_EQ(describedRow(readJsonLines("{\"a\":1}\r\n\n{\"b\":\"x\"}\n\r\n{\"c\":2}")),
              "1: a=1;3: b=\"x\";5: c=2;");
    EXPECT_EQ(describedRow(readJsonLines("")), "");
    EXPECT_EQ(describedRow(readJsonLines("{\"a\":1}\n{\"a\":1,\"a\":2}\n{\"c\":\n")),
              "line 2: key \"a\" given twice");
}

}  // namespace
}  // namespace zelk
