// zelk-sample [--force] FOLDER: creates FOLDER (when missing) and writes a sample game into it:
// ZELK.DAT, TAVOX.DAT, ZELK.TXT and MAIL.TXT. A folder that holds any of the four already is
// refused before anything is written, so that a mistyped path never costs a live game its
// files; --force replaces them, each by a new file renamed over its name (a link of that name
// is replaced, never followed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_end/command_line.h"
#include "common/values/escaped_text.h"
#include "tools/sample/sample.h"

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitFailed = 1;  // refused, or a file that could not be written
constexpr int ExitUsage = 2;

struct GameFile {
    const char* name;
    std::string (*bytes)();
};
// In the order they are written: the cell file, by far the largest, last.
constexpr GameFile GameFiles[] = {
    {"TAVOX.DAT", sample::sampleRoster},
    {"ZELK.TXT", sample::sampleNews},
    {"MAIL.TXT", sample::sampleMail},
    {"ZELK.DAT", sample::sampleCells},
};

constexpr std::string_view HelpText =
    "Usage: zelk-sample [--force] FOLDER\n"
    "       zelk-sample --help | --version\n"
    "\n"
    "zelk-sample writes a sample ZELK TAVOX game into FOLDER, for trying zelkon\n"
    "and zelkfix out: a 500-cell block ZELK.DAT, a roster TAVOX.DAT, and the news\n"
    "and mail files ZELK.TXT and MAIL.TXT. FOLDER is created when it is missing.\n"
    "A folder that holds any of these four files already is refused, and nothing\n"
    "is written there.\n"
    "\n"
    "Options:\n"
    "  --force    replace the game files of a folder that holds them\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    the sample game was written\n"
    "  1    the folder holds game files (without --force), or a file could not be\n"
    "       written\n"
    "  2    a wrong command line\n"
    "\n"
    "The manual page tells the rest: man zelk-sample\n";

int printed(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zelk-sample: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return ExitFailed;
    }
    return ExitWritten;
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "zelk-sample: %s; try 'zelk-sample --help'\n", what.c_str());
    return ExitUsage;
}

std::string failure(const std::string& folder, const char* name, int error) {
    return folder + "/" + name + ": " + std::strerror(error);
}

// Writes the whole of `bytes` to `file`, on the disk, and closes it: the error, or 0.
int writeAndClose(int file, const std::string& bytes) {
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = write(file, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && fsync(file) != 0) error = errno;
    if (close(file) != 0 && error == 0) error = errno;
    return error;
}

// The game files that `folder` holds already, of any type (a link that leads nowhere too).
// False with the message in `error` when the folder cannot be looked into.
bool presentGameFiles(int folder, const std::string& path, std::vector<const char*>& present,
                      std::string& error) {
    for (const GameFile& file : GameFiles) {
        struct stat status {};
        if (fstatat(folder, file.name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            present.push_back(file.name);
        } else if (errno != ENOENT) {
            error = failure(path, file.name, errno);
            return false;
        }
    }
    return true;
}

// Creates each file, none of which may exist; on a failure the ones created are removed.
bool createGameFiles(int folder, const std::string& path, std::string& error) {
    std::vector<const char*> created;
    for (const GameFile& file : GameFiles) {
        const int out =
            openat(folder, file.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        int code = out < 0 ? errno : 0;
        if (out >= 0) {
            created.push_back(file.name);
            code = writeAndClose(out, file.bytes());
        }
        if (code != 0) {
            error = failure(path, file.name, code);
            for (const char* name : created) unlinkat(folder, name, 0);
            return false;
        }
    }
    return true;
}

// Writes each file under a temporary name beside it, then renames every one over its name:
// the files there are replaced only once all four new ones are on the disk.
bool replaceGameFiles(int folder, const std::string& path, std::string& error) {
    std::vector<std::string> temporaries;
    const auto removeTemporaries = [&] {
        for (const std::string& name : temporaries) unlinkat(folder, name.c_str(), 0);
    };
    for (const GameFile& file : GameFiles) {
        const std::string temporary =
            "." + std::string(file.name) + ".zelk-sample-" + std::to_string(getpid());
        const int out = openat(folder, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        int code = out < 0 ? errno : 0;
        if (out >= 0) {
            temporaries.push_back(temporary);
            code = writeAndClose(out, file.bytes());
        }
        if (code != 0) {
            error = failure(path, temporary.c_str(), code);
            removeTemporaries();
            return false;
        }
    }
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        if (renameat(folder, temporaries[i].c_str(), folder, GameFiles[i].name) != 0) {
            error = failure(path, GameFiles[i].name, errno);
            temporaries.erase(temporaries.begin(), temporaries.begin() + static_cast<long>(i));
            removeTemporaries();
            return false;
        }
    }
    return true;
}

int writeSample(const std::string& path, bool force) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "zelk-sample: %s: %s\n", path.c_str(), std::strerror(errno));
        return ExitFailed;
    }
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        std::fprintf(stderr, "zelk-sample: %s: %s\n", path.c_str(), std::strerror(errno));
        return ExitFailed;
    }
    std::string error;
    std::vector<const char*> present;
    bool written = presentGameFiles(folder, path, present, error);
    if (written && !present.empty() && !force) {
        std::string names;
        for (const char* name : present) names += std::string(names.empty() ? "" : ", ") + name;
        error = path + " holds game files already (" + names +
                "): nothing written; --force replaces them";
        written = false;
    } else if (written) {
        written = present.empty() ? createGameFiles(folder, path, error)
                                  : replaceGameFiles(folder, path, error);
    }
    close(folder);
    if (!written) {
        std::fprintf(stderr, "zelk-sample: %s\n", error.c_str());
        return ExitFailed;
    }
    return ExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
    bool force = false;
    bool optionsEnd = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool option = !optionsEnd && argument.starts_with('-');
        if (option && (argument == "--help" || argument == "--version")) {
            if (argc != 2) return usageError("'" + std::string(argument) + "' stands alone");
            return printed(argument == "--help" ? HelpText : "zelk-sample " ZELK_VERSION "\n");
        }
        if (option && argument == "--force") {
            if (force) return usageError("'--force' given twice");
            force = true;
        } else if (option && argument == "--") {
            optionsEnd = true;
        } else if (!option && !argument.empty()) {
            folders.emplace_back(argument);
        } else {
            return usageError("unknown argument '" + zelk::escapedText(argument) + "'");
        }
    }
    if (folders.size() != 1) {
        return usageError(folders.empty() ? "no folder named" : "one folder only");
    }
    return writeSample(folders.front(), force);
}
