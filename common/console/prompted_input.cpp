/*
 * Prints a prompt, reads one line from standard input and hands it on as text, a padded field or a
 * number.
 */
#include "common/console/prompted_input.h"

#include <iostream>

#include "common/console/answer_items.h"
#include "common/console/screen.h"

namespace zelk {
std::string promptedInput(std::string_view prompt, PromptStyle style) {
    printText(prompt);
    if (style == PromptStyle::WithQuestionMark) printText("? ");
    // The prompt has no line end, so it could stay buffered while getline waits.
    flushOutput();
    std::string line;
    // At end of input the line stays empty.
    std::getline(std::cin, line);
    return line;
}
void promptedInputField(std::string_view prompt, PromptStyle style, std::span<char> field) {
    storeFixedText(field, promptedInput(prompt, style));
}
double numericPromptedInput(std::string_view prompt, PromptStyle style, NumberKind) {
    // Text that starts with no number gives 0; "12abc" gives 12.
    return std::atof(promptedInput(prompt, style).c_str());
}
void waitForAnyKey() {}
}  // namespace zelk
