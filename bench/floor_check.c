/* The floor of zelkfix --check: reads the bytes that the check reads, bare. In the current
 * folder it opens ZELK.DAT and reads its first 1000 records (313,000 bytes, fewer when the
 * file is shorter), then ZELK.TXT, MAIL.TXT and TAVOX.DAT whole, each in pieces of 64 KiB into
 * one page-aligned buffer, as the check's reader does, and closes each; nothing is looked at
 * and nothing is written. Exit status 0 when every file was there and read. Built with -O2 by
 * the benchmark build. */
#include <fcntl.h>
#include <stdlib.h>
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

int main(void) {
    void* piece = NULL;
    if (posix_memalign(&piece, 4096, PieceSize) != 0) return 2;
    const long whole = 0x7fffffffffffffffL;
    int status = 0;
    if (readFile("ZELK.DAT", 1000L * 313, piece) < 0) status = 1;
    if (readFile("ZELK.TXT", whole, piece) < 0) status = 1;
    if (readFile("MAIL.TXT", whole, piece) < 0) status = 1;
    if (readFile("TAVOX.DAT", whole, piece) < 0) status = 1;
    free(piece);
    return status;
}
