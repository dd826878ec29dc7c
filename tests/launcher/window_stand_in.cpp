// Stands in for the window's program: says what it was started with (its argument count, each
// argument and the variable LAUNCH_MARK) and ends with status 7, so that the caller can tell it
// ran in the place of the program that started it.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    std::printf("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) std::printf("argv[%d]=%s\n", i, argv[i]);
    const char* mark = std::getenv("LAUNCH_MARK");
    std::printf("LAUNCH_MARK=%s\n", mark ? mark : "(unset)");
    return 7;
}
