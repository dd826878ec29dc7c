// The terminal as the command's window: the result lines, the error texts and the overwrite question.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_texts.h"
#include "cli/result_lines.h"
#include "cli/terminal.h"
#include "measure/text/messages.h"

using cli::Console;
using measure::Answer;

namespace {

const std::string kQuestionOnTerminal =
    "Warning: 転送先ファイルは既に存在します。上書きしますか？\n"
    "(OKを押すと転送先ファイルはこの時点で削除されます。) [y/N] ";

struct Screen {
    std::istringstream in;
    std::ostringstream out, err;
    Console console{in, out, err};

    explicit Screen(const std::string& typed, bool inIsTerminal = true) : in(typed) {
        console.inIsTerminal = inIsTerminal;
    }
};

}  // namespace

TEST(Terminal, ResultTextsAreLinesUnderTheWindowsCaptionsAndErrorsGoToStandardError) {
    Screen terminal("");
    // A copy of 20000000 bytes in 0.12 s.
    measure::RunRecord record{.sourceBytes = 20000000, .measurement = measure::Measurement{.seconds = 0.12}};
    record.measurement->copy.copied = true;
    record.measurement->copy.bytes = 20000000;
    record.figures = measure::figuresOf(record);
    cli::ResultLines lines(terminal.out, true, false);
    cli::Terminal window(terminal.console, false);
    lines.sizeBeforeCopy(record.sourceBytes);
    lines.results(record);
    window.showError(measure::messages::kZeroTime);
    EXPECT_EQ(terminal.out.str(), "ファイルサイズ 19.07 Mバイト\n処理時間 0.12 秒\n転送速度 1.33 Gbps (166.67 MB/s)\n");
    EXPECT_EQ(terminal.err.str(), std::string(measure::messages::kZeroTime) + "\n");

    // For --json standard output stays free for the object.
    Screen quiet("");
    cli::ResultLines json(quiet.out, false, false);
    json.sizeBeforeCopy(1);
    json.results(record);
    EXPECT_EQ(quiet.out.str(), "");
}

TEST(Terminal, OverwriteQuestionAnswers) {
    struct Case {
        std::string typed;
        Answer answer;
    };
    const Case cases[] = {
        {"y\n", Answer::Yes},         {"Y\n", Answer::Yes},      {"yes\n", Answer::Yes},
        {"はい\n", Answer::Yes},      {"  y \r\n", Answer::Yes}, {"y", Answer::Yes},  // Enter-less end of input
        {"n\n", Answer::No},          {"\n", Answer::No},        {"no\n", Answer::No},
        {"yes please\n", Answer::No}, {"いいえ\n", Answer::No},  {"", Answer::No},  // end of input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed: " + c.typed);
        Screen terminal(c.typed);
        cli::Terminal window(terminal.console, false);
        EXPECT_EQ(window.askOverwrite(measure::messages::kOverwriteQuestion), c.answer);
        // The box's text with its line break as the terminal's, on standard error; after an
        // end of input the next text starts on a line of its own.
        EXPECT_EQ(terminal.err.str(), kQuestionOnTerminal + (c.typed.empty() ? "\n" : ""));
        EXPECT_EQ(terminal.out.str(), "");
        EXPECT_EQ(window.errorText(), "");
    }
}

TEST(Terminal, WithoutATerminalNothingWaitsForAnAnswer) {
    // No terminal, no --yes: refused with its reason, and what is on standard input is not read.
    Screen script("y\n", false);
    cli::Terminal refusing(script.console, false);
    EXPECT_EQ(refusing.askOverwrite(measure::messages::kOverwriteQuestion), Answer::No);
    EXPECT_EQ(script.err.str(), std::string(cli::texts::kCannotAsk) + "\n");
    EXPECT_EQ(refusing.errorText(), cli::texts::kCannotAsk);
    EXPECT_EQ(script.in.tellg(), 0);

    // --yes answers for the user, on a terminal or not, without asking.
    for (const bool onTerminal : {false, true}) {
        Screen terminal("n\n", onTerminal);
        cli::Terminal agreeing(terminal.console, true);
        EXPECT_EQ(agreeing.askOverwrite(measure::messages::kOverwriteQuestion), Answer::Yes);
        EXPECT_EQ(terminal.err.str(), "");
        EXPECT_EQ(terminal.in.tellg(), 0);
    }
}
