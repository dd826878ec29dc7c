/*
 * Finds the window's program relative to the running executable and replaces this process with it
 * through execv. A successful execv never returns, so what follows it handles failure: the reason,
 * how to measure without a window, then status 1.
 */
#include "app/window_launch.h"

#include <cerrno>
#include <iostream>
#include <system_error>

#include <unistd.h>

#include "cli/cli_texts.h"
#include "measure/text/error_reason.h"

namespace app {

std::filesystem::path windowProgram(const std::filesystem::path& relative) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) return {};
    // Folds ".." as text, without looking at the disk: /usr/bin with ../lib/x gives /usr/lib/x.
    return (self.parent_path() / relative).lexically_normal();
}

namespace {

// How the user measures anyway, after what kept the window from starting.
void sayWithoutWindow(const char* name) {
    std::cerr << cli::texts::kMeasureWithoutWindow << (name ? name : "transfer-speed")
              << cli::texts::kSourceAndDestination << std::endl;
}

}  // namespace

int startWindow(char** argv) {
#ifndef TRANSFER_SPEED_WINDOW_PROGRAM
    std::cerr << cli::texts::kBuiltWithoutWindow;
#else
    const std::filesystem::path program = windowProgram(TRANSFER_SPEED_WINDOW_PROGRAM);
    if (program.empty()) {
        std::cerr << cli::texts::kWindowNotFound << "/proc/self/exe";
    } else {
        ::execv(program.c_str(), argv);  // keeps environ
        // Saved at once, since the stream output below may itself change errno.
        const int reason = errno;
        std::cerr << cli::texts::kWindowNotStarted << program.native() << " (" << measure::errorReason(reason) << ")";
    }
#endif
    sayWithoutWindow(argv[0]);
    return 1;
}

}  // namespace app
