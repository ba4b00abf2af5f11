// The news and mail files written anew with their two heading records.
#include "common/files/headed_text_file.h"

#include <array>
#include <string>

#include "common/files/text_file.h"

namespace zelk {

namespace {
const std::string HeadingIndent(30, ' ');
const std::string HeadingValue = "12";
// Nine hyphens, whatever the title: both files' titles ("ZELK NEWS", "USER MAIL") have nine
// characters, and the game knows the underline by this form.
const std::string Underline(9, '-');
}  // namespace

std::string headingRecords(std::string_view title) {
    const std::array<std::string, 2> titleRecord{HeadingIndent + std::string(title), HeadingValue};
    const std::array<std::string, 2> underlineRecord{HeadingIndent + Underline, HeadingValue};
    std::string records;
    appendQuotedRecord(records, titleRecord);
    appendQuotedRecord(records, underlineRecord);
    return records;
}

void writeHeadedTextFile(std::string_view fileName, std::string_view title) {
    TextWriter file;
    openForWriting(file, fileName);
    writeText(file, headingRecords(title));
    close(file);
}

}  // namespace zelk
