#include "window/history_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "measure/history/drive_keys.h"
#include "measure/history/history_rows.h"
#include "measure/text/error_reason.h"
#include "measure/text/messages.h"
#include "measure/text/shell_quoted.h"
#include "window/course_texts.h"
#include "window/history_thread.h"
#include "window/toolkit/message_boxes.h"

namespace {

QString shown(const std::string& text) { return QString::fromStdString(text); }
QString shown(const char* text) { return QString::fromUtf8(text); }

// As many as a user scrolls through; `--history --limit` reaches further.
constexpr unsigned kListed = 500;
// How often the list looks whether another program changed the file.
constexpr int kLookMilliseconds = 1000;
// The columns of both ends' paths and drives (measure::messages::kHistoryListColumns).
constexpr int kSourcePath = 2, kDestinationPath = 3, kSourceDrive = 8, kDestinationDrive = 9;
// The least a path is given, in characters: enough of both of its ends to tell it by.
constexpr int kLeastPathCharacters = 12;

}  // namespace

HistoryPanel::HistoryPanel(HistoryThread& history, measure::FileSystem& files, QWidget* parent)
    : QGroupBox(shown(coursetexts::kHistoryTitle), parent), history_(history), files_(files) {
    setObjectName(QStringLiteral("HistoryPanel"));
    setAccessibleName(title());
    FilterLabel = new TLabel(shown(coursetexts::kShowingAllDrives), this);
    FilterLabel->setObjectName(QStringLiteral("FilterLabel"));
    FilterLabel->setTextFormat(Qt::PlainText);
    FilterLabel->setAccessibleName(shown(coursetexts::kShowingAllDrives));
    FilterButton = new TButton(shown(coursetexts::kFilterByDrive), this);
    FilterButton->setObjectName(QStringLiteral("FilterButton"));
    AllDrivesButton = new TButton(shown(coursetexts::kAllDrives), this);
    AllDrivesButton->setObjectName(QStringLiteral("AllDrivesButton"));
    AllDrivesButton->setEnabled(false);
    RunList = new QTreeWidget(this);
    RunList->setObjectName(QStringLiteral("RunList"));
    RunList->setAccessibleName(shown(coursetexts::kHistoryListName));
    RunList->setRootIsDecorated(false);
    RunList->setUniformRowHeights(true);
    RunList->setAllColumnsShowFocus(true);
    RunList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for its header and a few runs, so that the window can be made small; it grows with it.
    RunList->setMinimumHeight(RunList->fontMetrics().height() * 5);
    QStringList headers;
    for (const char* column : measure::messages::kHistoryListColumns) headers << shown(column);
    RunList->setHeaderLabels(headers);
    // Every column but the paths as wide as its texts (fitColumns), the list scrolling sideways
    // where the window is narrower; the paths elided in the middle, whole in their tooltips.
    RunList->header()->setStretchLastSection(false);
    RunList->header()->setSectionResizeMode(QHeaderView::Interactive);
    RunList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    RunList->setTextElideMode(Qt::ElideMiddle);
    measureColumns();  // the headers whole before the first runs come, however long they take
    RunList->viewport()->installEventFilter(this);
    looking_ = new QTimer(this);
    looking_->setInterval(kLookMilliseconds);
    connect(looking_, &QTimer::timeout, this, &HistoryPanel::look);
    ForgetButton = new TButton(shown(coursetexts::kForget), this);
    ForgetButton->setObjectName(QStringLiteral("ForgetButton"));
    ForgetButton->setEnabled(false);
    for (TButton* button : {FilterButton, AllDrivesButton, ForgetButton}) {
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }
    FolderDialog = new TFolderDialog(this);

    auto* filter = new QHBoxLayout;
    filter->addWidget(FilterLabel, 1);
    filter->addWidget(FilterButton);
    filter->addWidget(AllDrivesButton);
    auto* below = new QHBoxLayout;
    below->addStretch();
    below->addWidget(ForgetButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(RunList, 1);
    layout->addLayout(below);

    connect(FilterButton, &QPushButton::clicked, this, &HistoryPanel::filterClick);
    connect(AllDrivesButton, &QPushButton::clicked, this, &HistoryPanel::allDrivesClick);
    connect(ForgetButton, &QPushButton::clicked, this, &HistoryPanel::forgetClick);
    connect(RunList, &QTreeWidget::itemSelectionChanged, this, &HistoryPanel::chosen);
}

void HistoryPanel::refresh() {
    history_.post(
        this,
        [keys = keys_](HistoryThread::Stores stores) {
            // A list that cannot be read shows nothing, as the file gives nothing. The count is
            // read first: a change after it is seen by the next look.
            Listed listed;
            if (!stores.list) return listed;
            if (auto changes = stores.list->changeCount()) listed.changes = *changes;
            if (auto runs = stores.list->last(kListed, keys)) listed.runs = std::move(*runs);
            return listed;
        },
        [this](const Listed& listed) { fill(listed); });
}

// Whether another program changed the file since it was listed: one look at a time, so that a
// file that stopped answering holds up one look, not a queue of them.
void HistoryPanel::look() {
    if (lookPosted_) return;
    lookPosted_ = true;
    history_.post(
        this,
        [](HistoryThread::Stores stores) -> std::optional<std::int64_t> {
            if (!stores.list) return std::nullopt;
            auto changes = stores.list->changeCount();
            return changes ? std::optional(*changes) : std::nullopt;
        },
        [this](const std::optional<std::int64_t>& changes) {
            lookPosted_ = false;
            if (changes && changes != listedChanges_) refresh();
        });
}

void HistoryPanel::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    looking_->start();
}

void HistoryPanel::hideEvent(QHideEvent* event) {
    looking_->stop();
    QGroupBox::hideEvent(event);
}

bool HistoryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RunList->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QGroupBox::eventFilter(watched, event);
}

// What each column needs for its header and its texts, measured once a fill: a window being
// resized asks again and again.
void HistoryPanel::measureColumns() {
    // The tree's own measure of a column's texts, public on the view it is.
    // Measuring lays the list out, which may resize it and fit the columns by the last measures.
    const QAbstractItemView& view = *RunList;
    std::vector<int> wanted;
    for (int column = 0; column < RunList->header()->count(); ++column)
        wanted.push_back(std::max(RunList->header()->sectionSizeHint(column), view.sizeHintForColumn(column)));
    wanted_ = std::move(wanted);
}

// Each column but the paths as wide as its header and its texts. The paths share the width the
// list has left, each at most what it needs and at least enough to tell it by; they come before
// the drives, which are the same for most runs: where the list is too narrow for both, the drives
// are the ones scrolled to.
void HistoryPanel::fitColumns() {
    QHeaderView* header = RunList->header();
    if (wanted_.size() != std::size_t(header->count())) return;  // not measured yet
    const auto wanted = [this](int column) { return wanted_[std::size_t(column)]; };
    int figures = 0, drives = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column == kSourcePath || column == kDestinationPath) continue;
        header->resizeSection(column, wanted(column));
        (column == kSourceDrive || column == kDestinationDrive ? drives : figures) += header->sectionSize(column);
    }
    const int source = wanted(kSourcePath), destination = wanted(kDestinationPath);
    const int width = RunList->viewport()->width();
    const int room = std::max({0, width - figures - drives, std::min(source + destination, width - figures)});
    // The shorter one whole where it fits in half, the longer one the rest.
    const int sourceWidth = std::min(source, std::max(room / 2, room - destination));
    const int destinationWidth = std::min(destination, room - sourceWidth);
    const int least = RunList->fontMetrics().averageCharWidth() * kLeastPathCharacters;
    header->resizeSection(kSourcePath, std::max(sourceWidth, std::min(source, least)));
    header->resizeSection(kDestinationPath, std::max(destinationWidth, std::min(destination, least)));
}

void HistoryPanel::fill(const Listed& listed) {
    listedChanges_ = listed.changes;
    const QTreeWidgetItem* current = RunList->currentItem();
    const QString chosenId = current && current->isSelected() ? current->text(0) : QString();
    // A refresh for another program's run leaves the list where the user scrolled it.
    const int scrolled = RunList->verticalScrollBar()->value();
    refreshing_ = true;
    RunList->clear();
    for (const measure::StoredRun& run : listed.runs) {
        QStringList fields;
        // Each on one line, and a name that is not UTF-8 as its bytes rather than as "�".
        for (const std::string& field : measure::historyListRow(run)) fields << shown(measure::shellQuoted(field));
        auto* item = new QTreeWidgetItem(RunList, fields);
        for (int column : {0, 4, 5, 6}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        for (int end : {kSourcePath, kDestinationPath}) item->setToolTip(end, fields[end]);
        item->setData(0, Qt::UserRole, qint64(run.id));
        if (fields.first() == chosenId) {
            RunList->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    refreshing_ = false;
    measureColumns();
    fitColumns();
    RunList->verticalScrollBar()->setValue(scrolled);
    ForgetButton->setEnabled(!RunList->selectedItems().isEmpty());
    emit refreshed();
}

void HistoryPanel::find(std::int64_t id, Found found) {
    history_.post(
        this,
        [id](HistoryThread::Stores stores) -> std::optional<measure::StoredRun> {
            if (!stores.list) return std::nullopt;
            auto found = stores.list->find(id);
            return found ? std::move(*found) : std::nullopt;
        },
        std::move(found));
}

void HistoryPanel::update(std::int64_t id, const measure::RunRecord& after, Done done) {
    history_.post(
        this,
        [id, after](HistoryThread::Stores stores) -> std::optional<std::string> {
            if (!stores.list) return std::nullopt;  // nothing kept, nothing to join it to
            const measure::Result<measure::Done> updated = stores.list->update(id, after);
            return updated ? std::nullopt : std::optional(updated.error());
        },
        [this, done = std::move(done)](const std::optional<std::string>& failed) {
            done(failed);
            refresh();
        });
}

void HistoryPanel::chosen() {
    const QList<QTreeWidgetItem*> selected = RunList->selectedItems();
    ForgetButton->setEnabled(!selected.isEmpty());
    if (refreshing_ || selected.isEmpty()) return;
    find(selected.first()->data(0, Qt::UserRole).toLongLong(),
         [this, number = ++chosenCount_](const std::optional<measure::StoredRun>& run) {
             if (run && number == chosenCount_) emit runChosen(*run);
         });
}

void HistoryPanel::filterClick() {
    if (!FolderDialog->Execute()) return;
    const QString folder = FolderDialog->FileName;
    const measure::DriveKeys under = measure::driveKeysUnder({QFile::encodeName(folder).toStdString()}, files_);
    if (under.error) {
        toolkit::showErrorBox(shown(coursetexts::kCannotLookAtDrive) + folder,
                              shown(measure::errorReason(under.error)));
        return;
    }
    keys_ = under.keys;
    FilterLabel->setText(shown(coursetexts::kShowingDriveOf) + folder);
    FilterLabel->setAccessibleName(FilterLabel->text());
    AllDrivesButton->setEnabled(true);
    refresh();
}

void HistoryPanel::allDrivesClick() {
    // Without keys the query in refresh() is not narrowed to a drive.
    keys_.clear();
    FilterLabel->setText(shown(coursetexts::kShowingAllDrives));
    FilterLabel->setAccessibleName(FilterLabel->text());
    AllDrivesButton->setEnabled(false);
    refresh();
}

void HistoryPanel::forgetClick() {
    const QList<QTreeWidgetItem*> selected = RunList->selectedItems();
    if (selected.isEmpty()) return;
    const std::int64_t id = selected.first()->data(0, Qt::UserRole).toLongLong();
    if (toolkit::askOverwriteBox(shown(coursetexts::kForgetQuestion)) != measure::Answer::Yes) return;
    history_.post(
        this,
        [id](HistoryThread::Stores stores) {
            if (stores.list) (void)stores.list->forget({id});  // a run not forgotten stays listed, as the file holds it
            return true;
        },
        [this](bool) { refresh(); });
}
