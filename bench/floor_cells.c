/* The floor of zelkfix --map: reads the records that the map reads, bare. Opens ZELK.DAT in
 * the current folder, reads its first 1000 records (313,000 bytes) in pieces of 64 KiB, as the
 * map's reader does, and closes it; nothing is looked at and nothing is written. Exit status 0
 * when all of those bytes were there. Built with -O2 by the benchmark build. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

enum { Piece = 65536 };

int main(void) {
    /* On a page boundary, as the program's buffers are. */
    char* piece = NULL;
    if (posix_memalign((void**)&piece, 4096, Piece) != 0) return 2;
    const long wanted = 1000L * 313;
    int fd = open("ZELK.DAT", O_RDONLY);
    if (fd < 0) return 2;
    long total = 0;
    while (total < wanted) {
        long want = wanted - total < Piece ? wanted - total : Piece;
        ssize_t n = read(fd, piece, (size_t)want);
        if (n <= 0) break;
        total += n;
    }
    close(fd);
    free(piece);
    return total == wanted ? 0 : 1;
}
