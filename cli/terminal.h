#pragma once
// The terminal as the command's boxes: the error boxes go to standard error, and the overwrite
// question is asked there (or on the controlling terminal, when standard error is redirected) and
// answered on standard input. On a terminal, control characters in what is shown (from the
// paths in it) are quoted, so that they cannot act on it.
#include <string>

#include "cli/console.h"
#include "measure/report/record_texts.h"
#include "measure/run/overwrite_question.h"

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
    measure::Answer askOverwriteFolder(const std::string& text) override;
    // The question `text`; without a terminal to answer it, `refusal` is said instead and the
    // answer is no.
    measure::Answer ask(const std::string& text, const char* refusal);

    // A path or a drive name to put into what is shown: see errorName below.
    std::string named(const std::string& name) const;

    const std::string& errorText() const { return error_; }  // the last error shown, or empty
    int interruptedBy() const { return interruptedBy_; }     // the signal that cut the question short

private:
    std::string shownText(const std::string& text) const;

    Console& console_;
    bool yes_;
    std::string error_;
    int interruptedBy_ = 0;
};

// A path or drive name for a line on standard error: in $'…' where that is a terminal and the
// name holds control characters (measure/text/shell_quoted.h), as it is otherwise.
std::string errorName(const Console& console, const std::string& name);

// True for the answers that mean yes: y, Y, yes and はい, with blanks around them.
bool isYes(const std::string& answer);

}  // namespace cli
