// Sequential text files of quoted, comma-separated fields. A file being read or written is a
// value its caller holds; every step answers with what happened (FileFailure, naming the file),
// and the program decides what becomes of a failure.
// Reading takes the whole file when it is opened. Writing replaces the named file safely
// (replacement.h): the new contents are kept until the writer is closed, then put in place
// under the file's lock; a writer still open at the end of the program is abandoned, the old
// file left as it was.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/files/replacement.h"
#include "common/files/whole_file.h"

namespace zelk {

// The byte that ends the readable data of a text file (Ctrl-Z).
inline constexpr char EndOfData = 26;

// Appends one record in the quoted form: every field between double quotes, commas between,
// CR LF after; the fields exactly as they are (no escaping).
void appendQuotedRecord(std::string& out, std::span<const std::string> fields);
void appendQuotedRecord(std::string& out, std::span<const std::string_view> fields);
void appendQuotedRecord(ByteBuffer& out, std::span<const std::string_view> fields);

// ---- reading ----

// A text file read whole: its readable data (the bytes before the first byte 26, NUL bytes
// dropped) and the position of the next field.
struct TextReader {
    std::string data;
    std::size_t position = 0;
    std::string name;  // the file's, for a failure
};
// Reads an existing file from its first byte ("File not found" when missing).
FileFailure openForReading(TextReader& reader, std::string_view fileName);
// The next field into `field`: quoted, or up to a comma or a line end. Nothing but spaces left:
// "Input past end of file", with `field` empty.
FileFailure readField(TextReader& reader, std::string& field);
// True when no further byte can be read (physical end, or a byte 26 met). Consumes nothing.
bool atEnd(const TextReader& reader);

// ---- writing ----

// A text file being written: the contents so far, and the file they will replace.
struct TextWriter {
    ByteBuffer contents;
    Replacement target;
    const FileSnapshot* expected = nullptr;  // a rewrite: the read the file must still match
};

// From openForWriting to its close or abandon.
bool isOpen(const TextWriter& writer);
// Opens the file for writing from its first byte: created when missing, its old contents
// replaced at close. A file that may not be written, or that is not a regular file, is
// refused here ("Path/File access error"); so is a symbolic link that leads nowhere. A link
// that leads to a file names that file. The change is noted in `run` once it is made.
FileFailure openForWriting(TextWriter& writer, std::string_view fileName, FileRun& run);

enum class RewriteOutcome {
    Done,     // opened, or put in place
    Changed,  // the file is no longer the one read, or no longer holds its bytes
    InUse,    // another program held the file's lock for the whole wait
    Failed,   // see the failure
};
struct RewriteResult {
    RewriteOutcome outcome = RewriteOutcome::Done;
    FileFailure failure;  // for Failed
};
// As openForWriting, for contents made from the read `wasRead`, which must stay alive until
// the writer is closed: Changed (and the writer stays closed) when the name no longer leads
// to the file that was read.
RewriteResult openForRewriting(TextWriter& writer, std::string_view fileName,
                               const FileSnapshot& wasRead, FileRun& run);
// Appends one record in the quoted form (appendQuotedRecord). Bytes written to a writer that
// is not open are dropped (its close says "Bad file name or number").
void writeQuotedRecord(TextWriter& writer, std::span<const std::string> fields);
void writeQuotedRecord(TextWriter& writer, std::span<const std::string_view> fields);
// Appends bytes as they are (records already in the quoted form).
void writeText(TextWriter& writer, std::string_view bytes);
// Appends bytes made elsewhere (whole records in the quoted form): taken over without a copy
// when nothing was written before.
void writeBytes(TextWriter& writer, ByteBuffer bytes);
// Takes the file's lock and, by rename, writes and flushes its new contents (complete here)
// to the temporary file that close then puts in place: for a change of several files, so that
// one whose contents cannot be written fails before any of them is changed or kept. The
// failures are close's; the writer is let go after one.
FileFailure prepareWriting(TextWriter& writer);
// Completes the file: put in place under the file's lock (see replacement.h); a writer that is
// not open is ignored. A lock held elsewhere for the whole wait is "Permission denied"; a file
// swapped for another meanwhile "Path/File access error". The writer is let go in any case.
FileFailure close(TextWriter& writer);
// Closes a writer opened with openForRewriting: the new contents are put in place only if,
// under the lock, the file still is the one read and holds its bytes. Changed or InUse:
// nothing was written. Done, with `written`: the contents put in place are moved there.
RewriteResult closeRewriting(TextWriter& writer, ByteBuffer* written = nullptr);
// Abandons a writer: the old file stays as it was; nothing when it is not open.
void abandon(TextWriter& writer);

}  // namespace zelk
