#include "common/console/text_file.h"

namespace zelk {
void openForReading(std::string_view, int) {}
void openForWriting(std::string_view, int) {}
std::string readField(int) { return {}; }
bool atEnd(int) { return true; }
void writeQuotedRecord(int, std::span<const std::string>) {}
void close(int) {}
static void (*closers[4])() = {};
void registerCloser(void (*closer)()) {
    for (auto& c : closers)
        if (c == closer || c == nullptr) { c = closer; return; }
}
void closeAll() {
    for (auto& c : closers)
        if (c) c();
}
}  // namespace zelk
