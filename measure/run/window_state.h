#pragma once
// What the measurement logic reads and writes in the main window, and the two message boxes.
// The Qt window implements it, the command line's terminal does too (cli/terminal_window.h), and
// the tests with a fake that records each call.
#include <string>

namespace measure {

enum class Answer { Yes, No };

class MainWindowState {
public:
    virtual ~MainWindowState() = default;

    virtual std::string sourcePathText() const = 0;       // Edit1
    virtual std::string destinationPathText() const = 0;  // Edit2
    virtual void setSizeText(const std::string& text) = 0;  // Label4
    virtual void setTimeText(const std::string& text) = 0;  // Label6
    virtual void setRateText(const std::string& text) = 0;  // Label8
    virtual void setStartButtonEnabled(bool enabled) = 0;   // Button3

    // Modal: returns once the box is closed.
    virtual void showError(const std::string& text) = 0;
    // The same box, with what failed and what the system said about it, for a user who asks.
    virtual void showFailure(const std::string& text, const std::string& detail) {
        (void)detail;
        showError(text);
    }
    // Said after the results of a run that did copy, where something about it must not pass for
    // an ordinary success; by default as an error box.
    virtual void showNote(const std::string& text) { showError(text); }
    // Modal: Yes only when the user pressed Yes; every other way of closing is No.
    virtual Answer askOverwrite(const std::string& text) = 0;
};

}  // namespace measure
