// Helpers of the file reader targets: a private folder to write the input into, and a
// trial run in a child process for readers that end the program on incomplete data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::fuzz {

// Creates a private temporary folder (in /dev/shm when it exists, so that syncs cost
// nothing) and makes it the current folder; later calls do nothing. The folder is removed
// at exit. The paths on the fuzzer's command line are made absolute before libFuzzer reads
// them (LLVMFuzzerInitialize, defined beside this), so that a relative corpus folder, input,
// dictionary or artifact prefix still names what it named in the folder the fuzzer was started
// in; so does the default artifact prefix, that folder itself.
void enterScratchFolder();

// Replaces the file `name` of the current folder by the given bytes.
void writeScratchFile(const char* name, const std::uint8_t* data, std::size_t size);

// True when the readable data of a text file (up to a byte 26, NULs dropped) is empty or
// ends with a byte other than a space. Then no field read can find nothing but spaces
// left, so reading fields up to the end never ends the program.
bool endsWithoutSpace(const std::uint8_t* data, std::size_t size);

// Runs `read` in a forked child with its standard output discarded. True when `read` returned
// there, false when it ended the program through the fatal report (exit status 255).
// Any other end of the child (a sanitizer report, a signal) aborts this process, so the
// input is kept as a crash.
bool completesInChild(void (*read)());

}  // namespace zelk::fuzz
