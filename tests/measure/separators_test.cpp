#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "measure/text/separators.h"
#include "support/temp_dir.h"

using measure::Separators;

namespace {

// Sets an environment variable for one scope, putting back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Compiles a locale from the system's locale sources into `dir`; false where they are missing.
bool compileLocale(const testsupport::TempDir& dir, const std::string& source, const std::string& charmap,
                   const std::string& name) {
    const std::string command = "localedef -i " + source + " -f " + charmap + " '" + (dir / name) + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());  // warnings give a non-zero status
    return std::filesystem::exists(dir / name);
}

}  // namespace

TEST(Separators, CLocaleGivesCommaAndPoint) {
    ScopedEnv all("LC_ALL", "C");
    const Separators s = measure::readUserSeparators();
    EXPECT_EQ(s.thousands, ",");  // the C locale has no thousands separator: the default stands
    EXPECT_EQ(s.decimal, ".");
}

TEST(Separators, UnknownLocaleFallsBackToDefaults) {
    ScopedEnv all("LC_ALL", "xx_YY.UTF-8");
    const Separators s = measure::readUserSeparators();
    EXPECT_EQ(s.thousands, ",");
    EXPECT_EQ(s.decimal, ".");
}

TEST(Separators, UserLocalesGiveTheirFirstWholeCharacter) {
    testsupport::TempDir dir;
    struct Case {
        const char* source;
        const char* charmap;
        const char* thousands;
        const char* decimal;
    } cases[] = {
        {"de_DE", "UTF-8", ".", ","},
        {"fr_FR", "UTF-8", "\u202f", ","},       // a three-byte character, kept whole
        {"fr_FR", "ISO-8859-1", "\u00a0", ","},  // a legacy code set, given back as UTF-8
    };
    ScopedEnv path("LOCPATH", dir.path().string());
    for (const Case& c : cases) {
        const std::string name = std::string(c.source) + "." + c.charmap;
        if (!compileLocale(dir, c.source, c.charmap, name)) GTEST_SKIP() << "localedef cannot build " << name;
        ScopedEnv all("LC_ALL", name);
        const Separators s = measure::readUserSeparators();
        EXPECT_EQ(s.thousands, c.thousands) << name;
        EXPECT_EQ(s.decimal, c.decimal) << name;
    }
}

TEST(Separators, ReloadReadsTheEnvironmentAgain) {
    ScopedEnv all("LC_ALL", "C");
    measure::reloadSeparators();
    EXPECT_EQ(measure::currentSeparators().decimal, ".");
    testsupport::TempDir dir;
    if (!compileLocale(dir, "de_DE", "UTF-8", "de_DE.UTF-8")) GTEST_SKIP() << "localedef cannot build de_DE";
    ScopedEnv path("LOCPATH", dir.path().string());
    ScopedEnv german("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(measure::currentSeparators().decimal, ".");  // read once, kept until asked again
    measure::reloadSeparators();
    EXPECT_EQ(measure::currentSeparators().decimal, ",");
    ScopedEnv back("LC_ALL", "C");
    measure::reloadSeparators();
}
