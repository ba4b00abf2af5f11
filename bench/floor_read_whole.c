/* The floor of reading one data file whole: opens the file named by its argument, reads it
 * into one buffer of its length (on a page boundary, as the programs' buffers are), asking for
 * one byte more to see its end, and closes it; nothing is looked at. Exit status 0 when the
 * whole file was read. Built with -O2 by the benchmark build. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 2;
    size_t size = (size_t)st.st_size + 1;
    char* bytes = NULL;
    if (posix_memalign((void**)&bytes, 4096, size) != 0) return 2;
    size_t got = 0;
    ssize_t n;
    while ((n = read(fd, bytes + got, size - got)) > 0) got += (size_t)n;
    close(fd);
    free(bytes);
    return n == 0 && got == size - 1 ? 0 : 1;
}
