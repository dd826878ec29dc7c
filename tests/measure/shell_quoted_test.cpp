// Names as a terminal is given them: control characters and stray bytes in $'…', as the shell
// reads them back; every other name as it is.
#include <gtest/gtest.h>

#include "measure/text/shell_quoted.h"

using namespace measure;

TEST(ShellQuoted, ControlCharactersAndStrayBytesAreQuotedAsTheShellReadsThem) {
    const struct Case {
        std::string name, shown;
    } cases[] = {
        {"/mnt/usb/データ 1.bin", "/mnt/usb/データ 1.bin"},  // nothing to quote, spaces and quotes alike
        {"it's", "it's"},
        {"a\nb", "$'a\\nb'"},
        {"\033[2J", "$'\\033[2J'"},
        {"\033]0;owned\a", "$'\\033]0;owned\\a'"},
        {"it's\r", "$'it\\'s\\r'"},
        {"back\\slash\t", "$'back\\\\slash\\t'"},
        {std::string("nul\0byte", 8), "$'nul\\000byte'"},
        {"\x7f", "$'\\177'"},
        {"\xff name", "$'\\377 name'"},  // not UTF-8
        {"\xc2\x9b"
         "31m",
         "$'\\302\\23331m'"},                    // C1's CSI, which some terminals obey
        {"\xe3\x83", "$'\\343\\203'"},           // a character cut short
        {"\xed\xa0\x80", "$'\\355\\240\\200'"},  // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shellQuoted(c.name), c.shown);
        EXPECT_EQ(needsShellQuoting(c.name), c.name != c.shown);
    }
}

TEST(ShellQuoted, ATextKeepsItsLineBreaksAndQuotesOnlyItsControlCharacters) {
    EXPECT_EQ(controlsQuoted("/tmp/x\033[2Jy はリンクです\n次の行"), "/tmp/x$'\\033'[2Jy はリンクです\n次の行");
    EXPECT_EQ(controlsQuoted("a\r\x9b\xff"
                             "b"),
              "a$'\\r\\233\\377'b");
    EXPECT_EQ(controlsQuoted("ERROR: 普通の文\n"), "ERROR: 普通の文\n");
}
