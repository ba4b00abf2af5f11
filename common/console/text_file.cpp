// Sequential text files named by file numbers 1 to 255.
//
// Reading goes through a small buffer; NUL bytes are dropped as they are met and a byte 26
// (Ctrl-Z) ends the data for good. Writing collects the whole new contents in memory and puts
// them in place when the number is closed:
//   - normally they go to a temporary file beside the target (created with O_EXCL under a
//     unique name), which takes the target's permission bits, owner and group, is flushed to
//     the disk and renamed over the target; the folder is then flushed too;
//   - where a rename would lose what users rely on (the folder may not be written while the
//     file may, the file has other hard links, the target is not a regular file, or the
//     rename is refused), the prepared contents are written over the file itself and the
//     file is cut to their length.
// A symbolic link is followed: the file it points to is replaced, the link stays. A target
// that may not be written is refused when it is opened, before anything is created.
// Any failure removes the temporary file, leaves the old file as it was, then ends the
// program with the fatal report. closeAll abandons a file still open for writing the same way.
#include "common/console/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console/program_end.h"

namespace zelk {

// Failure places of the text files (segment 1200):
//   0010 file number below 1 or above 255      0011 number not open
//   0012 number opened for the other direction 0020 number already open
//   0030 opening for reading                   0040 opening for writing (target checks)
//   0041 creating the temporary file           0050 reading a field past the end
//   0060 reading from the disk                 0070 writing out at close
//   0071 flushing to the disk at close         0072 renaming into place
//   0073 writing in place
namespace {

constexpr std::uint16_t Segment = 0x1200;
constexpr int FirstFileNumber = 1;
constexpr int LastFileNumber = 255;
constexpr unsigned char EndOfData = 26;
constexpr std::size_t ReadBufferSize = 4096;

enum class FileMode { Closed, Reading, Writing };

struct TextFile {
    FileMode mode = FileMode::Closed;
    int fd = -1;  // reading: the file; writing: the temporary file, or -1 for in place
    // Reading.
    std::array<unsigned char, ReadBufferSize> buffer{};
    std::size_t bufferPos = 0;
    std::size_t bufferEnd = 0;
    bool ended = false;
    // Writing.
    std::string contents;   // everything written so far
    std::string target;     // the file to replace (symbolic links followed)
    std::string temporary;  // the temporary file's name, empty when writing in place
};

std::array<TextFile, LastFileNumber + 1> files;
void (*closers[4])() = {};

[[noreturn]] void failAt(int error, std::uint16_t offset) {
    fail(error, {Segment, offset});
}

TextFile& fileFor(int fileNumber) {
    if (fileNumber < FirstFileNumber || fileNumber > LastFileNumber)
        failAt(ErrBadFileNameOrNumber, 0x0010);
    return files[static_cast<std::size_t>(fileNumber)];
}

TextFile& openFile(int fileNumber, FileMode wanted, int wrongModeError) {
    TextFile& file = fileFor(fileNumber);
    if (file.mode == FileMode::Closed) failAt(ErrBadFileNameOrNumber, 0x0011);
    if (file.mode != wanted) failAt(wrongModeError, 0x0012);
    return file;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool folderExists(const std::string& path) {
    struct stat st;
    return stat(folderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The report for a failed open(), creat() or mkstemp().
int openError(int err, const std::string& path, bool forReading) {
    switch (err) {
        case ENOENT:
            return forReading && folderExists(path) ? ErrFileNotFound : ErrPathNotFound;
        case ENOTDIR:
            return ErrPathNotFound;
        case EMFILE:
        case ENFILE:
            return ErrTooManyFiles;
        case EBUSY:
        case EAGAIN:
            return ErrPermissionDenied;
        case ENOSPC:
        case EDQUOT:
            return ErrDiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case ELOOP:
        case ENXIO:
        case ENAMETOOLONG:
        case EINVAL:
            return ErrPathFileAccess;
        default:
            return ErrDeviceIo;
    }
}

// The report for a failed write(), fsync() or close() of written data.
int writeError(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ErrDiskFull;
        default:
            return ErrDeviceIo;
    }
}

// Writes all bytes at the current offset; returns 0 or the errno of the failure (ENOSPC when
// the disk takes none of them).
int writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Follows symbolic links (at most 40) to the name of the file that is meant; a name that
// does not exist yet is returned as it is.
bool resolveLinks(std::string& path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return false;
        std::string to(link.data(), static_cast<std::size_t>(n));
        if (to.empty()) return false;
        path = to[0] == '/' || path.find('/') == std::string::npos ? to : folderOf(path) + "/" + to;
    }
    return false;
}

mode_t defaultCreationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);  // never retried: the descriptor is gone either way
    fd = -1;
}

void releaseWriting(TextFile& file) {
    closeDescriptor(file.fd);
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    file = TextFile{};
}

[[noreturn]] void abandonAndFail(TextFile& file, int error, std::uint16_t offset) {
    releaseWriting(file);
    failAt(error, offset);
}

// Flushes the folder's entry for a renamed file to the disk.
void syncFolder(const std::string& path) {
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);  // the new file is in place and complete; this only hastens the entry
    ::close(dir);
}

// Writes the prepared contents over the target itself, then cuts it to their length.
void writeInPlace(TextFile& file) {
    int fd = ::open(file.target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                    defaultCreationMode());
    if (fd < 0) abandonAndFail(file, openError(errno, file.target, false), 0x0073);
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int err = writeAll(fd, file.contents);
    if (err == 0 && regular && ftruncate(fd, static_cast<off_t>(file.contents.size())) != 0)
        err = errno;
    if (err == 0 && regular && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err != 0) abandonAndFail(file, writeError(err), 0x0073);
}

}  // namespace

void openForReading(std::string_view fileName, int fileNumber) {
    TextFile& file = fileFor(fileNumber);
    if (file.mode != FileMode::Closed) failAt(ErrFileAlreadyOpen, 0x0020);
    std::string name(fileName);
    // Non-blocking so that a FIFO without a writer cannot hang the open.
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) failAt(openError(errno, name, true), 0x0030);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        failAt(ErrPathFileAccess, 0x0030);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = TextFile{};
    file.mode = FileMode::Reading;
    file.fd = fd;
}

void openForWriting(std::string_view fileName, int fileNumber) {
    TextFile& file = fileFor(fileNumber);
    if (file.mode != FileMode::Closed) failAt(ErrFileAlreadyOpen, 0x0020);
    std::string target(fileName);
    if (target.empty()) failAt(ErrBadFileNameOrNumber, 0x0040);
    if (!resolveLinks(target)) failAt(ErrPathFileAccess, 0x0040);

    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) failAt(openError(errno, target, false), 0x0040);
    bool inPlace = false;
    if (exists) {
        if (S_ISDIR(st.st_mode)) failAt(ErrPathFileAccess, 0x0040);
        // The file must be writable as it is: a read-only file is refused, never replaced.
        int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) failAt(openError(errno, target, false), 0x0040);
        ::close(probe);
        // Without any write permission bit it is read-only for every user, root included.
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) failAt(ErrPathFileAccess, 0x0040);
        // Only a regular file of one name may be replaced by a rename.
        inPlace = !S_ISREG(st.st_mode) || st.st_nlink > 1;
    }

    std::string temporary;
    int fd = -1;
    if (!inPlace) {
        std::string pattern = folderOf(target) + "/" + baseOf(target) + ".new-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            // A folder that may not be written, beside a file that may: write in place.
            if (exists && (err == EACCES || err == EPERM || err == EROFS))
                inPlace = true;
            else
                failAt(openError(err, target, false), 0x0041);
        } else {
            temporary = name.data();
            if (exists) {
                // Owner first: changing it can clear the set-id bits that fchmod then restores.
                if (fchown(fd, st.st_uid, st.st_gid) != 0)
                    fchown(fd, static_cast<uid_t>(-1), st.st_gid);
                fchmod(fd, st.st_mode & 07777);
            } else {
                fchmod(fd, defaultCreationMode());
            }
        }
    }
    file = TextFile{};
    file.mode = FileMode::Writing;
    file.fd = fd;
    file.target = target;
    file.temporary = temporary;
}

bool atEnd(int fileNumber) {
    TextFile& file = openFile(fileNumber, FileMode::Reading, ErrBadFileMode);
    for (;;) {
        if (file.ended) return true;
        if (file.bufferPos == file.bufferEnd) {
            ssize_t n = ::read(file.fd, file.buffer.data(), file.buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                failAt(ErrDeviceIo, 0x0060);
            }
            file.bufferPos = 0;
            file.bufferEnd = static_cast<std::size_t>(n);
            if (n == 0) {
                file.ended = true;
                return true;
            }
        }
        unsigned char byte = file.buffer[file.bufferPos];
        if (byte == EndOfData) {
            file.ended = true;
            return true;
        }
        if (byte != 0) return false;
        ++file.bufferPos;  // NUL bytes are dropped wherever they occur
    }
}

namespace {

// The next byte of the data (NULs dropped), or -1 at its end; peek leaves it in place.
int peekByte(TextFile& file, int fileNumber) {
    if (atEnd(fileNumber)) return -1;
    return file.buffer[file.bufferPos];
}

int takeByte(TextFile& file, int fileNumber) {
    int byte = peekByte(file, fileNumber);
    if (byte >= 0) ++file.bufferPos;
    return byte;
}

// After a field: a comma is consumed, or a carriage return with the line feed after it.
void consumeSeparator(TextFile& file, int fileNumber, int byte) {
    if (byte == '\r') {
        ++file.bufferPos;
        if (peekByte(file, fileNumber) == '\n') ++file.bufferPos;
    } else if (byte == ',') {
        ++file.bufferPos;
    }
}

}  // namespace

std::string readField(int fileNumber) {
    TextFile& file = openFile(fileNumber, FileMode::Reading, ErrInputPastEnd);
    int byte = peekByte(file, fileNumber);
    while (byte == ' ') {
        ++file.bufferPos;
        byte = peekByte(file, fileNumber);
    }
    if (byte < 0) failAt(ErrInputPastEnd, 0x0050);

    std::string field;
    if (byte == '"') {
        ++file.bufferPos;
        for (byte = takeByte(file, fileNumber); byte >= 0 && byte != '"';
             byte = takeByte(file, fileNumber))
            field.push_back(static_cast<char>(byte));
        byte = peekByte(file, fileNumber);
        while (byte == ' ') {
            ++file.bufferPos;
            byte = peekByte(file, fileNumber);
        }
        consumeSeparator(file, fileNumber, byte);
        return field;
    }

    while (byte >= 0 && byte != ',' && byte != '\r') {
        // Tabs and line feeds at the start are removed; a line feed later is dropped.
        bool leading = field.empty() && (byte == '\t' || byte == '\n');
        if (!leading && byte != '\n') field.push_back(static_cast<char>(byte));
        ++file.bufferPos;
        byte = peekByte(file, fileNumber);
    }
    consumeSeparator(file, fileNumber, byte);
    std::size_t last = field.find_last_not_of(' ');
    field.erase(last == std::string::npos ? 0 : last + 1);
    return field;
}

void writeQuotedRecord(int fileNumber, std::span<const std::string> fields) {
    TextFile& file = openFile(fileNumber, FileMode::Writing, ErrBadFileMode);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) file.contents.push_back(',');
        file.contents.push_back('"');
        file.contents.append(fields[i]);
        file.contents.push_back('"');
    }
    file.contents.append("\r\n");
}

void close(int fileNumber) {
    TextFile& file = fileFor(fileNumber);
    if (file.mode == FileMode::Closed) return;
    if (file.mode == FileMode::Reading) {
        closeDescriptor(file.fd);
        file = TextFile{};
        return;
    }
    if (file.temporary.empty()) {
        writeInPlace(file);
        file = TextFile{};
        return;
    }
    int err = writeAll(file.fd, file.contents);
    if (err != 0) abandonAndFail(file, writeError(err), 0x0070);
    if (::fsync(file.fd) != 0) abandonAndFail(file, writeError(errno), 0x0071);
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) abandonAndFail(file, writeError(errno), 0x0071);

    // The target is looked at again: only a regular file of one name is renamed over.
    struct stat st;
    bool exists = ::stat(file.target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
        ::unlink(file.temporary.c_str());
        file.temporary.clear();
        writeInPlace(file);
        file = TextFile{};
        return;
    }
    if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        int renameErr = errno;
        ::unlink(file.temporary.c_str());
        file.temporary.clear();
        // A sticky folder may refuse the rename of a file that may still be written.
        if (exists && (renameErr == EACCES || renameErr == EPERM)) {
            writeInPlace(file);
            file = TextFile{};
            return;
        }
        abandonAndFail(file, openError(renameErr, file.target, false), 0x0072);
    }
    syncFolder(file.target);
    file = TextFile{};
}

void registerCloser(void (*closer)()) {
    for (auto& slot : closers) {
        if (slot == closer) return;
        if (slot == nullptr) {
            slot = closer;
            return;
        }
    }
}

void closeAll() {
    for (TextFile& file : files) {
        if (file.mode == FileMode::Reading) {
            closeDescriptor(file.fd);
            file = TextFile{};
        } else if (file.mode == FileMode::Writing) {
            releaseWriting(file);
        }
    }
    for (auto closer : closers)
        if (closer) closer();
}

}  // namespace zelk
