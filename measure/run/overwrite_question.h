#pragma once
// The one thing a run asks of its front end while it runs: whether an existing destination may be
// replaced. The preparation returns the question as a value (see transfer_run.h); a front end that
// can wait where it asks, as the command line on its terminal, answers it through this.
#include <string>

namespace measure {

enum class Answer { Yes, No };

class OverwriteQuestion {
public:
    virtual ~OverwriteQuestion() = default;
    // Returns once answered: Yes only when the user said yes; every other way of closing is No.
    virtual Answer askOverwrite(const std::string& text) = 0;
    // The same of a folder at the name, which a front end that cannot ask refuses in its own words.
    virtual Answer askOverwriteFolder(const std::string& text) { return askOverwrite(text); }
};

}  // namespace measure
