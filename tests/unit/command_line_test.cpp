// How a refused argument is shown: every byte that is not printable ASCII escaped.
#include "common/program_end/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

TEST(EscapedArgument, PrintableAsciiAsItIsEverythingElseAsHex) {
    const struct {
        std::string argument;
        std::string shown;
    } rows[] = {
        {"", ""},
        {"-h", "-h"},
        {" ~'\"", " ~'\""},
        {"a\\b", "a\\\\b"},
        {std::string("\0\x01\x1f", 3), "\\x00\\x01\\x1f"},
        {"\x1b[2J\r\n\t", "\\x1b[2J\\x0d\\x0a\\x09"},
        {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
        {"\xc3\xa9t\xc3\xa9", "\\xc3\\xa9t\\xc3\\xa9"},
    };
    for (const auto& row : rows) EXPECT_EQ(escapedArgument(row.argument), row.shown) << row.shown;
}

}  // namespace
}  // namespace zelk
