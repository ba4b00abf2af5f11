#include "common/gamedata/roster.h"

namespace zelk {
Roster readRoster() { return {}; }
namespace RosterOutput {
void open() {}
void writeEntry(const PlayerEntry&) {}
void close() {}
}  // namespace RosterOutput
}  // namespace zelk
