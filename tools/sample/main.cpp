// zelk-sample FOLDER: creates FOLDER (when missing) and writes a sample game into it:
// ZELK.DAT, TAVOX.DAT, ZELK.TXT and MAIL.TXT. Existing files there are replaced.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sample/sample.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: zelk-sample FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "zelk-sample: %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::string error;
    if (!sample::writeSampleCells(folder, error) || !sample::writeSampleRoster(folder, error) ||
        !sample::writeSampleNewsAndMail(folder, error)) {
        std::fprintf(stderr, "zelk-sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
