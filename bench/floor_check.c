/* The floor of zelkfix --check: reads the bytes that the check reads, bare. In the current
 * folder it opens ZELK.DAT and reads its first 1000 records (313,000 bytes, fewer when the
 * file is shorter), then ZELK.TXT and MAIL.TXT whole, each in pieces of 64 KiB into one
 * page-aligned buffer, as the check's reader does, then TAVOX.DAT whole into one page-aligned
 * buffer of its length (asking for one byte more to see its end), as the check reads the
 * roster, and closes each; nothing is looked at and nothing is written. Exit status 0 when every
 * file was there and read. Built with -O2 by the benchmark build. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

enum { PieceSize = 65536 };

/* Reads at most `limit` bytes of `name` from its start; -1 when it cannot be opened or read. */
static long readFile(const char* name, long limit, char* piece) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    long total = 0;
    while (total < limit) {
        long want = limit - total < PieceSize ? limit - total : PieceSize;
        ssize_t n = read(fd, piece, (size_t)want);
        if (n < 0) {
            close(fd);
            return -1;
        }
        total += n;
        if (n < want) break;
    }
    close(fd);
    return total;
}

/* Reads `name` whole into one buffer of its length; -1 when it cannot be opened or read whole. */
static long readWhole(const char* name) {
    int fd = open(name, O_RDONLY);
    struct stat st;
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -1;
    }
    size_t size = (size_t)st.st_size + 1;
    char* bytes = NULL;
    if (posix_memalign((void**)&bytes, 4096, size) != 0) {
        close(fd);
        return -1;
    }
    size_t got = 0;
    ssize_t n;
    while ((n = read(fd, bytes + got, size - got)) > 0) got += (size_t)n;
    close(fd);
    free(bytes);
    return n == 0 && got == size - 1 ? (long)got : -1;
}

int main(void) {
    void* piece = NULL;
    if (posix_memalign(&piece, 4096, PieceSize) != 0) return 2;
    const long whole = 0x7fffffffffffffffL;
    int status = 0;
    if (readFile("ZELK.DAT", 1000L * 313, piece) < 0) status = 1;
    if (readFile("ZELK.TXT", whole, piece) < 0) status = 1;
    if (readFile("MAIL.TXT", whole, piece) < 0) status = 1;
    if (readWhole("TAVOX.DAT") < 0) status = 1;
    free(piece);
    return status;
}
