// Sequential text files of quoted, comma-separated fields. A file being read or written is a
// value its caller holds; every failure ends the program with the fatal report.
// Reading takes the whole file when it is opened. Writing replaces the named file safely
// (safe_write.h): the new contents are kept until the writer is closed, then put in place
// under the file's lock; a writer still open at the end of the program is abandoned, the old
// file left as it was.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/files/safe_write.h"
#include "common/files/whole_file.h"

namespace zelk {

// The byte that ends the readable data of a text file (Ctrl-Z).
inline constexpr char EndOfData = 26;

// Appends one record in the quoted form: every field between double quotes, commas between,
// CR LF after; the fields exactly as they are (no escaping).
void appendQuotedRecord(std::string& out, std::span<const std::string> fields);
void appendQuotedRecord(std::string& out, std::span<const std::string_view> fields);

// ---- reading ----

// A text file read whole: its readable data (the bytes before the first byte 26, NUL bytes
// dropped) and the position of the next field.
struct TextReader {
    std::string data;
    std::size_t position = 0;
};
// Reads an existing file from its first byte ("File not found" when missing).
void openForReading(TextReader& reader, std::string_view fileName);
// The next field: quoted, or up to a comma or a line end. Nothing but spaces left: "Input
// past end of file".
std::string readField(TextReader& reader);
// True when no further byte can be read (physical end, or a byte 26 met). Consumes nothing.
bool atEnd(const TextReader& reader);

// ---- writing ----

// A text file being written: the contents so far, and the file they will replace.
struct TextWriter {
    ByteBuffer contents;
    Replacement target;
    const FileSnapshot* expected = nullptr;  // a rewrite: the read the file must still match
};

// From openForWriting to its close, abandon, or the program's end (closeAll).
bool isOpen(const TextWriter& writer);
// Opens the file for writing from its first byte: created when missing, its old contents
// replaced at close. A file that may not be written, or that is not a regular file, is
// refused here ("Path/File access error"); so is a symbolic link that leads nowhere. A link
// that leads to a file names that file.
void openForWriting(TextWriter& writer, std::string_view fileName);

enum class RewriteOutcome {
    Done,     // opened, or put in place
    Changed,  // the file is no longer the one read, or no longer holds its bytes
    InUse,    // another program held the file's lock for the whole wait
};
// As openForWriting, for contents made from the read `wasRead`, which must stay alive until
// the writer is closed: Changed (and the writer stays closed) when the name no longer leads
// to the file that was read.
RewriteOutcome openForRewriting(TextWriter& writer, std::string_view fileName,
                                const FileSnapshot& wasRead);
// Appends one record in the quoted form (appendQuotedRecord).
void writeQuotedRecord(TextWriter& writer, std::span<const std::string> fields);
void writeQuotedRecord(TextWriter& writer, std::span<const std::string_view> fields);
// Appends bytes as they are (records already in the quoted form).
void writeText(TextWriter& writer, std::string_view bytes);
// Appends `count` bytes for the caller to fill at once (records made in place); returns where
// they begin, valid until the next write.
char* extendText(TextWriter& writer, std::size_t count);
// Makes room for `bytes` more bytes, so that a long file is not moved as it grows; the first
// `expected` of them (the bytes the caller expects to write) are made present at once
// (populatePages).
void reserveOutput(TextWriter& writer, std::size_t bytes, std::size_t expected = 0);
// Takes the file's lock and, by rename, writes and flushes its new contents (complete here)
// to the temporary file that close then puts in place: for a change of several files, so that
// one whose contents cannot be written fails before any of them is changed or kept. Failures
// are fatal, as for close.
void prepareWriting(TextWriter& writer);
// Completes the file: put in place under the file's lock (see safe_write.h); a writer that is
// not open is ignored. A lock held elsewhere for the whole wait ends with "Permission
// denied"; a file swapped for another meanwhile with "Path/File access error".
void close(TextWriter& writer);
// Closes a writer opened with openForRewriting: the new contents are put in place only if,
// under the lock, the file still is the one read and holds its bytes. Changed or InUse:
// nothing was written. Other failures are fatal, as for close. Done, with `written`: the
// contents put in place are moved there.
RewriteOutcome closeRewriting(TextWriter& writer, ByteBuffer* written = nullptr);
// Abandons a writer: the old file stays as it was; nothing when it is not open.
void abandon(TextWriter& writer);

}  // namespace zelk
