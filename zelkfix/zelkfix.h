// The repairs of zelkfix. Each ends the program itself.
#pragma once

namespace zelk {

[[noreturn]] void runRepairMenu();
[[noreturn]] void quitRepair();
[[noreturn]] void clearOccupants(int gameSize);
[[noreturn]] void resetNewsAndMail();
[[noreturn]] void renumberCells();

}  // namespace zelk
