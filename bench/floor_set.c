/* The floor of zelkon --set=N money=V: the same system calls on ZELK.DAT of the current folder,
 * bare. Opens it for reading and writing, takes its exclusive lock, reads record N, then keeps
 * the file as ZELK.DAT.bak as the cell file's backup is made (a temporary file in the folder
 * given the file's owner and mode, the file copied into it by copy_file_range, its times set,
 * flushed; the old ZELK.DAT.bak linked aside, the new one renamed over it, the folder flushed),
 * reads the record again, writes it with the money changed, flushes the file, removes the old
 * backup's aside name and closes. Arguments: N and V. Exit status 0 when every call succeeded.
 * Built with -O2 by the benchmark build. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

enum { RecordSize = 313, MoneyOffset = 72 };

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const long n = atol(argv[1]);
    const int money = atoi(argv[2]);
    const off_t at = (off_t)(n - 1) * RecordSize;
    unsigned char* record = NULL;
    if (posix_memalign((void**)&record, (size_t)sysconf(_SC_PAGESIZE), RecordSize) != 0) return 3;
    int fd = open("ZELK.DAT", O_RDWR | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < at + RecordSize) return 1;
    if (pread(fd, record, RecordSize, at) != RecordSize) return 1;

    int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 1;
    int kept = openat(folder, "ZELK.DAT.bak.new-floor1",
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (kept < 0 || fchown(kept, st.st_uid, st.st_gid) != 0 ||
        fchmod(kept, st.st_mode & 07777) != 0)
        return 1;
    loff_t from = 0, to = 0;
    for (;;) {
        ssize_t copied = copy_file_range(fd, &from, kept, &to, (size_t)1 << 30, 0);
        if (copied < 0) return 1;
        if (copied == 0) break;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(kept, times) != 0 || fsync(kept) != 0 || close(kept) != 0) return 1;
    if (linkat(folder, "ZELK.DAT.bak", folder, "ZELK.DAT.bak.new-floor2", 0) != 0) return 1;
    if (renameat(folder, "ZELK.DAT.bak.new-floor1", folder, "ZELK.DAT.bak") != 0) return 1;
    if (fsync(folder) != 0) return 1;

    if (pread(fd, record, RecordSize, at) != RecordSize) return 1;
    record[MoneyOffset] = (unsigned char)(money & 0xFF);
    record[MoneyOffset + 1] = (unsigned char)((money >> 8) & 0xFF);
    if (pwrite(fd, record, RecordSize, at) != RecordSize || fdatasync(fd) != 0) return 1;
    if (unlinkat(folder, "ZELK.DAT.bak.new-floor2", 0) != 0) return 1;
    close(folder);
    close(fd);
    printf("cell %ld money: changed to %d\n", n, money);
    free(record);
    return 0;
}
