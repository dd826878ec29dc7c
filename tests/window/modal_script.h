#pragma once
// Answers the modal boxes and dialogs a test's actions open, one step for each, in order,
// from inside their own event loops, and records the title and text of each box it saw.
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <vector>
#include <functional>

class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    std::vector<Seen> seen;

    ModalScript() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
        timer_.start();
    }

    ModalScript& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    bool done() const { return steps_.empty(); }

    // Common steps.
    static Step key(Qt::Key k) {
        return [k](QWidget* w) {
            QWidget* target = w->focusWidget() ? w->focusWidget() : w;
            QTest::keyClick(target, k);
        };
    }
    static Step closeBox() {
        return [](QWidget* w) { w->close(); };
    }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || steps_.empty()) return;
        for (const auto& done : handled_)
            if (done == modal) return;  // each box gets one step; a dialog open again below a box is not new
        handled_.push_back(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            seen.push_back({box->windowTitle(), box->text(), box->icon()});
        Step step = std::move(steps_.front());
        steps_.pop_front();
        // Run outside this timer's handler: Qt does not fire a timer again while its handler
        // runs, and a step may open the next box itself.
        QTimer::singleShot(0, modal, [step = std::move(step), modal] { step(modal); });
    }

    QTimer timer_;
    std::vector<QPointer<QWidget>> handled_;
    std::deque<Step> steps_;
};
