#pragma once
// The stop signals of measure/system/stop_signals.h (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the others),
// delivered in the event loop: the handler only writes the signal's number to a socket, whose
// other end the event loop watches. A signal the program was started with ignored (nohup, a
// background job) stays ignored.
#include <QObject>

class QSocketNotifier;

namespace toolkit {

class UnixSignals : public QObject {
    Q_OBJECT

public:
    // One at a time; the previous handling comes back when it is destroyed.
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void received(int signo);

private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace toolkit
