#pragma once
// Started without arguments, `transfer-speed` becomes its window's program, which lives apart
// so that the command line never maps Qt's libraries.
#include <filesystem>

namespace app {

// Where the window's program is: `relative` taken from the folder of the running program
// (/proc/self/exe), so that the build tree and the installed package both find their own.
// Empty where the running program cannot be found.
std::filesystem::path windowProgram(const std::filesystem::path& relative);

// Replaces this process with the window's program, keeping argv (argv[0] too) and the
// environment. Returns only where it could not: with status 1, said on standard error.
int startWindow(char** argv);

}  // namespace app
