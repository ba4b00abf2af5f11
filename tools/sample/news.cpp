// Sample news file ZELK.TXT and mail file MAIL.TXT: the two heading records the game expects,
// followed by a few lines of news and mail, so that zelkfix's reset has something to discard.
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/sample/sample.h"

namespace sample {

namespace {

// One record in the quoted field form: each field in double quotes, commas between, CR LF.
std::string quotedRecord(std::initializer_list<std::string> fields) {
    std::string line;
    bool first = true;
    for (const std::string& field : fields) {
        if (!first) line += ',';
        first = false;
        line += '"';
        line += field;
        line += '"';
    }
    line += "\r\n";
    return line;
}

// The two heading records: 30 spaces and the 9-character title, then the underline.
std::string headingRecords(const std::string& title) {
    const std::string indent(30, ' ');
    return quotedRecord({indent + title, "12"}) + quotedRecord({indent + "---------", "12"});
}

}  // namespace

std::string sampleNews() {
    std::string news = headingRecords("ZELK NEWS");
    for (const char* item : {
             "RAZOR TOOK OVER THE LAUNDRY IN CELL 17",
             "A BOMB WENT OFF IN CELL 212 - NOBODY WAS HOME",
             "THE WARDEN DOUBLED THE GUARDS ON BLOCK C",
             "SNAKE AND THE COBRAS NOW GUARD CELL 44",
         }) {
        news += quotedRecord({item, "12"});
    }
    return news;
}

std::string sampleMail() {
    std::string mail = headingRecords("USER MAIL");
    for (const char* item : {
             "TO SNAKE FROM RAZOR: STAY OUT OF MY LAUNDRY",
             "TO ALL FROM THE WARDEN: LIGHTS OUT AT TEN",
         }) {
        mail += quotedRecord({item, "12"});
    }
    return mail;
}

}  // namespace sample
