// --find: the text fields of the cells and the players that contain a text, as JSON Lines.
// Pure: the files are read by zelkon/scripted_commands.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/files/roster.h"

namespace zelk {

// Whether `text` contains `needle`, both code page 437 bytes, the ASCII letters matched without
// regard to case (every other byte only by itself). The empty needle is in every text.
bool containsText(std::string_view text, std::string_view needle);

// Appends {"cell":N,"field":K,"value":V} for every text field of every whole record of
// `records` (cell 1 first) whose text as the export shows it (without its trailing spaces)
// contains `needle`, K being the export's key and V that text; cells, then fields, in file
// order. Returns how many lines it added.
std::size_t findInCells(std::string& out, std::string_view records, std::string_view needle);

// The same for every field of every entry of the roster: {"player":N,"field":K,"value":V},
// the fields as the field reading found them.
std::size_t findInPlayers(std::string& out, const Roster& roster, std::string_view needle);

}  // namespace zelk
