// Sequential text files of quoted, comma-separated fields, named by small file numbers
// (1 to 255, each holding at most one open file). Every failure ends the program with the
// fatal report.
// Writing replaces the named file safely: the new contents are kept until the file number is
// closed, then go to a temporary file beside the file, which is flushed and renamed over it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk {

// Opens an existing file for reading from its first byte ("File not found" when missing).
void openForReading(std::string_view fileName, int fileNumber);
// Opens the file for writing from its first byte: created when missing, its old contents
// replaced at close. A file that may not be written is refused here ("Path/File access
// error"); a symbolic link names the file it points to.
void openForWriting(std::string_view fileName, int fileNumber);
// The next field: quoted, or up to a comma or a line end. NUL bytes are dropped; a byte 26
// ends the data. Nothing but spaces left: "Input past end of file".
std::string readField(int fileNumber);
// True when no further byte can be read (physical end, or a byte 26 met). Consumes nothing.
bool atEnd(int fileNumber);
// Appends one record: every field between double quotes, commas between, CR LF after.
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
