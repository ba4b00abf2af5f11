// The news and mail files written anew with their two heading records.
#include "common/files/headed_text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/unit/unit_helpers.h"

namespace zelk {
namespace {

// Checks that a reset leaves the news and mail files holding just their two heading records,
// comparing raw bytes so that the CR LF ends count too.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ResetHeadedTextFiles, ExactlyTheTwoHeadingRecords) {
    const testing_helpers::ScratchFolder folder;
    const std::string news = folder.file("ZELK.TXT");
    const std::string mail = folder.file("MAIL.TXT");
    std::string oldNews;
    // 3600 bytes of old news, far more than the 96 expected later, so a tail left behind by the
    // reset would show.
    for (int i = 0; i < 200; ++i) oldNews += "\"SOME NEWS\",\"12\"\r\n";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the reset runs.
    std::ofstream(news, std::ios::binary) << oldNews;

    const std::string indent(30, ' ');
    const std::string underline = "\"" + indent + "---------\",\"12\"\r\n";
    const std::string newsHeading = "\"" + indent + "ZELK NEWS\",\"12\"\r\n" + underline;
    const std::string mailHeading = "\"" + indent + "USER MAIL\",\"12\"\r\n" + underline;
    // The second round starts from files that already hold the headings: appending would double
    // them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FileRun run;
        ASSERT_FALSE(resetHeadedTextFiles(run, news, mail));  // the mail file missing at first
        EXPECT_EQ(readFile(news), newsHeading);
        EXPECT_EQ(readFile(mail), mailHeading);
        // Each record is 41 bytes of quoted text, 5 of `,"12"` and 2 of CR LF: 48, twice.
        EXPECT_EQ(readFile(news).size(), 96u);
    }
}

}  // namespace
}  // namespace zelk
