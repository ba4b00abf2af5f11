#include "fuzz/scratch_folder.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::fuzz {

namespace {

[[noreturn]] void giveUp(const char* what) {
    std::perror(what);
    std::abort();
}

std::string scratchFolder;

// The flags of libFuzzer whose value names a file or folder (-artifact_prefix a prefix of one).
constexpr std::string_view PathFlags[] = {
    "artifact_prefix",    "exact_artifact_path", "dict",
    "merge_control_file", "features_dir",        "mutation_graph_file",
    "stop_file",          "data_flow_trace",     "collect_data_flow",
};

std::string absolute(std::string_view path, const std::string& folder) {
    if (path.empty() || path.front() == '/') return std::string(path);
    return folder + "/" + std::string(path);
}

// -seed_inputs: a comma-separated list of files, or "@" and a file that holds such a list.
std::string absoluteSeedInputs(std::string_view list, const std::string& folder) {
    if (list.starts_with('@')) return "@" + absolute(list.substr(1), folder);
    std::string result;
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (from > 0) result += ',';
        result += absolute(list.substr(from, comma - from), folder);
        from = comma + 1;
    }
    return result;
}

// One argument with its paths made absolute: an input (a corpus folder or a file), or a flag.
std::string absoluteArgument(std::string_view argument, const std::string& folder) {
    if (!argument.starts_with('-')) return absolute(argument, folder);
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return std::string(argument);
    const std::string_view name = argument.substr(1, equals - 1);
    const std::string_view value = argument.substr(equals + 1);
    const std::string flag(argument.substr(0, equals + 1));
    if (name == "seed_inputs") return flag + absoluteSeedInputs(value, folder);
    // An empty prefix is the current folder.
    if (name == "artifact_prefix" && value.empty()) return flag + folder + "/";
    for (const std::string_view pathFlag : PathFlags)
        if (name == pathFlag) return flag + absolute(value, folder);
    return std::string(argument);
}

// The command line as libFuzzer reads it, kept for the whole run.
std::vector<std::string>& keptArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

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

}  // namespace zelk::fuzz

// libFuzzer calls this with its command line before it reads it. The folder changes once an
// input is run (enterScratchFolder), and libFuzzer opens most files named there later (the
// inputs of a corpus one at a time, the artifacts when a failure is found): each path is made
// absolute here against the folder the fuzzer was started in, so that relative ones work.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) zelk::fuzz::giveUp("getcwd");
    const std::string folder = here;
    std::free(here);
    std::vector<std::string>& arguments = zelk::fuzz::keptArguments();
    bool targetsOwn = false;  // after -ignore_remaining_args=1: the target's, left alone
    bool artifactPlace = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string_view argument = (*argv)[i];
        // The program's own name stays as it is (libFuzzer insists on it): the modes that
        // start it again (-fork, -jobs, -minimize_crash) do so before any input has run here.
        if (i == 0 || targetsOwn) {
            arguments.emplace_back(argument);
        } else {
            arguments.push_back(zelk::fuzz::absoluteArgument(argument, folder));
        }
        targetsOwn = targetsOwn || argument == "-ignore_remaining_args=1";
        artifactPlace =
            artifactPlace || (!targetsOwn && (argument.starts_with("-artifact_prefix=") ||
                                              argument.starts_with("-exact_artifact_path=")));
    }
    // Where libFuzzer puts an artifact when not told: the folder it was started in.
    if (!artifactPlace) arguments.insert(arguments.begin() + 1, "-artifact_prefix=" + folder + "/");
    static std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();
    return 0;
}
