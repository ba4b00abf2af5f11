// Sample roster TAVOX.DAT: three dozen players in the game's own form, one player per line,
// eleven fields. Most fields are quoted; a few numeric fields are bare as the game writes
// them, and one quoted real name holds a comma, so that the player editor meets each form.
#include <string>

#include "tools/sample/sample.h"

namespace sample {

namespace {

struct SamplePlayer {
    const char* name;
    const char* lastPlayed;
    const char* realName;
};

constexpr SamplePlayer Players[] = {
    {"RAZOR", "03-14-92", "TOM BAKER"},        {"SLICK VINNIE", "03-15-92", "VINCENT LOPEZ"},
    {"THE BRAIN", "02-28-92", "ALAN KRUGER"},  {"MAD DOG", "03-01-92", "DOUG HARPER"},
    {"KNUCKLES", "01-19-92", "FRANK DELANEY"}, {"SHIV", "03-10-92", "MARIA SANTOS"},
    {"BIG LOU", "03-12-92", "LOUIS GRANT"},    {"GHOST", "12-24-91", "PETER WONG"},
    {"DOC", "03-02-92", "HENRY COLE"},         {"SPIDER", "02-11-92", "RAY FINCH"},
    {"TINY", "03-13-92", "GEORGE MASSEY"},     {"LEFTY", "01-30-92", "SAM O'NEILL"},
    {"SMOKEY", "03-05-92", "JIM BRODY"},       {"ACE", "02-20-92", "KAREN HOLT"},
    {"BULLDOG", "03-09-92", "ERNIE WALSH"},    {"PREACHER", "11-02-91", "JOHN MILLER"},
    {"SNAKE EYES", "03-11-92", "NICK PAPPAS"}, {"DUTCH", "02-25-92", "HANS VAN DYK"},
    {"RED", "03-14-92", "ELLIS REDDING"},      {"CHAINS", "03-03-92", "MARCUS BELL"},
    {"WEASEL", "01-05-92", "LENNY FRICK"},     {"HAMMER", "03-08-92", "BOB STANTON"},
    {"NUMBERS", "02-14-92", "IRVING FELD"},    {"MOUSE", "03-12-92", "AMY CHEN"},
    {"TANK", "02-02-92", "OTIS MOORE"},        {"DEACON", "03-06-92", "WILL ROSS"},
    {"SCARFACE", "03-15-92", "TONY RIVERA"},   {"PIPES", "02-09-92", "CARL JENSEN"},
    {"JUDGE", "03-07-92", "RUTH BAXTER"},      {"CRUSHER", "01-22-92", "MIKE KOWALSKI"},
    {"SLIM", "03-04-92", "EDDIE PRICE"},       {"VIPER", "02-17-92", "DANA QUINN"},
    {"FINGERS", "03-13-92", "LOU GARIBALDI"},  {"BOOTS", "12-31-91", "PAT MURPHY"},
    {"PROFESSOR", "03-10-92", "WALTER HUNT"},  {"ROOKIE", "03-15-92", "KIM LEE"},
};

std::string quoted(const std::string& text) {
    return '"' + text + '"';
}

// One player: name, date, eight carried fields (points, cell, money, gang, weapon, kills,
// turns, status) and the real name. `bare` writes the numeric fields without quotes.
std::string playerLine(const SamplePlayer& player, int index, bool bare) {
    std::string realName = player.realName;
    if (index == 5) realName = "SANTOS, MARIA";  // a quoted field holding a comma
    const std::string carried[8] = {
        std::to_string(100 + 37 * index),         // points
        std::to_string(1 + (index * 13) % 500),   // cell
        std::to_string(50 * (index % 9)),         // money
        std::to_string(index % 4),                // gang
        std::to_string(index % 7),                // weapon
        std::to_string(index % 5),                // kills
        std::to_string(20 - index % 20),          // turns left today
        index % 6 == 0 ? "SOLITARY" : "GENERAL",  // status
    };
    std::string line = quoted(player.name) + ',' + quoted(player.lastPlayed);
    for (int i = 0; i < 8; ++i) line += ',' + (bare && i < 7 ? carried[i] : quoted(carried[i]));
    return line + ',' + quoted(realName) + "\r\n";
}

}  // namespace

std::string sampleRoster() {
    std::string roster;
    int index = 0;
    for (const SamplePlayer& player : Players) {
        roster += playerLine(player, index, index % 8 == 3);
        ++index;
    }
    return roster;
}

}  // namespace sample
