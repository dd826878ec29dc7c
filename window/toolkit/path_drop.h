#pragma once
// A path box that takes one file or folder dropped on it from a file manager: the local path of
// its URL goes into the box and is told. A URL that is not a file on this machine (http, a file
// on another host), or more than one, is refused as the drag comes in and as it lands: the box
// never takes it as text either. A drag of plain text stays the box's own.
// A drop is always taken as a copy, never a move: a file manager that offered to move the file
// would delete its own after a move. A drag that can only move is refused.
#include <QObject>
#include <QString>

class QLineEdit;
class QMimeData;

namespace toolkit {

class PathDrop : public QObject {
    Q_OBJECT

public:
    // Watches `box`, which owns it.
    explicit PathDrop(QLineEdit* box);

    // The local path `data` carries: one URL of a file on this machine; else empty.
    static QString localPath(const QMimeData& data);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The box has taken `path`.
    void dropped(const QString& path);

private:
    QLineEdit* box_;
};

}  // namespace toolkit
