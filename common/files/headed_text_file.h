// The news file ZELK.TXT and the mail file MAIL.TXT, written anew with their two
// heading records only.
#pragma once

#include <string>
#include <string_view>

#include "common/files/data_file.h"
#include "common/files/file_run.h"

namespace zelk {

inline constexpr const char* NewsFileName = "ZELK.TXT";
inline constexpr const char* MailFileName = "MAIL.TXT";
inline constexpr std::string_view NewsTitle = "ZELK NEWS";
inline constexpr std::string_view MailTitle = "USER MAIL";

// The two heading records of a file with this title, as the reset writes them: record 1 is
// 30 spaces and the title, record 2 the underline; both with the second field "12".
std::string headingRecords(std::string_view title);

// Writes ZELK.TXT and MAIL.TXT anew (the files of the current folder, or those named) with their
// two heading records. Both are opened, locked and their new contents written and flushed
// beside them first, so that a file refused on opening or a disk without room for either
// leaves both as they were, backups included; then the news takes its place (and is kept as its
// backup right before), then the mail, so that a failure on the mail file leaves the news reset
// (and kept). A termination signal that arrives between the two leaves the mail as it was
// (interrupted()). Returns the failure, naming its file, or nothing.
FileFailure resetHeadedTextFiles(FileRun& run, std::string_view newsFile = NewsFileName,
                                 std::string_view mailFile = MailFileName);

}  // namespace zelk
