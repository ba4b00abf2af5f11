// Sequential text files, read whole and written whole.
//
// Reading takes the whole file into memory when it is opened (regular files only, at most
// WholeFileLimit bytes, see whole_file.h); the readable data is what comes before the first
// byte 26 (Ctrl-Z), with NUL bytes dropped, and fields are read from it by scanField.
// Writing collects the whole new contents in memory and puts them in place when the writer
// is closed, through the safe writer (safe_write.h): a temporary file renamed over the old
// one, or in place where a rename would lose what users rely on. Nothing is created before
// the contents are complete. Any failure leaves the old file as it was and ends the program
// with the fatal report; a writer left open at the end is abandoned the same way.
#include "common/files/text_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/files/field_scan.h"
#include "common/files/file_lock.h"
#include "common/program_end/program_end.h"

namespace zelk {

namespace {

// Failure places of the text files (segment 1200; the safe writer's are at 0100 and up).
constexpr FailurePlace NotOpen{0x1200, 0x0011};            // writing to a writer not open
constexpr FailurePlace AlreadyOpen{0x1200, 0x0020};        // opening a writer that is open
constexpr FailurePlace FieldPastEnd{0x1200, 0x0050};       // a field asked for past the end
constexpr FailurePlace FileSwapped{0x1200, 0x0060};        // a replaced file swapped meanwhile
constexpr FailurePlace LockHeldElsewhere{0x1200, 0x0061};  // for the whole wait

[[noreturn]] void failWith(FileFailure failure) {
    fail(failure.error, failure.place);
}

// `count` more bytes at the end of the output, for the caller to fill.
char* extend(std::string& out, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + count);
    return out.data() + at;
}
char* extend(ByteBuffer& out, std::size_t count) {
    return out.extend(count);
}

template <typename Output, typename Field>
void appendQuoted(Output& contents, std::span<const Field> fields) {
    // The record's length first: it is then put in place at once.
    std::size_t length = 2;                                        // CR LF
    for (const Field& field : fields) length += field.size() + 3;  // two quotes, a comma
    if (!fields.empty()) --length;                                 // no comma before the first
    char* out = extend(contents, length);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) *out++ = ',';
        *out++ = '"';
        out = std::copy(fields[i].begin(), fields[i].end(), out);
        *out++ = '"';
    }
    *out++ = '\r';
    *out = '\n';
}

ByteBuffer& contentsOf(TextWriter& writer) {
    if (!isOpen(writer)) fail(ErrBadFileNameOrNumber, NotOpen);
    return writer.contents;
}

void beginWriting(TextWriter& writer, std::string_view fileName, const FileSnapshot* expected) {
    if (isOpen(writer)) fail(ErrFileAlreadyOpen, AlreadyOpen);
    if (FileFailure f = beginReplacement(fileName, writer.target); f.error != 0) failWith(f);
    writer.contents.clear();
    writer.expected = expected;
}

// Puts the contents in place and closes the writer; with `written`, the contents put in place
// are moved there.
ReplaceOutcome finishWriting(TextWriter& writer, ByteBuffer* written) {
    contentsOf(writer);
    const ReplaceResult result = finishReplacement(writer.target, writer.contents, writer.expected);
    if (written != nullptr && result.outcome == ReplaceOutcome::Done)
        *written = std::move(writer.contents);
    abandon(writer);
    if (result.outcome == ReplaceOutcome::Failed) failWith(result.failure);
    return result.outcome;
}

}  // namespace

// ---- the record form and field reading, on bytes ----

void appendQuotedRecord(std::string& out, std::span<const std::string> fields) {
    appendQuoted(out, fields);
}

void appendQuotedRecord(std::string& out, std::span<const std::string_view> fields) {
    appendQuoted(out, fields);
}

std::string_view readableData(std::string_view bytes, std::string& scratch) {
    if (bytes.empty()) return bytes;
    if (const void* end = std::memchr(bytes.data(), EndOfData, bytes.size()))
        bytes =
            bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(end) - bytes.data()));
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    if (nul == nullptr) return bytes;
    scratch.clear();
    scratch.reserve(bytes.size());
    for (char c : bytes)
        if (c != 0) scratch.push_back(c);
    return scratch;
}

// ---- reading ----

void openForReading(TextReader& reader, std::string_view fileName) {
    FileSnapshot read;
    if (FileFailure f = readWholeFile(fileName, read); f.error != 0) failWith(f);
    std::string scratch;
    const std::string_view data = readableData(read.bytes.view(), scratch);
    reader.data = data.data() == scratch.data() ? std::move(scratch) : std::string(data);
    reader.position = 0;
}

bool atEnd(const TextReader& reader) {
    return reader.position >= reader.data.size();
}

std::string readField(TextReader& reader) {
    std::string field;
    if (!scanField(reader.data, reader.position, field)) fail(ErrInputPastEnd, FieldPastEnd);
    return field;
}

// ---- writing ----

void openForWriting(TextWriter& writer, std::string_view fileName) {
    beginWriting(writer, fileName, nullptr);
}

RewriteOutcome openForRewriting(TextWriter& writer, std::string_view fileName,
                                const FileSnapshot& wasRead) {
    beginWriting(writer, fileName, &wasRead);
    const Replacement& target = writer.target;
    if (target.file.isOpen() &&
        sameFile(target.opened.st_dev, target.opened.st_ino, wasRead.device, wasRead.inode))
        return RewriteOutcome::Done;
    abandon(writer);
    return RewriteOutcome::Changed;
}

void writeQuotedRecord(TextWriter& writer, std::span<const std::string> fields) {
    appendQuoted(contentsOf(writer), fields);
}

void writeQuotedRecord(TextWriter& writer, std::span<const std::string_view> fields) {
    appendQuoted(contentsOf(writer), fields);
}

void writeText(TextWriter& writer, std::string_view bytes) {
    contentsOf(writer).append(bytes);
}

char* extendText(TextWriter& writer, std::size_t count) {
    return contentsOf(writer).extend(count);
}

void reserveOutput(TextWriter& writer, std::size_t bytes, std::size_t expected) {
    ByteBuffer& contents = contentsOf(writer);
    contents.reserve(contents.size() + bytes);
    populatePages(contents.data() + contents.size(), std::min(expected, bytes));
}

bool isOpen(const TextWriter& writer) {
    return writer.target.open;
}

// A replacement that did not go through: the writer is let go and the program ends with the
// report.
void failReplacement(TextWriter& writer, const ReplaceResult& result) {
    abandon(writer);
    if (result.outcome == ReplaceOutcome::Changed) fail(ErrPathFileAccess, FileSwapped);
    if (result.outcome == ReplaceOutcome::InUse) fail(ErrPermissionDenied, LockHeldElsewhere);
    failWith(result.failure);
}

void prepareWriting(TextWriter& writer) {
    if (const ReplaceResult ready = prepareReplacement(writer.target, contentsOf(writer));
        ready.outcome != ReplaceOutcome::Done)
        failReplacement(writer, ready);
}

void close(TextWriter& writer) {
    if (!isOpen(writer)) return;
    const ReplaceOutcome outcome = finishWriting(writer, nullptr);
    if (outcome == ReplaceOutcome::Changed) fail(ErrPathFileAccess, FileSwapped);
    if (outcome == ReplaceOutcome::InUse) fail(ErrPermissionDenied, LockHeldElsewhere);
}

RewriteOutcome closeRewriting(TextWriter& writer, ByteBuffer* written) {
    switch (finishWriting(writer, written)) {
        case ReplaceOutcome::Changed:
            return RewriteOutcome::Changed;
        case ReplaceOutcome::InUse:
            return RewriteOutcome::InUse;
        default:
            return RewriteOutcome::Done;
    }
}

void abandon(TextWriter& writer) {
    releaseReplacement(writer.target);
    writer.contents = ByteBuffer();
    writer.expected = nullptr;
}

}  // namespace zelk
