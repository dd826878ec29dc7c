#pragma once
// The section "履歴" of the details window: the stored runs, newest first, as the command line's
// `--history` lists them; narrowed to the drive under a folder the user chooses, as
// `--history PATH` is; a run chosen in it is shown above, and deleted after the question. Every
// read and change of the history runs on its thread; the list is filled once the answer comes.
// While it is shown it looks each second whether another program (a run on the command line)
// changed the file, and lists the runs again where one did. Its figures and drives are as wide
// as their texts; both paths share what is left, elided in the middle, whole in their tooltips.
#include <QGroupBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/history/history.h"
#include "measure/system/file_system.h"
#include "window/toolkit/controls.h"
#include "window/toolkit/file_dialogs.h"

class HistoryThread;
class QTimer;
class QTreeWidget;

class HistoryPanel : public QGroupBox {
    Q_OBJECT

public:
    // The history is read through `history`'s thread; drives are looked up through `files`.
    HistoryPanel(HistoryThread& history, measure::FileSystem& files, QWidget* parent);

    TLabel* FilterLabel;
    TButton* FilterButton;
    TButton* AllDrivesButton;
    QTreeWidget* RunList;
    TButton* ForgetButton;
    TFolderDialog* FolderDialog;

    // Lists the runs again, as the history now holds them; the run chosen stays chosen.
    // `refreshed` once they are listed.
    void refresh();
    // One run with its record and course, where the history holds it, to `found`.
    using Found = std::function<void(const std::optional<measure::StoredRun>&)>;
    void find(std::int64_t id, Found found);
    // What an action after the copy found, joined to run `id`; to `done`, why not, where it
    // could not be. The list is refreshed after it.
    using Done = std::function<void(const std::optional<std::string>&)>;
    void update(std::int64_t id, const measure::RunRecord& after, Done done);

signals:
    void runChosen(const measure::StoredRun& run);
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a refresh read: the runs, and the file's change count as it read them.
    struct Listed {
        std::vector<measure::StoredRun> runs;
        std::optional<std::int64_t> changes;
    };
    void look();
    void measureColumns();
    void fitColumns();
    void filterClick();
    void allDrivesClick();
    void forgetClick();
    void chosen();
    void fill(const Listed& listed);

    HistoryThread& history_;
    measure::FileSystem& files_;
    std::vector<std::string> keys_;  // of the drive filtered by; none for all
    bool refreshing_ = false;
    QTimer* looking_;
    bool lookPosted_ = false;                    // a look is with the history's thread
    std::optional<std::int64_t> listedChanges_;  // the file's change count as last listed
    std::vector<int> wanted_;                    // each column's width for its header and texts
    unsigned chosenCount_ = 0;                   // runs chosen so far: only the last one's answer is shown
};
