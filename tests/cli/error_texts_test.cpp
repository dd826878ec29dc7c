// The program's words for what went wrong, on the real program: a copy the system refuses says
// the reason in the program's own Japanese (whatever the system's language), the JSON keeps the
// system's message and adds the errno's name; a mistyped command line is answered with the
// nearest option; --help is Japanese.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/cli_texts.h"
#include "cli/nearest_name.h"
#include "cli/options.h"
#include "measure/text/messages.h"
#include "program.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;

namespace {

// In the child, before the program: a Japanese locale asked for, as a user's would be.
void japanese() { ::setenv("LC_ALL", "ja_JP.UTF-8", 1); }

void japaneseAsNobody() {
    japanese();
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(126);
}

}  // namespace

TEST(ErrorTexts, ACopyTheSystemRefusesSaysWhyInTheProgramsOwnWords) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    // Everything on one tmpfs that `nobody` can reach: the source, and each refusing destination.
    TmpfsMount place("8m");
    TmpfsMount readOnly("1m"), full("1m");
    ASSERT_TRUE(place.mounted() && readOnly.mounted() && full.mounted());
    ASSERT_EQ(::mount(nullptr, readOnly.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    writeFile(place / "source.bin", patternBytes(2 << 20));
    ASSERT_EQ(::chmod((place / "source.bin").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((place / "closed").c_str(), 0500), 0);
    ASSERT_EQ(::chown((place / "closed").c_str(), kNobody, kNobody), 0);

    struct Case {
        const char* name;
        std::string destination;
        std::function<void()> child;
        int error;
        const char* errnoName;
        const char* reason;
    };
    const Case cases[] = {
        {"a read-only tmpfs", readOnly / "copy.bin", japanese, EROFS, "EROFS", "読み込み専用のファイルシステムです"},
        {"a full 1 MiB tmpfs", full / "copy.bin", japanese, ENOSPC, "ENOSPC", "ドライブの空き容量が足りません"},
        {"a 0500 folder, as nobody", place / "closed/copy.bin", japaneseAsNobody, EACCES, "EACCES",
         "アクセス権がありません"},
    };
    // Each reached by the system's own refusal, not refused before for the drives' free space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const clitest::Ended ended = clitest::run(
            {"--no-history", "--no-space-check", place / "source.bin", c.destination}, "/dev/null", c.child);
        EXPECT_EQ(ended.status, 1) << ended.err;
        // The box's text, then the step and the reason on its own line.
        EXPECT_TRUE(std::regex_search(
            ended.err, std::regex(std::string("^") + measure::messages::kCopyFailed + "\n.+: " + c.reason + "\n$")))
            << ended.err;
        EXPECT_EQ(ended.err.find(std::strerror(c.error)), std::string::npos) << ended.err;

        const clitest::Ended json = clitest::run(
            {"--json", "--no-history", "--no-space-check", place / "source.bin", c.destination}, "/dev/null", c.child);
        const auto report = nlohmann::json::parse(json.out);
        EXPECT_EQ(report["error_detail"]["errno"], c.error);
        EXPECT_EQ(report["error_detail"]["errno_name"], c.errnoName);
        EXPECT_EQ(report["error_detail"]["message"], std::strerror(c.error));  // the system's, as before
    }
}

// --drives: a path that is not there, said on its line and in the JSON.
TEST(ErrorTexts, DrivesSayAMissingPathInTheProgramsOwnWords) {
    TempDir dir;
    const std::string missing = dir / "missing";
    const clitest::Ended ended = clitest::run({"--drives", missing}, "/dev/null", japanese);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err,
              std::string(cli::texts::kCannotLookAtDrive) + missing + "\nファイルまたはフォルダがありません\n");
    const clitest::Ended json = clitest::run({"--drives", "--json", missing}, "/dev/null", japanese);
    const auto drive = nlohmann::json::parse(json.out)["drives"][0];
    EXPECT_EQ(drive["errno"], ENOENT);
    EXPECT_EQ(drive["errno_name"], "ENOENT");
    EXPECT_EQ(drive["error"], std::strerror(ENOENT));
}

TEST(ErrorTexts, TheNearestOptionIsTheOneAFewSlipsAway) {
    const std::vector<std::string> names{"-h",       "--help",   "-y",        "--yes",
                                         "--verify", "--repeat", "--history", "--history-file"};
    struct Case {
        const char* word;
        std::optional<std::string> nearest;
    };
    const Case cases[] = {
        {"--verfy", "--verify"},     // one left out
        {"--reapet", "--repeat"},    // two swapped
        {"--histroy", "--history"},  // the shorter of two alike
        {"-verify", "--verify"},     // one dash for two
        {"--history-fil", "--history-file"},
        {"--bogus", std::nullopt},  // nothing near
        {"-x", std::nullopt},       // one letter is as near to every other
        {"--vfy", std::nullopt},    // three slips in a short word are too many
    };
    for (const Case& c : cases) EXPECT_EQ(cli::nearestName(c.word, names), c.nearest) << c.word;
    EXPECT_EQ(cli::editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(cli::editDistance("", "--json"), 6u);
}

// Each usage error says in Japanese what was wrong, then where to read more, with status 2.
TEST(ErrorTexts, UsageErrorsSayWhatWasWrongAndSuggestTheNearestOption) {
    struct Case {
        std::vector<const char*> arguments;
        std::string said;  // the first line, after "transfer-speed: "
    };
    const Case cases[] = {
        {{"--verfy", "from", "to"}, "オプション --verfy はありません (--verify のことですか？)"},
        {{"--verfy=yes", "from", "to"}, "オプション --verfy はありません (--verify のことですか？)"},
        // The mistake is said before the argument it left missing.
        {{"--quite", "from"}, "オプション --quite はありません (--quiet のことですか？)"},
        {{"--bogus", "from", "to"}, "オプション --bogus はありません"},
        {{"--history", "--limt", "3"}, "オプション --limt はありません (--limit のことですか？)"},
        {{"--limit", "3", "from", "to"}, "--limit は --history と一緒に使うオプションです"},
        // Nothing of the command's own is near: another command's is, with that command.
        {{"--drives", "--limt", "3", "x"}, "オプション --limt はありません (--history の --limit のことですか？)"},
        {{"--history", "--verfy"}, "オプション --verfy はありません (コピーを測るときの --verify のことですか？)"},
        {{"--history", "--verify"}, "--verify はコピーを測るときのオプションです"},
        {{"--repeat", "three", "from", "to"}, "--repeat: 1 以上の整数を指定してください: three"},
        {{"--repeat", "0", "from", "to"}, "--repeat: 1 以上の整数を指定してください: 0"},
        {{"--repeat", "4294967296", "from", "to"}, "--repeat: 1 以上の整数を指定してください: 4294967296"},
        {{"from", "--repeat"}, "--repeat には値が必要です"},
        {{"--repeat", "2", "--repeat", "3", "from", "to"}, "--repeat は一度だけ指定できます"},
        {{"--yes=maybe", "from", "to"}, "--yes の値として使えません: maybe"},
        {{"from"}, "転送先 (DESTINATION) を指定してください"},
        {{"--yes"}, "転送元 (SOURCE) と 転送先 (DESTINATION) を指定してください"},
        {{"from", "to", "extra"}, "余分な引数があります: extra"},
        {{"--", "-x", "to", "--also"}, "余分な引数があります: --also"},
        {{"--drives"}, "調べるファイルまたはフォルダ (PATH) を指定してください"},
        {{"--history", "--json", "--csv"}, "--json と --csv は一緒に指定できません"},
        {{"--forget", "x"}, "--forget: --history が表示する実行の番号 (1, 2, ...) を指定してください: x"},
        {{"--samples", "", "from", "to"}, "--samples: ファイル名が空です"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"transfer-speed"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::ostringstream out, err;
        const auto parsed = cli::parseOptions(int(argv.size()), argv.data(), out, err);
        ASSERT_TRUE(std::holds_alternative<int>(parsed));
        EXPECT_EQ(std::get<int>(parsed), cli::kUsageStatus);
        EXPECT_EQ(err.str(), "transfer-speed: " + c.said + "\n詳しくは 'transfer-speed --help' を見てください。\n");
        EXPECT_EQ(out.str(), "");
    }

    // The real program says it on standard error, with the same status.
    const clitest::Ended ended = clitest::run({"--verfy", "from", "to"}, "/dev/null", japanese);
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err.substr(0, ended.err.find('\n')),
              "transfer-speed: オプション --verfy はありません (--verify のことですか？)");
}

// Every line --help prints is Japanese: the headings, each option's description, the exit
// statuses; only the names typed (options, FILE, N, SOURCE) stay as they are.
TEST(ErrorTexts, HelpIsJapanese) {
    const auto isJapanese = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    for (const std::vector<const char*>& arguments :
         {std::vector<const char*>{"--help"}, {"--drives", "--help"}, {"--history", "--help"}}) {
        std::vector<const char*> argv{"transfer-speed"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        std::ostringstream out, err;
        EXPECT_EQ(std::get<int>(cli::parseOptions(int(argv.size()), argv.data(), out, err)), 0);
        std::istringstream lines(out.str());
        std::size_t described = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            // An option's or argument's line: its description after the column's gap.
            const std::size_t gap = line.find("  ", 2);
            if (line.rfind("  ", 0) == 0 && gap != std::string::npos &&
                line.find_first_not_of(' ', gap) != std::string::npos) {
                EXPECT_TRUE(isJapanese(line.substr(gap))) << line;
                ++described;
            } else {
                EXPECT_TRUE(isJapanese(line)) << line;
            }
        }
        EXPECT_GT(described, 2u);
        EXPECT_NE(out.str().find("使用法: transfer-speed"), std::string::npos) << out.str();
    }
}
