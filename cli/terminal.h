#pragma once
// The terminal as the command's boxes: the error boxes go to standard error, and the overwrite
// question is asked there (or on the controlling terminal, when standard error is redirected) and
// answered on standard input.
#include <string>

#include "cli/console.h"
#include "measure/run/overwrite_question.h"
#include "measure/run/record_texts.h"

namespace cli {

class Terminal : public measure::OverwriteQuestion {
public:
    // `yes` answers the question without asking.
    Terminal(Console& console, bool yes);

    void showError(const std::string& text);
    // The box's text, then what failed on a line of its own.
    void showFailure(const std::string& text, const std::string& detail);
    // On standard error like an error, but not the command's error: the run did copy.
    void showNote(const std::string& text);
    // The boxes a run's record ends with, in the window's order: its error box, then its note.
    void showBoxes(const measure::RunRecord& record);
    measure::Answer askOverwrite(const std::string& text) override;

    const std::string& errorText() const { return error_; }  // the last error shown, or empty
    int interruptedBy() const { return interruptedBy_; }     // the signal that cut the question short

private:
    Console& console_;
    bool yes_;
    std::string error_;
    int interruptedBy_ = 0;
};

// True for the answers that mean yes: y, Y, yes and はい, with blanks around them.
bool isYes(const std::string& answer);

}  // namespace cli
