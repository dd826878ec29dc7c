#include "window/history_panel.h"

#include <QBoxLayout>
#include <QFile>
#include <QHeaderView>
#include <QTreeWidget>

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
    for (const char* column : measure::messages::kHistoryColumns) headers << shown(column);
    RunList->setHeaderLabels(headers);
    // The figures as wide as they need; both ends share the rest, elided, whole in their tooltips.
    RunList->header()->setStretchLastSection(false);
    RunList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int end : {2, 3}) RunList->header()->setSectionResizeMode(end, QHeaderView::Stretch);
    RunList->setTextElideMode(Qt::ElideMiddle);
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
            // A list that cannot be read shows nothing, as the file gives nothing.
            auto listed = stores.list ? stores.list->last(kListed, keys) : measure::Result<std::vector<measure::StoredRun>>();
            return listed ? std::move(*listed) : std::vector<measure::StoredRun>{};
        },
        [this](const std::vector<measure::StoredRun>& runs) { fill(runs); });
}

void HistoryPanel::fill(const std::vector<measure::StoredRun>& runs) {
    const QTreeWidgetItem* current = RunList->currentItem();
    const QString chosenId = current && current->isSelected() ? current->text(0) : QString();
    refreshing_ = true;
    RunList->clear();
    for (const measure::StoredRun& run : runs) {
        QStringList fields;
        // Each on one line, and a name that is not UTF-8 as its bytes rather than as "�".
        for (const std::string& field : measure::historyRow(run)) fields << shown(measure::shellQuoted(field));
        auto* item = new QTreeWidgetItem(RunList, fields);
        for (int column : {0, 4, 5, 6}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        for (int end : {2, 3}) item->setToolTip(end, fields[end]);
        item->setData(0, Qt::UserRole, qint64(run.id));
        if (fields.first() == chosenId) {
            RunList->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    refreshing_ = false;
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
        toolkit::showErrorBox(shown(coursetexts::kCannotLookAtDrive) + folder, shown(measure::errorReason(under.error)));
        return;
    }
    keys_ = under.keys;
    FilterLabel->setText(shown(coursetexts::kShowingDriveOf) + folder);
    FilterLabel->setAccessibleName(FilterLabel->text());
    AllDrivesButton->setEnabled(true);
    refresh();
}

void HistoryPanel::allDrivesClick() {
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
