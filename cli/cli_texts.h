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
// The same of a folder's copy, where a folder (or a file or link) stands at the copy's name.
inline constexpr const char* kCannotAskFolder =
    "ERROR: 転送先フォルダは既に存在します。標準入力が端末ではないため確認できません。"
    "上書きする場合は --yes を指定してください。";

// Repeated runs: a heading before each run's lines, then the spread of the times and rates.
inline constexpr const char* kRunHeading = " 回目";       // after the run's number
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
inline constexpr const char* kVerifyEqual = measure::messages::kVerifyEqual;        // then the rate, and ")"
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
// --drives: after a drive's text, where it is mounted, and its room.
inline constexpr const char* kDriveMountedAt = "、マウント先 ";
inline constexpr const char* kDriveFree = "、空き ";
inline constexpr const char* kDriveTotal = " / 全体 ";
inline constexpr const char* kFilesDone = " ファイル";  // after "done / total"
inline constexpr const char* kTimeLeft = "残り";

// --help and usage errors, in Japanese as every other line of the program; the names of the
// options and of their values (FILE, N, SOURCE) stay as they are typed.
inline constexpr const char* kDescription =
    "1 つのファイル、または中身ごとのフォルダをコピーし、その速さを測ります。結果はウィンドウと同じく\n"
    "1 行ずつ表示します: サイズ、秒数、ビット毎秒の転送速度 (フォルダでは毎秒のファイル数も)。";
inline constexpr const char* kSourceHelp = "コピーするファイルまたはフォルダ";
inline constexpr const char* kDestinationHelp =
    "コピーの名前、または既存のフォルダ (その中に SOURCE と同じ名前でコピーします)";
inline constexpr const char* kYesHelp = "既存の DESTINATION を確認せずに置き換える";
inline constexpr const char* kQuietHelp = "進み具合の行を表示しない";
inline constexpr const char* kRepeatHelp =
    "N 回 (N >= 1) 測る。毎回転送元をキャッシュから外してから測り、中央値・最小・最大を表示する";
inline constexpr const char* kSamplesHelp =
    "コピーの速度の推移を FILE に CSV (seconds,bytes,bits_per_second、フォルダでは files も) で書く。"
    "--repeat では拡張子の前に番号を付けて 1 回ごとに 1 ファイル";
inline constexpr const char* kChartHelp =
    "コピーの速度の推移をウィンドウのグラフと同じく FILE.svg に描く。--repeat では 1 回ごとに 1 ファイル";
inline constexpr const char* kSplitHelp =
    "各コピーの前に、SOURCE の読み込みのみと、DESTINATION のフォルダへの同じ量の書き込みのみを測り、"
    "どちらがコピーの速さを決めているかを表示する";
inline constexpr const char* kVerifyHelp =
    "各コピーの後に、コピーをドライブから読み戻して SOURCE と比べる。違いがあればエラー (コピーは残す)";
inline constexpr const char* kMetricsHelp =
    "実行の後に、その数値を Prometheus のテキスト形式 (node exporter の textfile collector が読む形) で "
    "FILE.prom に書く。失敗した実行でも書く (transfer_speed_success 0)。--repeat では中央値の回のもの";
inline constexpr const char* kMetricsLabelHelp =
    "--metrics で、すべての系列にラベル KEY=\"VALUE\" を付ける。何度でも指定できる";
inline constexpr const char* kDiscardHelp =
    "各コピーをいつもどおり作成・書き出し・測定するが、DESTINATION の名前は付けない: 測り終えたら "
    "(--verify では読み戻してから) 捨て、DESTINATION にあるものには触れず、何も確認しない。"
    "コピーは DESTINATION のフォルダ (DESTINATION がフォルダならその中) に作る";
inline constexpr const char* kDrivesHelp =
    "コピーの代わりに、各 PATH の後ろにあるドライブとその接続を表示する (transfer-speed --drives PATH...)";
inline constexpr const char* kPathHelp = "ドライブを調べるファイルまたはフォルダ";
inline constexpr const char* kHistoryHelp =
    "コピーの代わりに、最近の実行を新しい順に一覧する (transfer-speed --history [PATH...])。PATH を指定すると、"
    "そのどれかの下にあるドライブを転送元か転送先にした実行だけ";
inline constexpr const char* kHistoryFileHelp = "実行の履歴をいつもの場所ではなく FILE に置く";
inline constexpr const char* kNoSpaceCheckHelp =
    "転送先のファイルシステムが、コピーに要る空き容量より少ないと報告してもコピーする (圧縮するものや、"
    "実際より少なく報告するシン・プロビジョニングのもの)";
inline constexpr const char* kOneAtATimeHelp =
    "フォルダのファイルを 1 つずつコピーする (cp やファイルマネージャと同じコピーの仕方)。"
    "指定しなければ 8 ファイルを同時にコピーする。ファイル 1 つのコピーは変わらない";
inline constexpr const char* kNoHistoryHelp = "実行の履歴に何も記録しない";
inline constexpr const char* kLimitHelp = "--history で、一覧する実行を最大 N 件にする (指定しなければ 20)";
inline constexpr const char* kCsvHelp = "--history で、実行を CSV で表示する";
inline constexpr const char* kForgetHelp =
    "これらの番号の実行を、確認してから履歴から削除する (--history は省略できる)";
inline constexpr const char* kForgetAllHelp = "すべての実行を、確認してから履歴から削除する (--history は省略できる)";
inline constexpr const char* kForgetYesHelp = "--forget や --forget-all で、確認せずに削除する";
inline constexpr const char* kHistoryPathHelp = "実行を一覧するドライブの上にあるファイルまたはフォルダ";
inline constexpr const char* kWholeDriveHelp =
    "コピーの代わりに、FOLDER のファイルシステムを新しいファイルで満たして読み戻し、ドライブが本当に保持できる"
    "容量、キャッシュの大きさ、満ちてからの速度を調べる (transfer-speed --whole-drive "
    "FOLDER)。書いたものは最後に削除する";
inline constexpr const char* kSizeHelp =
    "--whole-drive で、空き容量すべてではなく N バイトだけ書く (4096 の倍数。K、M、G、T で 1024 の累乗倍)";
inline constexpr const char* kWholeDriveYesHelp = "--whole-drive で、確認せずに書き始める";
inline constexpr const char* kWholeDriveSamplesHelp =
    "--whole-drive で、書き込みと読み戻しの速度の推移をバイト数ごとに FILE に CSV で書く";
inline constexpr const char* kWholeDriveFolderHelp = "満たすファイルシステムの上にあるフォルダ";
inline constexpr const char* kJsonHelp =
    "結果を 1 つの JSON オブジェクトとして標準出力に表示し、ほかには何も表示しない";
inline constexpr const char* kHelpHelp = "このヘルプを表示して終了する";
inline constexpr const char* kVersionHelp = "バージョンを表示して終了する";
// CLI11's own headings, in the program's words.
inline constexpr const char* kUsageHeading = "使用法";
inline constexpr const char* kArgumentsGroup = "引数";
inline constexpr const char* kOptionsGroup = "オプション";
// The other commands' options, after the copy's in --help.
inline constexpr const char* kDrivesGroup = "--drives と一緒に";
inline constexpr const char* kHistoryGroup = "--history と一緒に";
inline constexpr const char* kWholeDriveGroup = "--whole-drive と一緒に";
inline constexpr const char* kExitStatusHelp =
    "終了ステータス:\n"
    "  0      コピーして測定した\n"
    "  1      エラー: 転送元がない、同じファイル、上書きしなかった、削除またはコピーに失敗した、\n"
    "         速すぎて測れなかった、--verify で読み戻したコピーが違っていた、出力ファイル\n"
    "         (--samples、--chart、--metrics) や標準出力に書き込めなかった、\n"
    "         または履歴のファイルが転送元か転送先だった。--whole-drive では、書いたとおりに\n"
    "         読み戻せないセクタがあった、書けないファイルシステムだった、または書き始めなかった\n"
    "  2      使い方の誤り\n"
    "  128+N  シグナル N で止められた (Ctrl-C では 130)。何が残ったかは JSON の outcome が示す: \"stopped\"\n"
    "         なら DESTINATION には何もない、\"copied\" なら完全なコピーがある (--verify 中に止めた場合)\n"
    "\n"
    "\"--\" でオプションは終わります (例: transfer-speed -- -x copy)。詳しくは transfer-speed(1) を見てください。";

// A command line the options cannot make sense of: what was wrong, after kUsageError.
inline constexpr const char* kUsageError = "transfer-speed: ";
inline constexpr const char* kEmptyFileName = "ファイル名が空です";
// --repeat and --limit given what is no count (a whole number from 1 on); the word follows.
inline constexpr const char* kNotASize = "4096 の倍数のバイト数を指定してください (64M などの K、M、G、T も使えます): ";
inline constexpr const char* kNotACount = "1 以上の整数を指定してください: ";
// --forget given what is no run's number (the number of a run is a whole number from 1 on).
inline constexpr const char* kNotARunNumber = "--history が表示する実行の番号 (1, 2, ...) を指定してください: ";
// An option that no command has: the word as given, then the nearest name, where one is near.
inline constexpr const char* kUnknownOption = "オプション ";
inline constexpr const char* kUnknownOptionEnd = " はありません";
inline constexpr const char* kDidYouMean = " (";
inline constexpr const char* kDidYouMeanEnd = " のことですか？)";
// The nearest name being another command's, before it: "--history の ", or the copy's.
inline constexpr const char* kOtherCommandsOptionNamed = " の ";
inline constexpr const char* kCopysOptionNamed = "コピーを測るときの ";
// An option of another command: the word, then that command's option.
inline constexpr const char* kOtherCommandsOption = " は ";
inline constexpr const char* kOtherCommandsOptionEnd = " と一緒に使うオプションです";
// An option of the copy's, given to --drives or --history: after the word.
inline constexpr const char* kCopysOption = " はコピーを測るときのオプションです";
// Arguments beyond SOURCE and DESTINATION; they follow.
inline constexpr const char* kExtraArguments = "余分な引数があります: ";
// Arguments that must be given: what they are, joined by kExcludesMiddle, then kMustBeGiven.
inline constexpr const char* kMustBeGiven = " を指定してください";
inline constexpr const char* kMissingSource = "転送元 (SOURCE)";
inline constexpr const char* kMissingDestination = "転送先 (DESTINATION)";
inline constexpr const char* kMissingPath = "調べるファイルまたはフォルダ (PATH)";
inline constexpr const char* kMissingFolder = "満たすファイルシステムの上にあるフォルダ (FOLDER)";
// An option given without its value, a flag given one, or one given twice: after its name.
inline constexpr const char* kValueMissing = " には値が必要です";
inline constexpr const char* kFlagTakesNoValue = " には true、false などのほかの値は指定できません";
inline constexpr const char* kGivenTwice = " は一度だけ指定できます";
// Two options that do not go together: between their names, then after them.
inline constexpr const char* kExcludesMiddle = " と ";
inline constexpr const char* kExcludesEnd = " は一緒に指定できません";
// A value that is none of what its option takes: after the option's name, then the value.
inline constexpr const char* kValueNotTaken = " の値として使えません: ";
// Anything else the parser finds wrong.
inline constexpr const char* kCannotParse = "コマンドラインを解釈できません";
// Two output options, or two runs' numbered files, that name one file; the path follows.
inline constexpr const char* kOutputNamedTwice = "2 つの出力ファイルが同じファイルです: ";
// --metrics-label: what is wrong with the label, before the label as given.
inline constexpr const char* kLabelNotKeyValue = "ラベルは KEY=VALUE の形です: ";
inline constexpr const char* kLabelNameMalformed = "ラベルの名前は ASCII の英字、数字、'_' で、数字では始まりません: ";
inline constexpr const char* kLabelNameInternal = "\"__\" で始まるラベルの名前は Prometheus のものです: ";
inline constexpr const char* kLabelNameTaken =
    "job、instance、end、source_drive、destination_drive、destination_fs は Prometheus またはこのプログラムが"
    "付けるラベルです: ";
inline constexpr const char* kLabelNotUtf8 = "ラベルの値は UTF-8 でなければなりません: ";
inline constexpr const char* kLabelTwice = "同じラベルが 2 回指定されています: ";
inline constexpr const char* kLabelWithoutMetrics = "--metrics-label には --metrics が必要です";
inline constexpr const char* kSeeHelp = "詳しくは 'transfer-speed --help' を見てください。";

// Started without arguments, where the window cannot be: what kept it (the window's program and
// the reason in parentheses follow kWindowNotStarted; the path of the running program
// kWindowNotFound), then how to measure without it.
inline constexpr const char* kBuiltWithoutWindow = "transfer-speed: このビルドにはウィンドウがありません";
inline constexpr const char* kWindowNotFound = "transfer-speed: ウィンドウのプログラムが見つかりません: 読めません: ";
inline constexpr const char* kWindowNotStarted = "transfer-speed: ウィンドウを起動できません: ";
inline constexpr const char* kMeasureWithoutWindow = "。ウィンドウなしで測るには: ";
inline constexpr const char* kSourceAndDestination = " SOURCE DESTINATION";

// --drives: a path that cannot be looked at, then the system's reason on a line of its own; a
// path whose drive is not known at all.
inline constexpr const char* kCannotLookAtDrive = "ERROR: ドライブを調べられません: ";
inline constexpr const char* kUnknownDrive = "不明";

// --history: the table's header, what a listing without runs says, the question before runs are
// forgotten (their count before it), and what was forgotten.
inline constexpr const auto& kHistoryColumns = measure::messages::kHistoryColumns;
// --history --csv: after the table's columns, the figures as numbers and both paths, for scripts.
inline constexpr const char* kHistoryRawColumns[] = {
    "bytes", "seconds", "bits_per_second", "sustained_bits_per_second", "files", "source_path", "destination_path"};
inline constexpr const char* kNoRuns = "記録された実行はありません";
inline constexpr const char* kForgetQuestion = " 件の実行を履歴から削除します。よろしいですか？";
inline constexpr const char* kForgotten = " 件を削除しました";
// --forget of numbers that are no run's in the history, before them (as "ERROR: …: 7, 12").
inline constexpr const char* kForgetNotThere = "ERROR: 次の番号の実行は履歴にありません: ";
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

// --whole-drive: the warning and the question before the fill, and what refuses it.
inline constexpr const char* kWholeDriveWarning =
    "このフォルダのファイルシステムを、空き容量がなくなるまで新しいファイルで満たしてから読み戻します "
    "(書いたファイルは最後に削除します)。表示より少ない容量しか持たないドライブでは、書き込みが既にあるファイルや"
    "ファイルシステムの管理領域を上書きし、データが失われることがあります。空のドライブで行うことをお勧めします。";
inline constexpr const char* kWholeDriveQuestion = "書き始めますか？";
inline constexpr const char* kCannotAskWholeDrive =
    "ERROR: 標準入力が端末ではないため、書き始めてよいか確認できません。書き始める場合は --yes を指定してください。";
inline constexpr const char* kWholeDriveCannotOpen = "ERROR: フォルダを開けません: ";
inline constexpr const char* kWholeDriveCannotMake = "ERROR: フォルダに隠しフォルダを作れません: ";
// The file system holds one of these; the path follows, then how much --size may be.
inline constexpr const char* kWholeDriveProtected =
    "ERROR: このファイルシステムには次のものがあるため、空き容量すべては書きません: ";
inline constexpr const char* kWholeDriveProtectedRoom = "--size で空き容量を残せば書けます。指定できる大きさは最大 ";
inline constexpr const char* kWholeDriveProtectedNoRoom =
    "残すべき空き容量 (ファイルシステムの 10 % か 1 Gバイトの多いほう) がありません。";
inline constexpr const char* kWholeDriveLargerThanFree = "ERROR: --size が空き容量より大きいです。空き容量: ";
inline constexpr const char* kWholeDriveNothingToFill = "ERROR: ファイルシステムに空き容量がありません。";
inline constexpr const char* kWholeDriveLeftovers = "中断された以前の全体測定の隠しフォルダを削除しました: ";
// The lines of the result.
inline constexpr const char* kWholeDriveClaimed = "ファイルシステムの容量: ";
inline constexpr const char* kWholeDriveFree = " (空き ";
inline constexpr const char* kWholeDriveWritten = "書き込み: ";
inline constexpr const char* kWholeDriveRead = "読み戻し: ";
inline constexpr const char* kWholeDriveCache = "キャッシュ: ";
inline constexpr const char* kWholeDriveCacheAt = " まで ";
inline constexpr const char* kWholeDriveCacheAfter = "、その後 ";
inline constexpr const char* kWholeDriveNoCacheEnd = "速度が落ちる所は見えませんでした";
inline constexpr const char* kWholeDriveSustained = "満ちてからの速度: 書き込み ";
inline constexpr const char* kWholeDriveSustainedRead = "、読み込み ";
inline constexpr const char* kSectorsGood = "正しいセクタ: ";
inline constexpr const char* kSectorsChanged = "変化したセクタ: ";
inline constexpr const char* kSectorsCorrupted = "壊れたセクタ: ";
inline constexpr const char* kSectorsOverwritten = "上書きされたセクタ: ";
inline constexpr const char* kWholeDriveHeld = "正しく保持した容量: ";
inline constexpr const char* kWholeDriveHeldOf = " / 書き込んだ ";
inline constexpr const char* kWholeDriveHeldClaimed = " (ファイルシステムの容量 ";
// The plain warning of a drive that lost what was written to it: what it held, then of how much.
inline constexpr const char* kWholeDriveHoldsLess = "警告: このドライブは書き込んだ ";
inline constexpr const char* kWholeDriveHoldsLessMiddle = " のうち ";
inline constexpr const char* kWholeDriveHoldsLessEnd =
    " しか正しく保持していません。表示より容量の少ない偽装ドライブか、壊れたドライブです。";
inline constexpr const char* kWholeDriveAllGood = "書き込んだものはすべて正しく読み戻せました。";
// Where the read-back could not reach the drive itself, or the fill ended early.
inline constexpr const char* kWholeDriveNotDirect =
    "注意: O_DIRECT で読めないため、ページキャッシュを捨ててから読み戻しました: ";
inline constexpr const char* kWholeDriveThroughFuse =
    "注意: FUSE のファイルシステムです。読み戻しには FUSE サーバーが自分のキャッシュから答えていることがあります。";
inline constexpr const char* kWholeDriveThroughShare =
    "注意: ネットワーク共有です。読み戻しはサーバーのキャッシュまでしか届かず、そのドライブは確かめていません。";
inline constexpr const char* kWholeDriveFull = "注意: 予定の大きさを書く前にファイルシステムが満杯になりました。";
inline constexpr const char* kWholeDriveWriteFailed =
    "ERROR: 書き込みに失敗しました。それまでに書いた分を読み戻しました: ";
inline constexpr const char* kWholeDriveGone =
    "ERROR: 隠しフォルダが作った場所から消えたため、書き込みを止めました (ドライブが外されたのかもしれません)。";
inline constexpr const char* kWholeDriveReadFailed = "ERROR: 読み戻せない所がありました (壊れたセクタに数えています): ";
inline constexpr const char* kWholeDriveCannotRemove = "ERROR: 書き込んだファイルを削除できませんでした: ";
inline constexpr const char* kWholeDriveStopped = "中止しました。書き込んだファイルは削除しました。";
inline constexpr const char* kStepFill = "書き込み";
inline constexpr const char* kStepReadBack = "読み戻し";

}  // namespace cli::texts
