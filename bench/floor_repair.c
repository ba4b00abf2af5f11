/* The floor of a repair of a large ZELK.DAT: what clearing the occupants of 1000 cells with a
 * backup needs of the system, done bare. Copies ZELK.DAT whole to a new file with
 * copy_file_range (the kernel moves the bytes), flushes it and renames it to ZELK.DAT.bak; then
 * reads each of records 1 to 1000, blanks its three other persons and writes it back in place.
 * Exit status 0 when all of that went through. Its buffer is page-aligned. Built with -O2 by
 * the benchmark build. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
    const long records = 1000;
    const long size = 313;
    int fd = open("ZELK.DAT", O_RDWR);
    if (fd < 0) return 2;
    int copy = open("ZELK.DAT.bak.new", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (copy < 0) return 2;
    off_t in = 0;
    off_t out = 0;
    ssize_t n;
    while ((n = copy_file_range(fd, &in, copy, &out, (size_t)1 << 30, 0)) > 0) {
    }
    if (n < 0 || fsync(copy) != 0 || close(copy) != 0) return 2;
    if (rename("ZELK.DAT.bak.new", "ZELK.DAT.bak") != 0) return 2;
    void* page = NULL;
    if (posix_memalign(&page, 4096, 4096) != 0) return 2;
    char* record = page;
    for (long r = 0; r < records; ++r) {
        if (pread(fd, record, (size_t)size, r * size) != size) return 1;
        memset(record + 94, ' ', 90);
        if (pwrite(fd, record, (size_t)size, r * size) != size) return 1;
    }
    free(page);
    return close(fd) == 0 ? 0 : 2;
}
