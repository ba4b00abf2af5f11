// Generator of a sample game folder for trying the programs out.
#pragma once

#include <string>

namespace sample {

// Each writes its files into `folder` (which exists); returns false with a message in
// `error` on failure.
bool writeSampleCells(const std::string& folder, std::string& error);
bool writeSampleRoster(const std::string& folder, std::string& error);
bool writeSampleNewsAndMail(const std::string& folder, std::string& error);

// Writes `bytes` as the whole file at `path`; false with a message in `error` on failure.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace sample
