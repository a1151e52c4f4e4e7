#include "ProgramStart.h"

namespace vesk {

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A POSIX process always inherits the terminal it was started from.
void joinStartingConsole() {}

}  // namespace vesk
