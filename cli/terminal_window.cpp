#include "cli/terminal_window.h"

#include <istream>
#include <optional>
#include <ostream>

#include <unistd.h>

#include "cli/cli_texts.h"
#include "cli/question_signals.h"

namespace cli {
namespace {

// The box breaks its lines as "\r\n"; a terminal takes "\n".
std::string withLineBreaks(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

}  // namespace

bool isYes(const std::string& answer) {
    const std::size_t first = answer.find_first_not_of(" \t\r");
    if (first == std::string::npos) return false;
    const std::string word = answer.substr(first, answer.find_last_not_of(" \t\r") - first + 1);
    return word == "y" || word == "Y" || word == "yes" || word == "はい";
}

TerminalWindow::TerminalWindow(Console& console, std::string source, std::string destination, bool yes,
                               bool printLines)
    : console_(console), source_(std::move(source)), destination_(std::move(destination)), yes_(yes),
      printLines_(printLines) {}

void TerminalWindow::printLine(const char* caption, const std::string& text) {
    // Flushed at once: the progress line on standard error is drawn below it.
    if (printLines_) console_.out << caption << ' ' << text << std::endl;
}

void TerminalWindow::setSizeText(const std::string& text) {
    size_ = text;
    printLine(texts::kSizeCaption, text);
}

void TerminalWindow::setTimeText(const std::string& text) {
    time_ = text;
    printLine(texts::kTimeCaption, text);
}

void TerminalWindow::setRateText(const std::string& text) {
    rate_ = text;
    printLine(texts::kRateCaption, text);
}

void TerminalWindow::showFailure(const std::string& text, const std::string& detail) {
    showError(text);
    if (!detail.empty()) console_.err << detail << std::endl;
}

void TerminalWindow::showNote(const std::string& text) { console_.err << text << std::endl; }

void TerminalWindow::showError(const std::string& text) {
    error_ = text;
    console_.err << text << std::endl;
}

measure::Answer TerminalWindow::askOverwrite(const std::string& text) {
    if (yes_) return measure::Answer::Yes;
    // A script has no one to answer: waiting would hang it, so it is refused.
    if (!console_.inIsTerminal) {
        showError(texts::kCannotAsk);
        return measure::Answer::No;
    }
    std::ostream& shown = console_.question ? *console_.question : console_.err;
    std::string answer;
    bool answered = false;
    {
        std::optional<QuestionSignals> signals;
        if (console_.catchSignals) signals.emplace(interruptedBy_);
        shown << withLineBreaks(text) << texts::kAnswerPrompt << std::flush;
        answered = (!signals || signals->awaitInput(STDIN_FILENO)) && std::getline(console_.in, answer);
    }
    if (!answered) shown << std::endl;  // what follows starts on a line of its own
    // A signal that came with the answer still stops the program: no copy is begun for it.
    return answered && interruptedBy_ == 0 && isYes(answer) ? measure::Answer::Yes : measure::Answer::No;
}

}  // namespace cli
