// Sequential text files of quoted, comma-separated fields, named by small file numbers.
// Writing replaces the named file safely: the new contents go to a temporary file beside
// it, which is flushed and renamed over the old file when the file number is closed.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk {

void openForReading(std::string_view fileName, int fileNumber);
void openForWriting(std::string_view fileName, int fileNumber);
std::string readField(int fileNumber);
bool atEnd(int fileNumber);
void writeQuotedRecord(int fileNumber, std::span<const std::string> fields);
// Completes the file (for writing: flush, sync, rename into place); a number that is not
// open is ignored.
void close(int fileNumber);
// Closes every open file, the cell file included (see registerCloser). A text file still
// open for writing is abandoned: the old file stays as it was and the temporary is removed.
void closeAll();

// Lets another file kind (the cell file) take part in closeAll. At most a few closers.
void registerCloser(void (*closer)());

}  // namespace zelk
