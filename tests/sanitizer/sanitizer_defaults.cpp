// Linked into every test program of the sanitizer builds: how the sanitizers report, and the
// findings in third-party code that are not ours to fix, each named with its owner and reason.
#include <cstdlib>

extern "C" const char* __asan_default_options() { return "detect_leaks=1:detect_stack_use_after_return=1"; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

extern "C" const char* __lsan_default_suppressions() {
    return
        // glibc: newlocale() with LOCPATH set keeps the parsed search path (argz) for the process's life.
        "leak:__argz_add_sep\n";
}

// The first race ends the program with a failure, not just a report.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }

#if defined(__SANITIZE_THREAD__)
// The programs a test starts (the command line, in a child process) are built with the thread
// sanitizer too, but without these defaults: they get the same through the environment, unless
// it already says otherwise.
[[gnu::constructor]] static void passDefaultsToChildren() { ::setenv("TSAN_OPTIONS", __tsan_default_options(), 0); }
#endif
