#pragma once

#include <string>
#include <vector>

namespace kivora::runner {

// The text of one argument as UTF-8; an argument that is not valid UTF-8 becomes the empty text.
std::string argumentToUtf8(const char* argument);

// The arguments after the program name, in order, read from argv as the process received it
// (before Qt removes its own options).
std::vector<std::string> collectCommandLineArguments(int argc, const char* const* argv);

} // namespace kivora::runner
