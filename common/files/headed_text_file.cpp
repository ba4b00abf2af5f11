// The news and mail files written anew with their two heading records.
#include "common/files/headed_text_file.h"

#include <array>
#include <string>

#include "common/files/text_file.h"
#include "common/system/termination.h"

namespace zelk {

namespace {
// Failure places of the news and mail files (segment 2200).
constexpr FailurePlace BetweenTheFiles{0x2200, 0x0010};  // a termination signal after the news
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

FileFailure resetHeadedTextFiles(FileRun& run, std::string_view newsFile,
                                 std::string_view mailFile) {
    TextWriter news;
    TextWriter mail;
    if (FileFailure f = openForWriting(news, newsFile, run)) return f;
    if (FileFailure f = openForWriting(mail, mailFile, run)) return f;
    writeText(news, headingRecords(NewsTitle));
    writeText(mail, headingRecords(MailTitle));
    if (FileFailure f = prepareWriting(news)) return f;
    if (FileFailure f = prepareWriting(mail)) return f;
    if (FileFailure f = close(news)) return f;
    // Between the two files, so that a termination signal never cuts one in half: the mail is
    // left as it was (its writer, let go, removes its temporary file).
    if (pendingTermination() != 0) {
        FileFailure interrupted = systemFailure(EINTR, FileStep::Transferring, BetweenTheFiles);
        interrupted.file = std::string(mailFile);
        return interrupted;
    }
    return close(mail);
}

}  // namespace zelk
