// zelk-sample FOLDER: creates FOLDER (when missing) and writes a sample game into it:
// ZELK.DAT, TAVOX.DAT, ZELK.TXT and MAIL.TXT. Existing files there are replaced.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sample/sample.h"

namespace sample {

// Replaces the whole file. On failure it returns false with the path and the system's reason in
// error, and a partly written file may remain.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved at once, because fclose may change errno before the message is built.
    const int savedErrno = errno;
    // fclose writes out what is still buffered, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = path + ": " + std::strerror(written ? errno : savedErrno);
        return false;
    }
    return true;
}

}  // namespace sample

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: zelk-sample FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    // An existing folder is fine; if the name belongs to a plain file, opening the files inside it
    // fails later.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "zelk-sample: %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::string error;
    // Stops at the first failure; files already written stay.
    if (!sample::writeSampleCells(folder, error) || !sample::writeSampleRoster(folder, error) ||
        !sample::writeSampleNewsAndMail(folder, error)) {
        std::fprintf(stderr, "zelk-sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
