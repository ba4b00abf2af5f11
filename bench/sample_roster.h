// The sample roster of the roster benchmarks: the eleven fields of entry k, the same for every
// benchmark so that their figures speak of the same file.
#pragma once

#include <array>
#include <string>

namespace zelkbench {

inline std::array<std::string, 11> sampleFields(int k) {
    return {"PLAYER " + std::to_string(k),
            "12-" + std::to_string(10 + k % 18) + "-94",
            std::to_string(100 + k % 900),
            std::to_string(k % 7),
            "0",
            std::to_string(k % 500 + 1),
            "SHIV",
            std::to_string(k % 3),
            "THE " + std::to_string(k % 9) + "S",
            std::to_string(k * 13 % 1000),
            "OPERATOR NUMBER " + std::to_string(k)};
}

}  // namespace zelkbench
