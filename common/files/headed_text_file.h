// The news file ZELK.TXT and the mail file MAIL.TXT, written anew with their two
// heading records only.
#pragma once

#include <string>
#include <string_view>

namespace zelk {

inline constexpr const char* NewsFileName = "ZELK.TXT";
inline constexpr const char* MailFileName = "MAIL.TXT";
inline constexpr std::string_view NewsTitle = "ZELK NEWS";
inline constexpr std::string_view MailTitle = "USER MAIL";

// The two heading records of a file with this title, as the reset writes them: record 1 is
// 30 spaces and the title, record 2 the underline; both with the second field "12".
std::string headingRecords(std::string_view title);

// Writes the file anew with its two heading records.
void writeHeadedTextFile(std::string_view fileName, std::string_view title);

}  // namespace zelk
