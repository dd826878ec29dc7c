#pragma once
// A front end that records, in order, what the window would show of a run: its question, the
// size before the copy, the start button, the results' texts and the boxes; it answers the
// question as told. The window's own tests check the window against the same sequence.
#include <functional>
#include <string>
#include <vector>

#include "measure/report/record_texts.h"
#include "measure/run/overwrite_question.h"
#include "measure/run/source_size.h"

namespace testsupport {

class FakeWindow : public measure::OverwriteQuestion {
public:
    std::string source, destination;
    measure::Answer answer = measure::Answer::No;
    std::vector<std::string> calls;
    std::vector<std::string> details;  // of the error boxes that carried one, in order
    std::function<void()> onAsk;       // runs while the question is open, before it is answered

    measure::Answer askOverwrite(const std::string& text) override {
        calls.push_back("ask " + text);
        if (onAsk) onAsk();
        return answer;
    }

    void showSize(const std::string& text) { calls.push_back("size " + text); }
    void showStartButton(bool enabled) { calls.push_back(enabled ? "enable" : "disable"); }
    void showError(const std::string& text, const std::string& detail = {}) {
        calls.push_back("error " + text);
        if (!detail.empty()) details.push_back(detail);
    }
    // The record as the window shows it: the results' texts, the error box, the note.
    void show(const measure::RunRecord& record, double& sourceFileSize) {
        const measure::ResultTexts texts = measure::resultTexts(record);
        if (texts.size) {
            showSize(*texts.size);
            sourceFileSize = double(record.bytes());
        }
        if (texts.cleared) calls.push_back("no time or rate");
        if (texts.time) calls.push_back("time " + *texts.time);
        if (texts.rate) calls.push_back("rate " + *texts.rate);
        if (const auto box = measure::errorBox(record)) showError(box->text, box->detail);
        if (const auto note = measure::noteAfter(record)) calls.push_back("note " + *note);
    }
};

// The source chosen in the file dialog, as the window looks it up: its size stored and shown, or
// the error box, with the stored size kept.
inline void writeFileSize(FakeWindow& window, measure::FileSystem& files, const std::string& path,
                          double& sourceFileSize) {
    const measure::ChosenSize chosen = measure::lookUpChosenSource(files, path);
    if (chosen.error) return window.showError(chosen.error);
    sourceFileSize = double(*chosen.bytes);
    window.showSize(measure::sizeBeforeCopy(*chosen.bytes));
}

}  // namespace testsupport
