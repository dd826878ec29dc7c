// The terminal as the main window state: its lines, its error texts and the overwrite question.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_texts.h"
#include "cli/terminal_window.h"
#include "measure/text/messages.h"

using cli::Console;
using cli::TerminalWindow;
using measure::Answer;

namespace {

const std::string kQuestionOnTerminal =
    "Warning: 転送先ファイルは既に存在します。上書きしますか？\n"
    "(OKを押すと転送先ファイルはこの時点で削除されます。) [y/N] ";

struct Terminal {
    std::istringstream in;
    std::ostringstream out, err;
    Console console{in, out, err};

    explicit Terminal(const std::string& typed, bool inIsTerminal = true) : in(typed) {
        console.inIsTerminal = inIsTerminal;
    }
};

}  // namespace

TEST(TerminalWindow, ResultTextsAreLinesUnderTheWindowsCaptionsAndErrorsGoToStandardError) {
    Terminal terminal("");
    TerminalWindow window(terminal.console, "a", "b", false, true);
    window.setSizeText("19.07 Mバイト");
    window.setStartButtonEnabled(false);
    window.setTimeText("0.12 秒");
    window.setRateText("1.33 Gbps");
    window.showError(measure::messages::kZeroTime);
    EXPECT_EQ(terminal.out.str(), "ファイルサイズ 19.07 Mバイト\n処理時間 0.12 秒\n転送速度 1.33 Gbps\n");
    EXPECT_EQ(terminal.err.str(), std::string(measure::messages::kZeroTime) + "\n");
    EXPECT_EQ(window.sourcePathText(), "a");
    EXPECT_EQ(window.destinationPathText(), "b");

    // For --json the texts are kept, and standard output stays free for the object.
    Terminal quiet("");
    TerminalWindow json(quiet.console, "a", "b", false, false);
    json.setSizeText("1 バイト");
    json.setTimeText("2 秒");
    json.setRateText("4 bps");
    EXPECT_EQ(quiet.out.str(), "");
    EXPECT_EQ(json.sizeText() + json.timeText() + json.rateText(), "1 バイト2 秒4 bps");
}

TEST(TerminalWindow, OverwriteQuestionAnswers) {
    struct Case {
        std::string typed;
        Answer answer;
    };
    const Case cases[] = {
        {"y\n", Answer::Yes},      {"Y\n", Answer::Yes},         {"yes\n", Answer::Yes},
        {"はい\n", Answer::Yes},   {"  y \r\n", Answer::Yes},    {"y", Answer::Yes},  // Enter-less end of input
        {"n\n", Answer::No},       {"\n", Answer::No},           {"no\n", Answer::No},
        {"yes please\n", Answer::No}, {"いいえ\n", Answer::No},  {"", Answer::No},     // end of input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed: " + c.typed);
        Terminal terminal(c.typed);
        TerminalWindow window(terminal.console, "a", "b", false, true);
        EXPECT_EQ(window.askOverwrite(measure::messages::kOverwriteQuestion), c.answer);
        // The box's text with its line break as the terminal's, on standard error; after an
        // end of input the next text starts on a line of its own.
        EXPECT_EQ(terminal.err.str(), kQuestionOnTerminal + (c.typed.empty() ? "\n" : ""));
        EXPECT_EQ(terminal.out.str(), "");
        EXPECT_EQ(window.errorText(), "");
    }
}

TEST(TerminalWindow, WithoutATerminalNothingWaitsForAnAnswer) {
    // No terminal, no --yes: refused with its reason, and what is on standard input is not read.
    Terminal script("y\n", false);
    TerminalWindow refusing(script.console, "a", "b", false, true);
    EXPECT_EQ(refusing.askOverwrite(measure::messages::kOverwriteQuestion), Answer::No);
    EXPECT_EQ(script.err.str(), std::string(cli::texts::kCannotAsk) + "\n");
    EXPECT_EQ(refusing.errorText(), cli::texts::kCannotAsk);
    EXPECT_EQ(script.in.tellg(), 0);

    // --yes answers for the user, on a terminal or not, without asking.
    for (const bool onTerminal : {false, true}) {
        Terminal terminal("n\n", onTerminal);
        TerminalWindow agreeing(terminal.console, "a", "b", true, true);
        EXPECT_EQ(agreeing.askOverwrite(measure::messages::kOverwriteQuestion), Answer::Yes);
        EXPECT_EQ(terminal.err.str(), "");
        EXPECT_EQ(terminal.in.tellg(), 0);
    }
}
