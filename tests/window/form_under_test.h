#pragma once
// The main window as the window tests make it: a temporary folder, the form on the given file
// system and clock (the real ones by default), shown, and known to the program as Form1; and a
// press of its start button that returns once the run it started is shown.
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "support/temp_dir.h"
#include "window/Unit1.h"

struct FormUnderTest {
    testsupport::TempDir* dir = nullptr;
    TForm1* form = nullptr;

    // In init(): false when the window was not shown.
    bool open(measure::FileSystem* files = nullptr, measure::Clock* clock = nullptr) {
        dir = new testsupport::TempDir;
        form = new TForm1(files, clock);
        Form1 = form;
        form->show();
        return QTest::qWaitForWindowExposed(form);
    }
    // In cleanup(): a run still under way is stopped and waited for by the form going.
    void close() {
        delete form;
        form = Form1 = nullptr;
        delete dir;
        dir = nullptr;
    }
    QString path(const char* name) const { return QString::fromStdString(*dir / name); }
};

// Presses the start button as `press` does, and waits until the window has shown that press's
// run: at once for one that ended before its copy, else once its record came back. False when
// it did not within a minute.
inline bool pressStart(TForm1& form, const std::function<void()>& press) {
    QSignalSpy shown(&form, &TForm1::runShown);
    press();
    return !shown.isEmpty() || shown.wait(60000);
}

// A mouse click on the start button, waited for as above.
inline bool clickStart(TForm1& form) {
    return pressStart(form, [&form] { QTest::mouseClick(form.Button3, Qt::LeftButton); });
}
