/* The roster rewrite floor: the system work of a safe rewrite of TAVOX.DAT as zelkon's
 * deletion makes it, and nothing else. Reads the file whole; reads it again and compares (the
 * check after Y that the game did not write it); opens it for writing and takes its lock;
 * looks through the folder; writes the same bytes to a temporary file and flushes it; compares the
 * old file once more; keeps the old file as TAVOX.DAT.bak (a look through the folder, a link under
 * a temporary name, renamed, the folder flushed); locks the temporary file, renames it into place
 * and flushes the folder; compares the old file a last time; reads the new file and compares it
 * with the bytes written (the read after the rewrite). Every buffer starts on a page boundary, as
 * the program's do. Works in the current folder; exit 1 on any failure. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

enum { Page = 4096, ComparePiece = 512 * 1024 };

static char* pageAligned(size_t size) {
    void* bytes = NULL;
    return posix_memalign(&bytes, Page, size) == 0 ? bytes : NULL;
}

/* The whole file, with one byte more asked for to see its end. */
static char* readWhole(const char* name, size_t* size) {
    int fd = open(name, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return NULL;
    char* bytes = pageAligned((size_t)st.st_size + 1);
    size_t got = 0;
    ssize_t n;
    while (bytes && (n = read(fd, bytes + got, (size_t)st.st_size + 1 - got)) > 0) got += (size_t)n;
    close(fd);
    *size = got;
    return bytes;
}

/* Whether the open file holds exactly `expected`, read in pieces from its first byte. */
static int holds(int fd, char* piece, const char* expected, size_t size) {
    size_t done = 0;
    for (;;) {
        ssize_t n = pread(fd, piece, ComparePiece, (off_t)done);
        if (n < 0) return 0;
        if (n == 0) break;
        if (done + (size_t)n > size || memcmp(piece, expected + done, (size_t)n) != 0) return 0;
        done += (size_t)n;
        if ((size_t)n < ComparePiece) break;
    }
    return done == size;
}

static int holdsByName(const char* name, char* piece, const char* expected, size_t size) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) return 0;
    int same = holds(fd, piece, expected, size);
    close(fd);
    return same;
}

/* A look through the folder, as the program makes for stale temporary files of its own. */
static int listFolder(int folder) {
    int copy = dup(folder);
    DIR* dir = copy < 0 ? NULL : fdopendir(copy);
    if (!dir) return 0;
    rewinddir(dir);
    while (readdir(dir)) {
    }
    closedir(dir);
    return 1;
}

int main(void) {
    size_t size = 0;
    char* bytes = readWhole("TAVOX.DAT", &size);
    char* piece = pageAligned(ComparePiece);
    if (!bytes || !piece || !holdsByName("TAVOX.DAT", piece, bytes, size)) return 1;

    int old = open("TAVOX.DAT", O_RDWR);
    int folder = open(".", O_RDONLY | O_DIRECTORY);
    if (old < 0 || folder < 0 || flock(old, LOCK_EX | LOCK_NB) != 0) return 1;
    if (!listFolder(folder)) return 1;
    int fd = openat(folder, "TAVOX.DAT.new", O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return 1;
    for (size_t put = 0; put < size;) {
        ssize_t n = write(fd, bytes + put, size - put);
        if (n <= 0) return 1;
        put += (size_t)n;
    }
    if (fsync(fd) != 0 || !holds(old, piece, bytes, size)) return 1;

    if (!listFolder(folder) || linkat(folder, "TAVOX.DAT", folder, "TAVOX.DAT.bak.new", 0) != 0 ||
        renameat(folder, "TAVOX.DAT.bak.new", folder, "TAVOX.DAT.bak") != 0 || fsync(folder) != 0)
        return 1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        renameat(folder, "TAVOX.DAT.new", folder, "TAVOX.DAT") != 0 || fsync(folder) != 0 ||
        !holds(old, piece, bytes, size))
        return 1;
    close(fd);
    close(old);
    close(folder);

    if (!holdsByName("TAVOX.DAT", piece, bytes, size)) return 1;
    free(piece);
    free(bytes);
    return 0;
}
