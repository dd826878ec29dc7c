#pragma once
// The application object: Qt's, with Qt's own texts in Japanese as the window's are, and a handler of
// last resort that shows a failure no event handler caught instead of ending the program.
#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Whether Qt has a screen to show windows on; without one it would abort with a long message.
bool displayAvailable();
