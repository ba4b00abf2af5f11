// Helpers of the file reader targets: a private folder to write the input into.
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

}  // namespace zelk::fuzz
