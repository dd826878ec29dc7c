#include "window/toolkit/path_drop.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace toolkit {

PathDrop::PathDrop(QLineEdit* box) : QObject(box), box_(box) {
    box->setAcceptDrops(true);
    box->installEventFilter(this);
}

QString PathDrop::localPath(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1) return {};
    QUrl url = urls.first();
    // "file://server/…" names a file on another machine, which Qt would turn into "//server/…";
    // so it would "file://localhost/…", which is this one's.
    if (!url.isLocalFile()) return {};
    if (url.host() == QLatin1String("localhost")) url.setHost({});
    if (!url.host().isEmpty()) return {};
    return url.toLocalFile();
}

bool PathDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_) return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: break;
    default: return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasUrls()) return false;  // plain text: the box's own
    const QString path = localPath(*data);
    if (path.isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        box_->setText(path);
        emit dropped(path);
    }
    return true;
}

}  // namespace toolkit
