// Sequential text files, read whole and written whole.
//
// Reading takes the whole file into memory when it is opened (regular files only, at most
// WholeFileLimit bytes, see whole_file.h); the readable data is what comes before the first
// byte 26 (Ctrl-Z), with NUL bytes dropped, and fields are read from it by scanField.
// Writing collects the whole new contents in memory and puts them in place when the writer
// is closed, through a replacement (replacement.h): a temporary file renamed over the old
// one, or in place where a rename would lose what users rely on. Nothing is created before
// the contents are complete. Any failure leaves the old file as it was and is answered to the
// caller; a writer left open at the end is abandoned the same way.
#include "common/files/text_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "common/files/field_scan.h"
#include "common/files/file_lock.h"

namespace zelk {

namespace {

// Failure places of the text files (segment 1200; the replacement's are at 0100 and up).
constexpr FailurePlace NotOpen{0x1200, 0x0011};            // writing to a writer not open
constexpr FailurePlace AlreadyOpen{0x1200, 0x0020};        // opening a writer that is open
constexpr FailurePlace FieldPastEnd{0x1200, 0x0050};       // a field asked for past the end
constexpr FailurePlace FileSwapped{0x1200, 0x0060};        // a replaced file swapped meanwhile
constexpr FailurePlace LockHeldElsewhere{0x1200, 0x0061};  // for the whole wait

constexpr std::string_view LockHeld = "its lock held by another program for the whole wait";

// A failure of the writer's own, naming its file.
FileFailure writerFailure(const TextWriter& writer, int error, FailurePlace place,
                          std::string_view reason) {
    FileFailure failure = refusedFailure(error, place, reason);
    failure.file = writer.target.name;
    return failure;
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

// Where the writer's bytes go; those written to a writer that is not open are dropped.
ByteBuffer& contentsOf(TextWriter& writer) {
    if (!isOpen(writer)) writer.contents.clear();
    return writer.contents;
}

FileFailure beginWriting(TextWriter& writer, std::string_view fileName,
                         const FileSnapshot* expected, FileRun& run) {
    if (isOpen(writer))
        return writerFailure(writer, ErrFileAlreadyOpen, AlreadyOpen, "opened twice");
    if (FileFailure f = beginReplacement(fileName, run, writer.target)) return f;
    writer.contents.clear();
    writer.expected = expected;
    return {};
}

// The failure that a replacement which did not go through is, for a writer without a read to
// match (close, prepareWriting).
FileFailure failureOf(const TextWriter& writer, const ReplaceResult& result) {
    switch (result.outcome) {
        case ReplaceOutcome::Done:
            return {};
        case ReplaceOutcome::Changed:
            return writerFailure(writer, ErrPathFileAccess, FileSwapped,
                                 "swapped for another file while it was written");
        case ReplaceOutcome::InUse:
            return writerFailure(writer, ErrPermissionDenied, LockHeldElsewhere, LockHeld);
        case ReplaceOutcome::Failed:
            break;
    }
    return result.failure;
}

// Puts the contents in place and closes the writer; with `written`, the contents put in place
// are moved there.
ReplaceResult finishWriting(TextWriter& writer, ByteBuffer* written) {
    if (!isOpen(writer))
        return {ReplaceOutcome::Failed,
                writerFailure(writer, ErrBadFileNameOrNumber, NotOpen, "not open")};
    ReplaceResult result = finishReplacement(writer.target, writer.contents, writer.expected);
    if (written != nullptr && result.outcome == ReplaceOutcome::Done)
        *written = std::move(writer.contents);
    abandon(writer);
    return result;
}

}  // namespace

// ---- the record form and field reading, on bytes ----

void appendQuotedRecord(std::string& out, std::span<const std::string> fields) {
    appendQuoted(out, fields);
}

void appendQuotedRecord(std::string& out, std::span<const std::string_view> fields) {
    appendQuoted(out, fields);
}

void appendQuotedRecord(ByteBuffer& out, std::span<const std::string_view> fields) {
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

FileFailure openForReading(TextReader& reader, std::string_view fileName) {
    reader = TextReader{};
    FileSnapshot read;
    if (FileFailure f = readWholeFile(fileName, read)) return f;
    std::string scratch;
    const std::string_view data = readableData(read.bytes.view(), scratch);
    reader.data = data.data() == scratch.data() ? std::move(scratch) : std::string(data);
    reader.name = std::string(fileName);
    return {};
}

bool atEnd(const TextReader& reader) {
    return reader.position >= reader.data.size();
}

FileFailure readField(TextReader& reader, std::string& field) {
    field.clear();
    if (scanField(reader.data, reader.position, field)) return {};
    FileFailure failure = refusedFailure(ErrInputPastEnd, FieldPastEnd, "it ends inside a record");
    failure.file = reader.name;
    return failure;
}

// ---- writing ----

FileFailure openForWriting(TextWriter& writer, std::string_view fileName, FileRun& run) {
    return beginWriting(writer, fileName, nullptr, run);
}

RewriteResult openForRewriting(TextWriter& writer, std::string_view fileName,
                               const FileSnapshot& wasRead, FileRun& run) {
    if (FileFailure f = beginWriting(writer, fileName, &wasRead, run))
        return {RewriteOutcome::Failed, f};
    const Replacement& target = writer.target;
    if (target.file.isOpen() && identityOf(target.opened) == wasRead.identity) return {};
    abandon(writer);
    return {RewriteOutcome::Changed, {}};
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

void writeBytes(TextWriter& writer, ByteBuffer bytes) {
    ByteBuffer& contents = contentsOf(writer);
    if (contents.empty())
        contents = std::move(bytes);
    else
        contents.append(bytes.view());
}

bool isOpen(const TextWriter& writer) {
    return writer.target.open;
}

FileFailure prepareWriting(TextWriter& writer) {
    if (!isOpen(writer)) return writerFailure(writer, ErrBadFileNameOrNumber, NotOpen, "not open");
    const ReplaceResult ready = prepareReplacement(writer.target, writer.contents);
    if (ready.outcome == ReplaceOutcome::Done) return {};
    FileFailure failure = failureOf(writer, ready);
    abandon(writer);
    return failure;
}

FileFailure close(TextWriter& writer) {
    if (!isOpen(writer)) return {};
    const std::string name = writer.target.name;
    FileFailure failure = failureOf(writer, finishWriting(writer, nullptr));
    if (failure) failure.file = name;
    return failure;
}

RewriteResult closeRewriting(TextWriter& writer, ByteBuffer* written) {
    const ReplaceResult result = finishWriting(writer, written);
    switch (result.outcome) {
        case ReplaceOutcome::Done:
            return {};
        case ReplaceOutcome::Changed:
            return {RewriteOutcome::Changed, {}};
        case ReplaceOutcome::InUse:
            return {RewriteOutcome::InUse, {}};
        case ReplaceOutcome::Failed:
            break;
    }
    return {RewriteOutcome::Failed, result.failure};
}

void abandon(TextWriter& writer) {
    releaseReplacement(writer.target);
    writer.contents = ByteBuffer();
    writer.expected = nullptr;
}

}  // namespace zelk
