/* The roster rewrite floor: what a safe rewrite of TAVOX.DAT cannot avoid. Reads the file,
 * writes the same bytes to a temporary file, flushes it to the disk, renames it into place,
 * flushes the folder, and reads the file again. Works in the current folder; exit 1 on any
 * failure. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static char* readWhole(const char* name, size_t* size) {
    int fd = open(name, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return NULL;
    char* bytes = malloc((size_t)st.st_size + 1);
    size_t got = 0;
    ssize_t n;
    while (bytes && (n = read(fd, bytes + got, (size_t)st.st_size + 1 - got)) > 0) got += (size_t)n;
    close(fd);
    *size = got;
    return bytes;
}

int main(void) {
    size_t size = 0;
    char* bytes = readWhole("TAVOX.DAT", &size);
    if (!bytes) return 1;
    int fd = open("TAVOX.TMP", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    for (size_t put = 0; put < size;) {
        ssize_t n = write(fd, bytes + put, size - put);
        if (n <= 0) return 1;
        put += (size_t)n;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename("TAVOX.TMP", "TAVOX.DAT") != 0) return 1;
    int folder = open(".", O_RDONLY | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0) return 1;
    close(folder);
    free(bytes);
    size_t again = 0;
    bytes = readWhole("TAVOX.DAT", &again);
    if (!bytes || again != size) return 1;
    free(bytes);
    return 0;
}
