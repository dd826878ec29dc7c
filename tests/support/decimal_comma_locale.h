#pragma once
// The process under German conventions (de_DE.UTF-8: a decimal comma, '.' between thousands),
// as a window's process is once its toolkit has set the C library's locale from the user's.
// Debian ships the locale only as source: it is built with localedef into a temporary folder,
// which LOCPATH names while it is in effect. Everything is as before once this goes.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const std::string built = folder_ / "de_DE.UTF-8";
        const std::string command = "localedef -i de_DE -f UTF-8 '" + built + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());  // 1 where it only warned
        if (!std::filesystem::exists(built)) {
            reason_ = "localedef cannot build de_DE.UTF-8";
            return;
        }
        if (const char* path = std::getenv("LOCPATH")) pathBefore_ = path;
        localeBefore_ = std::setlocale(LC_ALL, nullptr);
        ::setenv("LOCPATH", folder_.path().c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            reason_ = "the C library does not take the de_DE.UTF-8 built with localedef";
            restore();
            return;
        }
        active_ = true;
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    ~DecimalCommaLocale() {
        if (active_) restore();
    }

    bool active() const { return active_; }
    const std::string& reason() const { return reason_; }  // why it is not, where it is not

private:
    void restore() {
        std::setlocale(LC_ALL, localeBefore_.c_str());
        if (pathBefore_)
            ::setenv("LOCPATH", pathBefore_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }

    TempDir folder_;
    bool active_ = false;
    std::string reason_;
    std::string localeBefore_;
    std::optional<std::string> pathBefore_;
};

}  // namespace testsupport
