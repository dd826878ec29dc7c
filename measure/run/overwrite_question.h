#pragma once
// The one thing a run asks of its front end while it runs: whether an existing destination may be
// replaced. The window asks with its modal box, the command line on its terminal.
#include <string>

namespace measure {

enum class Answer { Yes, No };

class OverwriteQuestion {
public:
    virtual ~OverwriteQuestion() = default;
    // Returns once answered: Yes only when the user said yes; every other way of closing is No.
    virtual Answer askOverwrite(const std::string& text) = 0;
};

}  // namespace measure
