// The news and mail files written anew with their two heading records.
#include "common/files/headed_text_file.h"

#include <array>
#include <string>

#include "common/files/text_file.h"

namespace zelk {

namespace {
constexpr int HeadedFileNumber = 2;
const std::string HeadingIndent(30, ' ');
const std::string HeadingValue = "12";
// Nine hyphens, whatever the title: both files' titles ("ZELK NEWS", "USER MAIL") have nine
// characters, and the game knows the underline by this form.
const std::string Underline(9, '-');
}  // namespace

void writeHeadedTextFile(std::string_view fileName, std::string_view title) {
    openForWriting(fileName, HeadedFileNumber);
    std::array<std::string, 2> titleRecord{HeadingIndent + std::string(title), HeadingValue};
    std::array<std::string, 2> underlineRecord{HeadingIndent + Underline, HeadingValue};
    writeQuotedRecord(HeadedFileNumber, titleRecord);
    writeQuotedRecord(HeadedFileNumber, underlineRecord);
    close(HeadedFileNumber);
}

}  // namespace zelk
