// Linked into every test program of the sanitizer build: how the sanitizers report, and the
// leaks of third-party code that are not ours to fix, each named with its owner and reason.

extern "C" const char* __asan_default_options() { return "detect_leaks=1:detect_stack_use_after_return=1"; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

extern "C" const char* __lsan_default_suppressions() {
    return
        // glibc: newlocale() with LOCPATH set keeps the parsed search path (argz) for the process's life.
        "leak:__argz_add_sep\n";
}
