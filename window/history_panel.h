#pragma once
// The section "履歴" of the details window: the stored runs, newest first, as the command line's
// `--history` lists them; narrowed to the drive under a folder the user chooses, as
// `--history PATH` is; a run chosen in it is shown above, and deleted after the question.
#include <QGroupBox>
#include <optional>
#include <string>
#include <vector>

#include "measure/history/history.h"
#include "measure/run/file_system.h"
#include "window/toolkit/controls.h"
#include "window/toolkit/file_dialogs.h"

class QTreeWidget;

class HistoryPanel : public QGroupBox {
    Q_OBJECT

public:
    // `path`: the history's file, nothing where there is no home to keep one in. Drives are
    // looked up through `files`.
    HistoryPanel(std::optional<std::string> path, measure::FileSystem& files, QWidget* parent);

    TLabel* FilterLabel;
    TButton* FilterButton;
    TButton* AllDrivesButton;
    QTreeWidget* RunList;
    TButton* ForgetButton;
    TFolderDialog* FolderDialog;

    // Lists the runs again, as the history now holds them; the run chosen stays chosen.
    void refresh();
    // One run with its record and course, where the history holds it.
    std::optional<measure::StoredRun> find(std::int64_t id);
    // What an action after the copy found, joined to run `id`; why not, where it could not be.
    std::optional<std::string> update(std::int64_t id, const measure::RunRecord& after);

signals:
    void runChosen(const measure::StoredRun& run);

private:
    void filterClick();
    void allDrivesClick();
    void forgetClick();
    void chosen();
    measure::History* history();

    std::optional<std::string> path_;
    measure::FileSystem& files_;
    std::optional<measure::History> history_;
    std::vector<std::string> keys_;  // of the drive filtered by; none for all
    bool refreshing_ = false;
};
