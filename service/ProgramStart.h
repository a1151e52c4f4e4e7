#pragma once

#include <string>
#include <vector>

namespace vesk {

// The command line's arguments after the program name, as UTF-8.
std::vector<std::string> programArguments(int argc, char** argv);

// Where the service runs without a console of its own, joins the console of the program that
// started it, if there is one, so that its messages show there and Ctrl+C reaches it.
void joinStartingConsole();

}  // namespace vesk
