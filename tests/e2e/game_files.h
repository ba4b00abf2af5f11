// Expected bytes of the game's files, written out by hand so that the tests do not judge the
// programs with the programs' own code.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

inline constexpr std::size_t RecordSize = 313;

// ZELK.TXT and MAIL.TXT as the news and mail reset leaves them: two heading records, 96 bytes.
inline const std::string ResetNews =
    "\"                              ZELK NEWS\",\"12\"\r\n"
    "\"                              ---------\",\"12\"\r\n";
inline const std::string ResetMail =
    "\"                              USER MAIL\",\"12\"\r\n"
    "\"                              ---------\",\"12\"\r\n";

// Record r (from 1) of a cell file whose other persons are all set, as occupant clearing leaves
// it: the three other-person fields (offset 94, 3 x 30 bytes) all spaces.
inline std::string clearedRecord(std::string record, int) {
    record.replace(94, 90, std::string(90, ' '));
    return record;
}
// Record r (from 1) as renumbering leaves it: cell number r, low byte first.
inline std::string renumberedRecord(std::string record, int r) {
    record[0] = static_cast<char>(r & 0xFF);
    record[1] = static_cast<char>(r >> 8);
    return record;
}

}  // namespace e2e
