/* The floor of zelkfix --map: reads the records that the map reads, bare. Opens ZELK.DAT in
 * the current folder, reads it up to its first 1000 records (313,000 bytes) in pieces of
 * 64 KiB, as the map's reader does, into a page-aligned buffer, and closes it; nothing is
 * looked at and nothing is written. Exit status 0 when it read to the file's end or to the
 * 1000th record, and the file held at least one whole record. Built with -O2 by the
 * benchmark build. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

enum { PieceSize = 65536, RecordSize = 313, Records = 1000 };

int main(void) {
    void* piece = NULL;
    if (posix_memalign(&piece, (size_t)sysconf(_SC_PAGESIZE), PieceSize) != 0) return 3;
    const long wanted = (long)Records * RecordSize;
    int fd = open("ZELK.DAT", O_RDONLY);
    if (fd < 0) return 2;
    long total = 0;
    while (total < wanted) {
        long want = wanted - total < PieceSize ? wanted - total : PieceSize;
        ssize_t n = read(fd, piece, (size_t)want);
        if (n < 0) return 1;
        if (n == 0) break;
        total += n;
    }
    close(fd);
    free(piece);
    return total >= RecordSize ? 0 : 1;
}
