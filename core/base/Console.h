// The command line and the console, as UTF-8 text on every system. On Windows the arguments come
// from the wide command line (the narrow argv holds only what the ANSI code page can spell) and
// the console is switched to UTF-8 output.
#pragma once

#include <string>
#include <vector>

namespace cw {

// The program's arguments after its name, in UTF-8.
std::vector<std::string> commandArguments(int argc, char** argv);

// Makes text written to the console in UTF-8 show as such.
void useUtf8Console();

} // namespace cw
