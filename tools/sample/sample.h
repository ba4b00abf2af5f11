// Generator of a sample game folder for trying the programs out.
#pragma once

#include <string>

namespace sample {

// The whole bytes of each of the sample game's files.
std::string sampleCells();   // ZELK.DAT: 500 cells
std::string sampleRoster();  // TAVOX.DAT
std::string sampleNews();    // ZELK.TXT
std::string sampleMail();    // MAIL.TXT

}  // namespace sample
