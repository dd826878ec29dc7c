/*
 * Sets up Qt's translations at construction, then passes events through a catch-all; the display
 * check reads only environment variables, so it works before an application object exists.
 */
#include "window/toolkit/application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "window/toolkit/message_boxes.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("transfer-speed"));
    setDesktopFileName(QStringLiteral("io.github.transfer_speed.TransferSpeed"));
    // The file dialogs and their questions are Qt's: let them speak the user's language.
    auto* translator = new QTranslator(this);
    // With a German locale this finds qtbase_de; if no file matches, nothing is installed and Qt's
    // texts stay in English.
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        toolkit::showErrorBox(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        toolkit::showErrorBox(QStringLiteral("unknown exception"));
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}

bool displayAvailable() {
    // A variable set to nothing counts as unset; QT_QPA_PLATFORM=offscreen passes without any
    // display server.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
