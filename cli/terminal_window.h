#pragma once
// The main window state on a terminal: the path boxes are the two arguments, each result text is
// printed as a line under its caption, the error boxes go to standard error and the overwrite
// question is asked there (or on the controlling terminal, when standard error is redirected) and
// answered on standard input.
#include <string>

#include "cli/console.h"
#include "measure/run/window_state.h"

namespace cli {

class TerminalWindow : public measure::MainWindowState {
public:
    // `printLines` false keeps standard output free of the lines (for --json); the texts are
    // still kept. `yes` answers the question without asking.
    TerminalWindow(Console& console, std::string source, std::string destination, bool yes, bool printLines);

    std::string sourcePathText() const override { return source_; }
    std::string destinationPathText() const override { return destination_; }
    void setSizeText(const std::string& text) override;
    void setTimeText(const std::string& text) override;
    void setRateText(const std::string& text) override;
    void setStartButtonEnabled(bool) override {}
    void showError(const std::string& text) override;
    // The box's text, then what failed on a line of its own.
    void showFailure(const std::string& text, const std::string& detail) override;
    // On standard error like an error, but not the command's error: the run did copy.
    void showNote(const std::string& text) override;
    measure::Answer askOverwrite(const std::string& text) override;

    const std::string& sizeText() const { return size_; }
    const std::string& timeText() const { return time_; }
    const std::string& rateText() const { return rate_; }
    const std::string& errorText() const { return error_; }  // the last error shown, or empty
    int interruptedBy() const { return interruptedBy_; }     // the signal that cut the question short

private:
    void printLine(const char* caption, const std::string& text);

    Console& console_;
    std::string source_, destination_;
    bool yes_, printLines_;
    std::string size_, time_, rate_, error_;
    int interruptedBy_ = 0;
};

// True for the answers that mean yes: y, Y, yes and はい, with blanks around them.
bool isYes(const std::string& answer);

}  // namespace cli
