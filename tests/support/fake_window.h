#pragma once
// A main window state that records every call in order, answering the overwrite question as told.
#include <functional>
#include <string>
#include <vector>

#include "measure/run/window_state.h"

namespace testsupport {

class FakeWindow : public measure::MainWindowState {
public:
    std::string source, destination;
    measure::Answer answer = measure::Answer::No;
    std::vector<std::string> calls;
    std::vector<std::string> details;  // of the error boxes that carried one, in order
    std::function<void()> onAsk;  // runs while the question is open, before it is answered

    std::string sourcePathText() const override { return source; }
    std::string destinationPathText() const override { return destination; }
    void setSizeText(const std::string& text) override { calls.push_back("size " + text); }
    void setTimeText(const std::string& text) override { calls.push_back("time " + text); }
    void setRateText(const std::string& text) override { calls.push_back("rate " + text); }
    void setStartButtonEnabled(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
    void showError(const std::string& text) override { calls.push_back("error " + text); }
    void showFailure(const std::string& text, const std::string& detail) override {
        calls.push_back("error " + text);
        details.push_back(detail);
    }
    void showNote(const std::string& text) override { calls.push_back("note " + text); }
    measure::Answer askOverwrite(const std::string& text) override {
        calls.push_back("ask " + text);
        if (onAsk) onAsk();
        return answer;
    }
};

}  // namespace testsupport
