// The news and mail files written anew with their two heading records.
#include "common/files/headed_text_file.h"

#include <array>
#include <string>

#include "common/files/text_file.h"
#include "common/program_end/program_end.h"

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

void resetHeadedTextFiles(std::string_view newsFile, std::string_view mailFile) {
    TextWriter news;
    TextWriter mail;
    openForWriting(news, newsFile);
    openForWriting(mail, mailFile);
    writeText(news, headingRecords(NewsTitle));
    writeText(mail, headingRecords(MailTitle));
    prepareWriting(news);
    prepareWriting(mail);
    close(news);
    // Between the two files, so that a termination signal never cuts one in half.
    actOnPendingSignal();
    close(mail);
}

}  // namespace zelk
