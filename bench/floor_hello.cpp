// The start-up floor: a C++ program that writes one prompt line and ends, linked with
// libstdc++ dynamically like the programs (built with -O2 by the benchmark build).
#include <unistd.h>

#include <string>
int main() {
    std::string s(24, ' ');
    s += "WHICH? \n";
    return write(1, s.data(), s.size()) < 0;
}
