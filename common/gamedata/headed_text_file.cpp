/*
 * The one function here takes two strings and has no effect.
 */
#include "common/gamedata/headed_text_file.h"

namespace zelk {
void writeHeadedTextFile(std::string_view, std::string_view) {}
}  // namespace zelk
