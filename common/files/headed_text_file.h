// The news file ZELK.TXT and the mail file MAIL.TXT, written anew with their two
// heading records only.
#pragma once

#include <string_view>

namespace zelk {

inline constexpr const char* NewsFileName = "ZELK.TXT";
inline constexpr const char* MailFileName = "MAIL.TXT";

// Writes the file anew: record 1 is 30 spaces and the 9-character title, record 2 the
// underline; both with the second field "12".
void writeHeadedTextFile(std::string_view fileName, std::string_view title);

}  // namespace zelk
