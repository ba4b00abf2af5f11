// Sequential text files named by file numbers 1 to 255.
//
// Reading takes the whole file into memory when it is opened (regular files only, at most
// WholeFileLimit bytes, see safe_write.h); the readable data is what comes before the first
// byte 26 (Ctrl-Z), with NUL bytes dropped, and fields are read from it by scanField.
// Writing collects the whole new contents in memory and puts them in place when the number
// is closed, through the safe writer (safe_write.h): a temporary file renamed over the old
// one, or in place where a rename would lose what users rely on. Nothing is created before
// the contents are complete. Any failure leaves the old file as it was and ends the program
// with the fatal report; closeAllTextFiles abandons a file still open for writing the same
// way.
// A slot's storage exists only while its number is open.
#include "common/files/text_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "common/files/file_lock.h"
#include "common/files/safe_write.h"
#include "common/program_end/program_end.h"

namespace zelk {

namespace {

// Failure places of the text files (segment 1200; the safe writer's are at 0100 and up).
constexpr FailurePlace BadFileNumber{0x1200, 0x0010};      // below 1 or above 255
constexpr FailurePlace NumberNotOpen{0x1200, 0x0011};      // reading or writing a closed number
constexpr FailurePlace WrongDirection{0x1200, 0x0012};     // opened for the other direction
constexpr FailurePlace NumberAlreadyOpen{0x1200, 0x0020};  // opening a number that is open
constexpr FailurePlace FieldPastEnd{0x1200, 0x0050};       // a field asked for past the end
constexpr FailurePlace FileSwapped{0x1200, 0x0060};        // a replaced file swapped meanwhile
constexpr FailurePlace LockHeldElsewhere{0x1200, 0x0061};  // for the whole wait
constexpr int FirstFileNumber = 1;
constexpr int LastFileNumber = 255;
constexpr char EndOfData = 26;

enum class FileMode { Reading, Writing };

struct TextFile {
    FileMode mode = FileMode::Reading;
    // Reading: the readable data and the position in it.
    std::string data;
    std::size_t position = 0;
    // Writing: everything written so far, and the file it will replace.
    std::string contents;
    Replacement target;
    const FileSnapshot* expected = nullptr;  // a rewrite: the read the file must still match
};

// An open number owns its slot; a closed number has none.
std::array<std::unique_ptr<TextFile>, LastFileNumber + 1> files;

[[noreturn]] void failWith(FileFailure failure) {
    fail(failure.error, placeOf(failure));
}

std::unique_ptr<TextFile>& slotFor(int fileNumber) {
    if (fileNumber < FirstFileNumber || fileNumber > LastFileNumber)
        fail(ErrBadFileNameOrNumber, BadFileNumber);
    return files[static_cast<std::size_t>(fileNumber)];
}

TextFile& openFile(int fileNumber, FileMode wanted, int wrongModeError) {
    std::unique_ptr<TextFile>& slot = slotFor(fileNumber);
    if (!slot) fail(ErrBadFileNameOrNumber, NumberNotOpen);
    if (slot->mode != wanted) fail(wrongModeError, WrongDirection);
    return *slot;
}

// The one place where a number goes back to closed: descriptors closed, a temporary file
// removed, the slot's storage freed.
void resetSlot(std::unique_ptr<TextFile>& slot) {
    if (slot) releaseReplacement(slot->target);
    slot.reset();
}

std::unique_ptr<TextFile>& freeSlot(int fileNumber) {
    registerFileCloser(&closeAllTextFiles);
    std::unique_ptr<TextFile>& slot = slotFor(fileNumber);
    if (slot) fail(ErrFileAlreadyOpen, NumberAlreadyOpen);
    return slot;
}

void beginWriting(std::string_view fileName, int fileNumber, const FileSnapshot* expected) {
    std::unique_ptr<TextFile>& slot = freeSlot(fileNumber);
    Replacement target;
    if (FileFailure f = beginReplacement(fileName, target); f.error != 0) failWith(f);
    slot = std::make_unique<TextFile>();
    slot->mode = FileMode::Writing;
    slot->target = std::move(target);
    slot->expected = expected;
}

// With `written`, the contents put in place are moved there.
ReplaceOutcome finishWriting(int fileNumber, std::string* written = nullptr) {
    std::unique_ptr<TextFile>& slot = slotFor(fileNumber);
    const ReplaceResult result = finishReplacement(slot->target, slot->contents, slot->expected);
    if (written != nullptr && result.outcome == ReplaceOutcome::Done)
        *written = std::move(slot->contents);
    resetSlot(slot);
    if (result.outcome == ReplaceOutcome::Failed) failWith(result.failure);
    return result.outcome;
}

}  // namespace

// ---- field reading, on bytes ----

std::string_view readableData(std::string_view bytes, std::string& scratch) {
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

// ---- file numbers ----

void openForReading(std::string_view fileName, int fileNumber) {
    std::unique_ptr<TextFile>& slot = freeSlot(fileNumber);
    FileSnapshot read;
    if (FileFailure f = readWholeFile(fileName, read); f.error != 0) failWith(f);
    auto file = std::make_unique<TextFile>();
    file->mode = FileMode::Reading;
    std::string scratch;
    std::string_view data = readableData(read.bytes, scratch);
    if (data.data() == read.bytes.data()) {
        read.bytes.resize(data.size());
        file->data = std::move(read.bytes);
    } else {
        file->data = std::move(scratch);
    }
    slot = std::move(file);
}

void openForWriting(std::string_view fileName, int fileNumber) {
    beginWriting(fileName, fileNumber, nullptr);
}

RewriteOutcome openForRewriting(std::string_view fileName, int fileNumber,
                                const FileSnapshot& wasRead) {
    beginWriting(fileName, fileNumber, &wasRead);
    const Replacement& target = files[static_cast<std::size_t>(fileNumber)]->target;
    if (target.file >= 0 &&
        sameFile(target.opened.st_dev, target.opened.st_ino, wasRead.device, wasRead.inode))
        return RewriteOutcome::Done;
    resetSlot(files[static_cast<std::size_t>(fileNumber)]);
    return RewriteOutcome::Changed;
}

bool atEnd(int fileNumber) {
    TextFile& file = openFile(fileNumber, FileMode::Reading, ErrBadFileMode);
    return file.position >= file.data.size();
}

std::string readField(int fileNumber) {
    TextFile& file = openFile(fileNumber, FileMode::Reading, ErrInputPastEnd);
    std::string field;
    if (!scanField(file.data, file.position, field)) fail(ErrInputPastEnd, FieldPastEnd);
    return field;
}

namespace {

template <typename Field>
void appendQuotedRecord(std::string& contents, std::span<const Field> fields) {
    // The record's length first: it is then put in place at once.
    std::size_t length = 2;  // CR LF
    for (const Field& field : fields) length += field.size() + 3;  // two quotes, a comma
    if (!fields.empty()) --length;                                 // no comma before the first
    const std::size_t at = contents.size();
    contents.resize(at + length);
    char* out = contents.data() + at;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) *out++ = ',';
        *out++ = '"';
        out = std::copy(fields[i].begin(), fields[i].end(), out);
        *out++ = '"';
    }
    *out++ = '\r';
    *out = '\n';
}

}  // namespace

void writeQuotedRecord(int fileNumber, std::span<const std::string> fields) {
    appendQuotedRecord(openFile(fileNumber, FileMode::Writing, ErrBadFileMode).contents, fields);
}

void writeQuotedRecord(int fileNumber, std::span<const std::string_view> fields) {
    appendQuotedRecord(openFile(fileNumber, FileMode::Writing, ErrBadFileMode).contents, fields);
}

void writeText(int fileNumber, std::string_view bytes) {
    openFile(fileNumber, FileMode::Writing, ErrBadFileMode).contents.append(bytes);
}

void reserveOutput(int fileNumber, std::size_t bytes, std::size_t expected) {
    TextFile& file = openFile(fileNumber, FileMode::Writing, ErrBadFileMode);
    file.contents.reserve(file.contents.size() + bytes);
    populatePages(file.contents.data() + file.contents.size(), std::min(expected, bytes));
}

void close(int fileNumber) {
    std::unique_ptr<TextFile>& slot = slotFor(fileNumber);
    if (!slot) return;
    if (slot->mode == FileMode::Reading) {
        resetSlot(slot);
        return;
    }
    const ReplaceOutcome outcome = finishWriting(fileNumber);
    if (outcome == ReplaceOutcome::Changed) fail(ErrPathFileAccess, FileSwapped);
    if (outcome == ReplaceOutcome::InUse) fail(ErrPermissionDenied, LockHeldElsewhere);
}

RewriteOutcome closeRewriting(int fileNumber, std::string* written) {
    openFile(fileNumber, FileMode::Writing, ErrBadFileMode);
    switch (finishWriting(fileNumber, written)) {
        case ReplaceOutcome::Changed:
            return RewriteOutcome::Changed;
        case ReplaceOutcome::InUse:
            return RewriteOutcome::InUse;
        default:
            return RewriteOutcome::Done;
    }
}

void closeAllTextFiles() {
    for (std::unique_ptr<TextFile>& slot : files) resetSlot(slot);
}

}  // namespace zelk
