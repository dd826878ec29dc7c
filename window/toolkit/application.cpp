#include "window/toolkit/application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "measure/text/error_reason.h"
#include "measure/text/messages.h"
#include "window/toolkit/japanese_faces.h"
#include "window/toolkit/message_boxes.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("transfer-speed"));
    setDesktopFileName(QStringLiteral("io.github.transfer_speed.TransferSpeed"));
    // The window is Japanese whatever the locale: so are the buttons Qt makes in its boxes and
    // file dialogs ("詳細を表示...", "キャンセル"), from Qt's own translations.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    // The boxes, dialogs and windows without a font of their own speak Japanese too.
    setFont(toolkit::programFont(font()));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        toolkit::showErrorBox(QString::fromStdString(measure::errorReason(failure)));
    } catch (...) {
        toolkit::showErrorBox(QString::fromUtf8(measure::messages::kUnknownFailure));
    }
    return false;
}

bool displayAvailable() {
    // A variable set to nothing counts as unset; QT_QPA_PLATFORM=offscreen passes without any
    // display server.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
