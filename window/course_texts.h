#pragma once
// Every text of the window "速度の推移" of its own, exactly as the user sees it; the summary and
// the chart's texts are the measurement core's. First the few the main window adds to its layout.

namespace coursetexts {

// The source's browse button opens a menu of these two: Qt has no dialog that picks either.
inline constexpr const char* kChooseFile = "ファイル…";
inline constexpr const char* kChooseFolder = "フォルダ…";
// The size of the source while it is looked up: a folder's walk reads its whole tree.
inline constexpr const char* kSizing = "計算中…";

inline constexpr const char* kTitle = "速度の推移";
inline constexpr const char* kSavePicture = "画像を保存";
inline constexpr const char* kSaveCsv = "CSVを保存";
inline constexpr const char* kSaveFailed = "ERROR: ファイルの保存に失敗しました。";
// The files' names: this, the time the run started as YYYYMMDD-HHMMSS, the extension.
inline constexpr const char* kFileNamePrefix = "transfer-speed-";

// The whole result of the run shown, as the command line prints it, onto the clipboard.
inline constexpr const char* kCopyResult = "結果をコピー";
// The last run on the same drives drawn behind the course: its label holds its local time.
inline constexpr const char* kShowPrevious = "前回を表示";
inline constexpr const char* kPreviousLabel = "前回 (";  // then the time, and ")"
inline constexpr const char* kRecordHistory = "履歴を記録する";
// A folder's files copied one at a time, as other copiers copy them, instead of several at once.
inline constexpr const char* kOneAtATime = "1 ファイルずつコピー";

// Two actions on the copy of the run shown, run as a copy is, with a stop that also stops a copy
// under way; the step under way beside their progress.
inline constexpr const char* kVerifyCopy = "コピーを検証";
inline constexpr const char* kMeasureSides = "読み書きを個別に測る";
inline constexpr const char* kStop = "中止";
inline constexpr const char* kProgressName = "進行状況";
inline constexpr const char* kStepCopy = "コピー中";
inline constexpr const char* kStepReadingAlone = "読み込みのみを測定中";
inline constexpr const char* kStepWritingAlone = "書き込みのみを測定中";
inline constexpr const char* kStepVerify = "検証中";
// The history could not take what an action found; what failed follows.
inline constexpr const char* kHistoryNotUpdated = "ERROR: 履歴を更新できませんでした: ";

// What a screen reader says the summary and each group of lines under the chart are.
inline constexpr const char* kTreeName = "フォルダのコピーの内訳";
inline constexpr const char* kDrivesName = "ドライブと以前の実行との比較";
inline constexpr const char* kNotesName = "注意";
inline constexpr const char* kSidesName = "読み込みと書き込みを個別に測った結果";
inline constexpr const char* kVerifiedName = "コピーの検証";
inline constexpr const char* kSummaryName = "速度の推移の要約";

// The history of runs: its section, the filter by drive, the list, the delete and its question.
inline constexpr const char* kHistoryTitle = "履歴";
inline constexpr const char* kFilterByDrive = "ドライブで絞り込む…";
inline constexpr const char* kAllDrives = "すべてのドライブ";
inline constexpr const char* kShowingAllDrives = "すべてのドライブの記録";
inline constexpr const char* kShowingDriveOf = "ドライブ: ";  // then the folder chosen
inline constexpr const char* kHistoryListName = "記録された実行";
inline constexpr const char* kForget = "削除";
// A run chosen in the list whose row is damaged: said instead of its lines.
inline constexpr const char* kDamagedRun = "この実行の記録は破損しているため表示できません";
inline constexpr const char* kForgetQuestion = "選択した実行を履歴から削除します。よろしいですか？";
// A folder whose drive could not be looked at; the folder follows, the system's reason below.
inline constexpr const char* kCannotLookAtDrive = "ERROR: ドライブを調べられません: ";

}  // namespace coursetexts
