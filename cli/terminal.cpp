#include "cli/terminal.h"

#include <istream>
#include <optional>
#include <ostream>

#include <unistd.h>

#include "cli/cli_texts.h"
#include "cli/question_signals.h"
#include "measure/text/shell_quoted.h"

namespace cli {
namespace {

// The box breaks its lines as "\r\n"; a terminal takes "\n".
std::string withLineBreaks(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

}  // namespace

std::string errorName(const Console& console, const std::string& name) {
    return console.errIsTerminal ? measure::shellQuoted(name) : name;
}

bool isYes(const std::string& answer) {
    const std::size_t first = answer.find_first_not_of(" \t\r");
    if (first == std::string::npos) return false;
    const std::string word = answer.substr(first, answer.find_last_not_of(" \t\r") - first + 1);
    return word == "y" || word == "Y" || word == "yes" || word == "はい";
}

Terminal::Terminal(Console& console, bool yes) : console_(console), yes_(yes) {}

std::string Terminal::named(const std::string& name) const { return errorName(console_, name); }

std::string Terminal::shownText(const std::string& text) const {
    return console_.errIsTerminal ? measure::controlsQuoted(text) : text;
}

void Terminal::showFailure(const std::string& text, const std::string& detail) {
    showError(text);
    if (!detail.empty()) console_.err << shownText(detail) << std::endl;
}

void Terminal::showNote(const std::string& text) { console_.err << shownText(text) << std::endl; }

void Terminal::showError(const std::string& text) {
    error_ = text;
    console_.err << shownText(text) << std::endl;
}

void Terminal::showBoxes(const measure::RunRecord& record) {
    // A pipe or a file keeps the names' bytes; a terminal is shown them quoted.
    const measure::PathShown shown = console_.errIsTerminal ? measure::PathShown::Quoted : measure::PathShown::AsItIs;
    if (const auto box = measure::errorBox(record, shown)) showFailure(box->text, box->detail);
    if (const auto note = measure::noteAfter(record)) showNote(*note);
}

measure::Answer Terminal::askOverwrite(const std::string& text) { return ask(text, texts::kCannotAsk); }

measure::Answer Terminal::askOverwriteFolder(const std::string& text) { return ask(text, texts::kCannotAskFolder); }

measure::Answer Terminal::ask(const std::string& text, const char* refusal) {
    if (yes_) return measure::Answer::Yes;
    // A script has no one to answer: waiting would hang it, so it is refused.
    if (!console_.inIsTerminal) {
        showError(refusal);
        return measure::Answer::No;
    }
    std::ostream& shown = console_.question ? *console_.question : console_.err;
    std::string answer;
    bool answered = false;
    {
        std::optional<QuestionSignals> signals;
        if (console_.catchSignals) signals.emplace(interruptedBy_);
        shown << measure::controlsQuoted(withLineBreaks(text)) << texts::kAnswerPrompt << std::flush;
        answered = (!signals || signals->awaitInput(STDIN_FILENO)) && std::getline(console_.in, answer);
    }
    if (!answered) shown << std::endl;  // what follows starts on a line of its own
    // A signal that came with the answer still stops the program: no copy is begun for it.
    return answered && interruptedBy_ == 0 && isYes(answer) ? measure::Answer::Yes : measure::Answer::No;
}

}  // namespace cli
