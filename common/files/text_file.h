// Sequential text files of quoted, comma-separated fields, named by small file numbers
// (1 to 255, each holding at most one open file). Every failure ends the program with the
// fatal report.
// Reading takes the whole file when it is opened. Writing replaces the named file safely
// (safe_write.h): the new contents are kept until the file number is closed, then put in
// place under the file's lock.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/files/safe_write.h"

namespace zelk {

// ---- field reading on bytes (pure) ----

// The readable data of a text file's bytes: everything before the first byte 26, with NUL
// bytes dropped. Points into `bytes`, or into `scratch` when NUL bytes had to be dropped.
std::string_view readableData(std::string_view bytes, std::string& scratch);
// Reads the field that starts at `pos` of readable data into `field` and moves `pos` past it
// and its separator (a comma, or CR with the LF after it). False, with nothing consumed but
// spaces, when only spaces or nothing remain. Inline: the roster reader runs it per field.
inline bool scanField(std::string_view data, std::size_t& pos, std::string& field);

namespace field_scan {

inline void skipSpaces(std::string_view data, std::size_t& pos) {
    while (pos < data.size() && data[pos] == ' ') ++pos;
}

// After a field: a comma is consumed, or a carriage return with the line feed after it.
inline void consumeSeparator(std::string_view data, std::size_t& pos) {
    if (pos >= data.size()) return;
    if (data[pos] == ',') {
        ++pos;
    } else if (data[pos] == '\r') {
        ++pos;
        if (pos < data.size() && data[pos] == '\n') ++pos;
    }
}

// An unquoted field: up to a comma, a CR or the end; tabs and line feeds at its start are
// removed, a line feed later is dropped, and spaces at its end are removed.
inline void scanUnquoted(std::string_view data, std::size_t& pos, std::string& field) {
    const std::size_t size = data.size();
    const char* bytes = data.data();
    field.clear();
    std::size_t at = pos;
    while (at < size && (bytes[at] == '\t' || bytes[at] == '\n')) ++at;
    for (;;) {
        std::size_t run = at;
        while (run < size && bytes[run] != ',' && bytes[run] != '\r' && bytes[run] != '\n') ++run;
        field.append(bytes + at, run - at);
        at = run;
        if (at < size && bytes[at] == '\n') {
            ++at;
            continue;
        }
        break;
    }
    pos = at;
    consumeSeparator(data, pos);
    std::size_t last = field.find_last_not_of(' ');
    field.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace field_scan

inline bool scanField(std::string_view data, std::size_t& pos, std::string& field) {
    field_scan::skipSpaces(data, pos);
    const std::size_t size = data.size();
    if (pos >= size) return false;
    const char* bytes = data.data();
    if (bytes[pos] != '"') {
        field_scan::scanUnquoted(data, pos, field);
        return true;
    }
    // Quoted: every byte up to the next double quote (or the end), exactly.
    const std::size_t from = pos + 1;
    std::size_t to = from;
    while (to < size && bytes[to] != '"') ++to;
    field.assign(bytes + from, to - from);
    pos = to < size ? to + 1 : size;
    field_scan::skipSpaces(data, pos);
    field_scan::consumeSeparator(data, pos);
    return true;
}

// ---- file numbers ----

// Opens an existing file for reading from its first byte ("File not found" when missing).
void openForReading(std::string_view fileName, int fileNumber);
// Opens the file for writing from its first byte: created when missing, its old contents
// replaced at close. A file that may not be written, or that is not a regular file, is
// refused here ("Path/File access error"); so is a symbolic link that leads nowhere. A link
// that leads to a file names that file.
void openForWriting(std::string_view fileName, int fileNumber);

enum class RewriteOutcome {
    Done,     // opened, or put in place
    Changed,  // the file is no longer the one read, or no longer holds its bytes
    InUse,    // another program held the file's lock for the whole wait
};
// As openForWriting, for contents made from the read `wasRead`, which must stay alive until
// the number is closed: Changed (and the number stays closed) when the name no longer leads
// to the file that was read.
RewriteOutcome openForRewriting(std::string_view fileName, int fileNumber,
                                const FileSnapshot& wasRead);
// Closes a number opened with openForRewriting: the new contents are put in place only if,
// under the lock, the file still is the one read and holds its bytes. Changed or InUse:
// nothing was written. Other failures are fatal, as for close.
RewriteOutcome closeRewriting(int fileNumber);
// The next field: quoted, or up to a comma or a line end. NUL bytes are dropped; a byte 26
// ends the data. Nothing but spaces left: "Input past end of file".
std::string readField(int fileNumber);
// True when no further byte can be read (physical end, or a byte 26 met). Consumes nothing.
bool atEnd(int fileNumber);
// Appends one record: every field between double quotes, commas between, CR LF after.
void writeQuotedRecord(int fileNumber, std::span<const std::string> fields);
// Completes the file (for writing: put in place under the file's lock, see safe_write.h);
// a number that is not open is ignored. A lock held elsewhere for the whole wait ends with
// "Permission denied"; a file swapped for another meanwhile with "Path/File access error".
void close(int fileNumber);
// Closes every open text file; registered with the program end's closeAll on the first open.
// A text file still open for writing is abandoned: the old file stays as it was and the
// temporary is removed.
void closeAllTextFiles();

}  // namespace zelk
