#pragma once
// Every text of the command line's own, as the user sees it. The measurement's texts (results
// and error boxes, and every line of a run's record) stay with the core in measure/text/messages.h.
#include "measure/text/messages.h"

namespace cli::texts {

// The captions of the window's results frame, the core's as every line of a run is.
inline constexpr const char* kSizeCaption = measure::messages::kSizeCaption;
inline constexpr const char* kTimeCaption = measure::messages::kTimeCaption;
inline constexpr const char* kRateCaption = measure::messages::kRateCaption;

// The overwrite question's answer, after the question box's text.
inline constexpr const char* kAnswerPrompt = " [y/N] ";
inline constexpr const char* kCannotAsk =
    "ERROR: 転送先ファイルは既に存在します。標準入力が端末ではないため確認できません。"
    "上書きする場合は --yes を指定してください。";

// Repeated runs: a heading before each run's lines, then the spread of the times and rates.
inline constexpr const char* kRunHeading = " 回目";      // after the run's number
inline constexpr const char* kRunsSummary = " 回の集計";  // after the number of runs
inline constexpr const char* kMedian = "中央値";
inline constexpr const char* kMinimum = "最小";
inline constexpr const char* kMaximum = "最大";

// After the result lines, when the copy took long enough to have a course.
inline constexpr const char* kCourseCaption = measure::messages::kCourseCaption;
// The course's file could not be written after the copy; the path follows, then what failed.
inline constexpr const char* kCannotWriteCourseFile = "ERROR: 速度の推移を書き込めませんでした: ";
// An output file that may not be written, said before anything of the run is touched; the path
// follows, then why.
inline constexpr const char* kCannotWriteOutput = "ERROR: 出力ファイルを書き込めません: ";
// --history-file names the source, the destination or a file SQLite would make beside the history
// that is one of them; said before anything of the run is touched, the history's path follows.
inline constexpr const char* kHistoryIsPartOfTheRun =
    "ERROR: 履歴のファイル (またはその -wal、-shm、-journal) が転送元または転送先と同じファイルです: ";
// The metrics file could not be written after the run; the path follows, then what failed.
inline constexpr const char* kCannotWriteMetrics = "ERROR: メトリクスを書き込めませんでした: ";
// Standard output could not take the results; what the system said follows.
inline constexpr const char* kCannotWriteStdout = "transfer-speed: 標準出力に書き込めませんでした: ";

// --verify: the copy read back and compared, after the results.
inline constexpr const char* kVerifyEqual = measure::messages::kVerifyEqual;  // then the rate, and ")"
inline constexpr const char* kVerifyMismatch = measure::messages::kVerifyMismatch;  // then the offset
inline constexpr const char* kVerifyMismatchEnd = measure::messages::kVerifyMismatchEnd;
// A side alone that could not be measured: after its caption, then what failed.
inline constexpr const char* kSideFailed = measure::messages::kSideFailed;
inline constexpr const char* kVerifyUnreadable = "ERROR: コピーを読み戻せませんでした。";
inline constexpr const char* kVerifyStopped = measure::messages::kVerifyStopped;
// --discard: after a run's lines, that its copy was made and measured but is not kept.
inline constexpr const char* kDiscarded = measure::messages::kDiscarded;

// Before the progress line, when a run has more steps than the copy.
inline constexpr const char* kStepReadingAlone = "読み込みのみ";
inline constexpr const char* kStepWritingAlone = "書き込みのみ";
inline constexpr const char* kStepCopy = "コピー";
inline constexpr const char* kStepVerify = "検証";

// The progress line: the time still needed at the rate so far.
inline constexpr const char* kTimeLeft = "残り";

// --help and usage errors, in English like the manual page; the measurement's own texts above
// stay Japanese, as in the window.
inline constexpr const char* kDescription =
    "Copies one file, or a folder with everything in it, and measures how fast it went. The results\n"
    "are printed as the window shows them, one line each: the size, the seconds and the rate in bits\n"
    "per second (of a folder, also its files per second).";
inline constexpr const char* kSourceHelp = "the file or folder to copy";
inline constexpr const char* kDestinationHelp =
    "the copy's name, or an existing folder that the copy is made in under SOURCE's own name";
inline constexpr const char* kYesHelp = "replace an existing DESTINATION without asking";
inline constexpr const char* kQuietHelp = "show no progress line";
inline constexpr const char* kRepeatHelp =
    "measure N times (N >= 1), each from a cold source, then print the median, minimum and maximum";
inline constexpr const char* kSamplesHelp =
    "write the copy's course to FILE as CSV (seconds,bytes,bits_per_second, and files for a folder); with "
    "--repeat, one file per run, numbered before the extension";
inline constexpr const char* kChartHelp =
    "draw the copy's course to FILE.svg, as the window's chart draws it; with --repeat, one file per run";
inline constexpr const char* kSplitHelp =
    "before each copy, time reading SOURCE alone and writing as much into DESTINATION's folder alone, and say "
    "which side limits the copy";
inline constexpr const char* kVerifyHelp =
    "after each copy, read it back from its drive and compare it with SOURCE; a difference is an error (the copy is kept)";
inline constexpr const char* kMetricsHelp =
    "after the run, write its figures to FILE.prom in Prometheus's text format, as the node exporter's textfile "
    "collector reads them; also for a run that fails (transfer_speed_success 0); with --repeat, the median run's";
inline constexpr const char* kMetricsLabelHelp =
    "with --metrics, put the label KEY=\"VALUE\" on every series; may be given more than once";
inline constexpr const char* kDiscardHelp =
    "make, flush and measure each copy as always, but never give it DESTINATION's name: it is let go once "
    "measured (and read back, with --verify), whatever is at DESTINATION stays untouched and nothing is asked; "
    "the copy is made in DESTINATION's folder, or in DESTINATION itself where it is a folder";
inline constexpr const char* kDrivesHelp =
    "instead of copying, name the drive behind each PATH and how it is connected (transfer-speed --drives PATH...)";
inline constexpr const char* kPathHelp = "a file or folder whose drive is named";
inline constexpr const char* kHistoryHelp =
    "instead of copying, list the last runs, newest first (transfer-speed --history [PATH...]): with PATHs, only "
    "the runs with an end on the drive under one of them";
inline constexpr const char* kHistoryFileHelp = "keep the history of runs in FILE instead of the usual place";
inline constexpr const char* kNoHistoryHelp = "record nothing in the history of runs";
inline constexpr const char* kLimitHelp = "with --history, list at most N runs (20 unless told)";
inline constexpr const char* kCsvHelp = "with --history, print the runs as CSV";
inline constexpr const char* kForgetHelp =
    "delete the runs with these numbers from the history, after asking (--history may be left out)";
inline constexpr const char* kForgetAllHelp = "delete every run from the history, after asking (--history may be left out)";
inline constexpr const char* kForgetYesHelp = "with --forget or --forget-all, delete without asking";
inline constexpr const char* kHistoryPathHelp = "a file or folder on the drive whose runs are listed";
inline constexpr const char* kJsonHelp = "print the results as one JSON object on standard output, and nothing else";
inline constexpr const char* kHelpHelp = "print this help and exit";
inline constexpr const char* kVersionHelp = "print the version and exit";
inline constexpr const char* kOptionsGroup = "Options";
// The other commands' options, after the copy's in --help.
inline constexpr const char* kDrivesGroup = "With --drives";
inline constexpr const char* kHistoryGroup = "With --history";
inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0      copied and measured\n"
    "  1      an error: no source, the same file, not overwritten, the delete or the copy failed,\n"
    "         too fast to measure, with --verify a copy that reads back different, or an output\n"
    "         file (--samples, --chart, --metrics) or standard output that could not be written,\n"
    "         or a history file that is the source or the destination\n"
    "  2      a usage error\n"
    "  128+N  stopped by signal N (130 for Ctrl-C); the JSON's outcome says what is left: \"stopped\",\n"
    "         nothing at DESTINATION; \"copied\", the complete copy (the stop came during --verify)\n"
    "\n"
    "\"--\" ends the options (e.g. transfer-speed -- -x copy). See transfer-speed(1) for more.";

// A command line the options cannot make sense of.
inline constexpr const char* kUsageError = "transfer-speed: ";
inline constexpr const char* kEmptyFileName = "the file name is empty";
// --forget given what is no run's number (the number of a run is a whole number from 1 on).
inline constexpr const char* kNotARunNumber = "--forget takes the numbers of runs (1, 2, ...) as --history lists them: ";
// Two output options, or two runs' numbered files, that name one file; the path follows.
inline constexpr const char* kOutputNamedTwice = "two output files are one file: ";
// --metrics-label: what is wrong with the label, before the label as given.
inline constexpr const char* kLabelNotKeyValue = "a label is KEY=VALUE: ";
inline constexpr const char* kLabelNameMalformed =
    "a label's name is ASCII letters, digits and '_', and does not start with a digit: ";
inline constexpr const char* kLabelNameInternal = "label names that start with \"__\" are Prometheus's own: ";
inline constexpr const char* kLabelNameTaken =
    "job, instance, end, source_drive, destination_drive and destination_fs are set by Prometheus or by the "
    "program: ";
inline constexpr const char* kLabelNotUtf8 = "a label's value must be UTF-8: ";
inline constexpr const char* kLabelTwice = "a label given twice: ";
inline constexpr const char* kLabelWithoutMetrics = "--metrics-label needs --metrics";
inline constexpr const char* kSeeHelp = "Try 'transfer-speed --help' for more information.";

// Started without arguments, where the window cannot be: what kept it (the window's program and
// the system's reason in parentheses follow kWindowNotStarted; the path of the running program
// kWindowNotFound), then how to measure without it.
inline constexpr const char* kBuiltWithoutWindow = "transfer-speed: this build has no window";
inline constexpr const char* kWindowNotFound = "transfer-speed: cannot find the window's program: cannot read ";
inline constexpr const char* kWindowNotStarted = "transfer-speed: cannot start the window: ";
inline constexpr const char* kMeasureWithoutWindow = "; measure without a window as: ";
inline constexpr const char* kSourceAndDestination = " SOURCE DESTINATION";

// --drives: a path that cannot be looked at, then the system's reason on a line of its own; a
// path whose drive is not known at all.
inline constexpr const char* kCannotLookAtDrive = "ERROR: ドライブを調べられません: ";
inline constexpr const char* kUnknownDrive = "不明";

// --history: the table's header, what a listing without runs says, the question before runs are
// forgotten (their count before it), and what was forgotten.
inline constexpr const auto& kHistoryColumns = measure::messages::kHistoryColumns;
inline constexpr const char* kNoRuns = "記録された実行はありません";
inline constexpr const char* kForgetQuestion = " 件の実行を履歴から削除します。よろしいですか？";
inline constexpr const char* kForgotten = " 件を削除しました";
// The question before runs are forgotten, where there is no terminal to answer it on.
inline constexpr const char* kCannotAskForget =
    "ERROR: 標準入力が端末ではないため、削除してよいか確認できません。削除する場合は --yes を指定してください。";
// The JSON's history error where a stop came while the history was at work: the run is not kept.
inline constexpr const char* kHistoryLeftAtStop = "停止の指示により、履歴への記録を中断しました";

// A stop left a step waiting on a file system that stopped answering: the copy's (the core's
// texts), or the history's; then where it waits and how that ends.
inline constexpr const char* kCopyLeftWaiting = measure::messages::kCopyLeftWaiting;
inline constexpr const char* kHistoryLeftWaiting = "履歴の記録は応答を待ったまま残っています";
inline constexpr const char* kLeftWaitingProcess = measure::messages::kLeftWaitingProcess;
inline constexpr const char* kLeftWaitingEnds = measure::messages::kLeftWaitingEnds;
inline constexpr const char* kHiddenMayRemain = measure::messages::kHiddenMayRemain;
// The command's process that ran the copy said nothing within a while of a stop: it waits on
// such a file system itself. Its number follows.
inline constexpr const char* kCommandLeftWaiting =
    "停止の指示に応答がないため、応答を待っているプロセスを残して終了します: PID ";

// A failure that nothing below expected, shown in the style of the error texts.
inline constexpr const char* kUnexpectedError = "ERROR: ";

// No descriptor to watch for signals with (too many open files): the command ends before it
// looks at the files, followed by the system's reason in parentheses.
inline constexpr const char* kCannotWatchSignals =
    "ERROR: 中断のシグナルを受け取る準備ができないため、何もせずに終了します。";

}  // namespace cli::texts
