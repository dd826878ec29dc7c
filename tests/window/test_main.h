#pragma once
// main() for the window tests: Qt's offscreen platform unless told otherwise, Qt's own file
// dialogs (the ones a test can drive), and the program's application object.
#include <QTest>
#include <cstdlib>

#include "window/toolkit/application.h"

#define TRANSFER_SPEED_TEST_MAIN(TestClass)                          \
    int main(int argc, char** argv) {                                \
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);                 \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); \
        TApplication app(argc, argv);                                \
        TestClass test;                                              \
        return QTest::qExec(&test, argc, argv);                      \
    }
