/*
 * Gives the file reader targets a folder to work in and two ways to tell beforehand whether
 * reading an input would end the program. enterScratchFolder has to come first, because
 * writeScratchFile opens its name relative to the current folder. endsWithoutSpace decides from
 * the bytes alone, while completesInChild pays for a fork to try the read itself.
 */
#include "fuzz/scratch_folder.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelk::fuzz {

namespace {

[[noreturn]] void giveUp(const char* what) {
    std::perror(what);
    std::abort();
}

std::string scratchFolder;

// Removes the scratch folder with whatever the readers and writers left in it.
void removeScratchFolder() {
    if (scratchFolder.empty()) return;
    ::nftw(
        scratchFolder.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 8,
        FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void enterScratchFolder() {
    static bool entered = false;
    if (entered) return;
    struct stat info {};
    std::string pattern = (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode))
                              ? "/dev/shm/zelk-fuzz-XXXXXX"
                              : "/tmp/zelk-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) giveUp("mkdtemp");
    if (::chdir(pattern.c_str()) != 0) giveUp("chdir");
    // mkdtemp has filled in the X's in place, so this is the real absolute path.
    scratchFolder = pattern;
    std::atexit(removeScratchFolder);
    entered = true;
}

void writeScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) giveUp("open");
    while (size > 0) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) giveUp("write");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool endsWithoutSpace(const std::uint8_t* data, std::size_t size) {
    // Stays 0 for empty or all-NUL data, which counts as true; the bytes 'A', ' ', 0, 26, 'B'
    // leave a space here and give false.
    std::uint8_t last = 0;
    for (std::size_t i = 0; i < size && data[i] != 26; ++i)
        if (data[i] != 0) last = data[i];
    return last != ' ';
}

bool completesInChild(void (*read)()) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) giveUp("fork");
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
        }
        // The fatal end leaves through exit(): end here before the fuzzer's and the leak
        // checker's exit handlers treat it as a finding of this child.
        std::atexit([] { ::_exit(255); });
        // Exit handlers run in reverse order, so the one above also stops the child from reaching
        // removeScratchFolder and deleting the parent's folder.
        read();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) giveUp("waitpid");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 255) return false;
    std::fprintf(stderr, "reader child ended with status %#x\n", status);
    std::abort();
}

}  // namespace zelk::fuzz
