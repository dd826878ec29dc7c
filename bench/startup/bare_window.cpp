// The start-up benchmark's peer: a bare Qt window with a Japanese label, the least a Qt Widgets
// program shows.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QString::fromUtf8("転送速度計算"));
    label.resize(272, 200);
    label.show();
    return app.exec();
}
