#pragma once
// Every text the measurement logic shows, exactly as the user sees it.
#include <cerrno>

namespace measure::messages {

inline constexpr const char* kFileNotFound = "ERROR: 指定されたファイルが見つかりません。";
inline constexpr const char* kSizeFailed = "ERROR: ファイルサイズの取得に失敗しました。";
inline constexpr const char* kSourceMissing = "ERROR: 転送元ファイルが存在しません。";
inline constexpr const char* kSameFile = "ERROR: 転送元と転送先のファイルが同一です。";
inline constexpr const char* kOverwriteQuestion =
    "Warning: 転送先ファイルは既に存在します。上書きしますか？\r\n"
    "(OKを押すと転送先ファイルはこの時点で削除されます。)";
// A folder as the source, where a folder (or a file or link) already stands at the copy's name.
// The folder's name fills the placeholder.
inline constexpr const char* kOverwriteFolderQuestion =
    "同じ名前のフォルダ「{}」があります。置き換えますか？\r\n"
    "(新しいコピーが完成してから入れ替え、元のフォルダは削除します。)";
inline constexpr const char* kDeleteFailed = "ERROR: 転送先ファイルの削除に失敗しました。";
inline constexpr const char* kZeroTime =
    "ERROR: 処理時間が0秒でした。もう少しサイズの大きなファイルを選択してください。";
inline constexpr const char* kCopyFailed = "ERROR: ファイルのコピーに失敗しました。";

inline constexpr const char* kInfiniteRate = "∞ bps";
// The time and the rate of a copy that failed or was stopped part way, each with the bytes it had
// moved: "0.07 秒 (51.2 Mバイト で失敗)", "6.64 Gbps (失敗するまでの 51.2 Mバイト)".
inline constexpr const char* kPartWayOpen = " (";
inline constexpr const char* kFailedAt = " で失敗)";
inline constexpr const char* kStoppedAt = " で中止)";
inline constexpr const char* kUntilFailed = " (失敗するまでの ";
inline constexpr const char* kUntilStopped = " (中止するまでの ";
inline constexpr const char* kPartWayClose = ")";

// A run's lines as the command line prints them and the window copies them: the captions of the
// window's results frame, then the course's.
inline constexpr const char* kSizeCaption = "ファイルサイズ";
inline constexpr const char* kTimeCaption = "処理時間";
inline constexpr const char* kRateCaption = "転送速度";
inline constexpr const char* kCourseCaption = "速度の推移";
inline constexpr const char* kCaptionSeparator = "、";  // between a saved chart's size, rate and time
// A side alone that could not be measured: after its caption, then what failed.
inline constexpr const char* kSideFailed = "測定できませんでした (";
// The copy read back and compared, after the results.
inline constexpr const char* kVerifyEqual = "検証: 一致 (読み戻し ";  // then the rate, and ")"
inline constexpr const char* kVerifyMismatch = "検証: 不一致 (";      // then the offset
inline constexpr const char* kVerifyMismatchEnd = " バイト目)";
inline constexpr const char* kVerifyStopped = "検証: 中止";
inline constexpr const char* kVerifyTreeMismatch = "検証: 不一致 (";  // then the first file that differs
inline constexpr const char* kVerifyTreeMismatchEnd = ")";
// A folder's copy: what it made, "フォルダの内容: ファイル 1,234、フォルダ 56、リンク 7、スキップ 2".
inline constexpr const char* kTreeContents = "フォルダの内容: ";
inline constexpr const char* kTreeFiles = "ファイル ";
inline constexpr const char* kTreeFolders = "、フォルダ ";
inline constexpr const char* kTreeLinks = "、リンク ";
inline constexpr const char* kTreeSkippedCount = "、スキップ ";
// A folder's copy: its files per second and the time each took beyond its data.
inline constexpr const char* kFilesCaption = "ファイル処理";
inline constexpr const char* kFilesPerSecond = "毎秒 ";  // then the count
inline constexpr const char* kFilesPerSecondEnd = " ファイル";
inline constexpr const char* kPerFile = " (データ以外に 1 ファイルあたり ";  // then the milliseconds
inline constexpr const char* kPerFileEnd = " ミリ秒)";
// A folder's copy: how many of its files were in flight at once, and why one at a time.
inline constexpr const char* kInFlight = "";  // then the count
inline constexpr const char* kInFlightEnd = " ファイルを同時にコピーしました";
inline constexpr const char* kOneAtATimeAsked = "1 ファイルずつコピーしました";
inline constexpr const char* kOneAtATimeRotational = "回転式のディスクのため、1 ファイルずつコピーしました";
// After a run's lines, that its copy was made and measured but is not kept (--discard).
inline constexpr const char* kDiscarded = "コピーは残していません (--discard)";

// The course of a copy, summed up: its phases, its stalls, then its slowest and fastest second.
inline constexpr const char* kFirstPhase = "最初の ";          // then the first phase's size
inline constexpr const char* kFirstPhaseRate = "は ";          // then its rate
inline constexpr const char* kLaterPhaseRate = "、その後は ";  // then the second phase's rate
// Of the data's transfer, which the copy's whole time (its start and its last flush too) is more than.
inline constexpr const char* kSteadyRate = "データ転送中の速度はほぼ一定: ";  // then the rate
inline constexpr const char* kSlowestSecond = "1 秒ごとの最小 ";              // then the rate
inline constexpr const char* kFastestSecond = " / 最大 ";                     // then the rate
inline constexpr const char* kCourseTooShort = "短すぎて推移を表示できません";
// Of a copy that moved no data, such as a folder of empty files.
inline constexpr const char* kCourseNoData = "データを転送しなかったため、推移はありません";
// A course drawn, but too short to split into phases: its rate over the whole, then this.
inline constexpr const char* kWholeCourseRate = "平均 ";  // then the rate
inline constexpr const char* kTooShortForPhases = "短すぎて区間に分けられません";
inline constexpr const char* kStallLength = " 秒間の停止 (";  // after the stall's seconds, then its start
inline constexpr const char* kStallStart = " 秒目から)";

// Notes said with the results, on what may flatter the number. The sparse source's note holds the
// size of its holes between its two parts.
inline constexpr const char* kSparseSource = "注意: 転送元の ";
inline constexpr const char* kSparseSourceEnd = " は穴 (スパース領域) で、ドライブから読まれません";
inline constexpr const char* kCompressingDestination =
    "注意: 転送先のファイルシステムは圧縮するため、データによって速度が変わります";
inline constexpr const char* kNetworkSource =
    "注意: 転送元はネットワーク上にあり、サーバーのキャッシュが速度に含まれることがあります";
inline constexpr const char* kNetworkDestination =
    "注意: 転送先はネットワーク上にあり、サーバーのキャッシュが速度に含まれることがあります";
// Where a share misleads, each said of the end it is about ("転送元" or "転送先" after kShareStart):
// a client cache that may answer reads, which a read-back cannot get past either; a server on
// this machine (its address between kShareOnThisMachine and its end); and an NFS destination
// whose first write waited (the seconds between kNfsFirstWrite and its end).
inline constexpr const char* kShareStart = "注意: ";
inline constexpr const char* kShareClientCache = "の共有はクライアントのキャッシュを使うため (cache=";
inline constexpr const char* kShareClientCacheEnd = ")、読み込みがサーバーに届かずキャッシュから返ることがあります";
inline constexpr const char* kVerifyFromClientCache =
    "注意: "
    "検証の読み戻しは転送先の共有のクライアントのキャッシュから返った可能性があり、サーバー上のデータを確かめたとは限り"
    "ません";
inline constexpr const char* kShareOnThisMachine = "の共有のサーバー (";
inline constexpr const char* kShareOnThisMachineEnd = ") はこのマシン自身で、データはネットワークを通っていません";
inline constexpr const char* kNfsFirstWrite = "注意: 転送先 (NFS) への最初の書き込みは ";
inline constexpr const char* kNfsFirstWriteEnd =
    " 待たされました (起動したばかりの NFS サーバーの猶予期間など)。速度にはその待ち時間が含まれています";
inline constexpr const char* kMemorySource = "注意: 転送元はメモリ上にあります";
inline constexpr const char* kMemoryDestination = "注意: 転送先はメモリ上にあります";
inline constexpr const char* kFuseSource =
    "注意: 転送元は FUSE (ユーザー空間のファイルシステム) で、速度はそのプログラムにも左右されます";
inline constexpr const char* kFuseDestination =
    "注意: 転送先は FUSE (ユーザー空間のファイルシステム) で、速度はそのプログラムにも左右されます";
inline constexpr const char* kOverlayDestination =
    "注意: 転送先は overlay ファイルシステム上にあり、実際に書き込まれるドライブを確かめられません";
inline constexpr const char* kSourceChanged = "注意: 転送元はコピー中に変更されました";
// Of a folder as the source.
inline constexpr const char* kTreeMetadataWarm =
    "注意: コピーの前にフォルダの中身を数えたため、フォルダとファイルの情報はメモリにある状態で測りました "
    "(ファイルのデータはドライブから読んでいます)";
inline constexpr const char* kTreeHardLinked = "注意: 複数の名前 (ハードリンク) を持つ ";  // then the count
inline constexpr const char* kTreeHardLinkedEnd = " 個のファイルは、それぞれ別のファイルとしてコピーしました";
inline constexpr const char* kTreeSkipped = "注意: FIFO、ソケット、デバイス ";  // then the count
inline constexpr const char* kTreeSkippedEnd = " 個はコピーしていません";
inline constexpr const char* kTreeMountsSkipped = "注意: 別のマウントにあるフォルダ ";  // then the count
inline constexpr const char* kTreeMountsSkippedEnd = " 個の中はコピーしていません";
inline constexpr const char* kTreeOldLeft =
    "注意: 置き換えた古いフォルダを削除しきれませんでした。残りは ";  // then its name
inline constexpr const char* kTreeOldLeftEnd = " にあります";

// The history of runs: why a run could not be recorded (after kHistoryFailed), and how a copy
// compares with the earlier ones on the same drives.
inline constexpr const char* kHistoryFailed = "履歴を記録できませんでした: ";
// A history whose earlier runs could not be read for the comparison; the run may still be kept.
inline constexpr const char* kHistoryUnread = "履歴を読み出せませんでした: ";
inline constexpr const char* kHistoryUnknownFailure = "原因不明のエラー";
inline constexpr const char* kHistoryNotAFolder = " はフォルダではありません";
inline constexpr const char* kHistoryOthersFolder = " は別のユーザーのフォルダです";
inline constexpr const char* kHistoryOpenFolder = " は他のユーザーも書き込めるフォルダです";
inline constexpr const char* kHistoryIsALink = " はリンクです";
// A link on the way to the history that is not followed: another user could have put it there.
inline constexpr const char* kHistoryOthersLink = " は別のユーザーのリンクです";
inline constexpr const char* kHistoryLinkInOpenFolder = " は他のユーザーも書き込めるフォルダにあるリンクです";
inline constexpr const char* kHistoryNotAFile = " は通常のファイルではありません";
inline constexpr const char* kHistoryOthersFile = " は別のユーザーのファイルです";
inline constexpr const char* kHistoryNoHome = "履歴を置くホームフォルダがありません";
// After the home folder's path, where it does not exist (a system user's /nonexistent).
inline constexpr const char* kHistoryHomeMissing =
    ": 履歴を置くホームフォルダがありません (--history-file で履歴のファイルを指定できます)";
// The history's table: its header, then how a stored outcome is said in it.
inline constexpr const char* kHistoryColumns[] = {"番号",   "日時",     "転送元",   "転送先",
                                                  "サイズ", "転送速度", "持続速度", "結果"};
// The window's list of the same runs: both paths after the time, both drives last.
inline constexpr const char* kHistoryListColumns[] = {
    "番号",     "日時",     "転送元", "転送先",           "サイズ",
    "転送速度", "持続速度", "結果",   "転送元のドライブ", "転送先のドライブ"};
inline constexpr const char* kHistoryCopied = "完了";
inline constexpr const char* kHistoryStopped = "中止";
inline constexpr const char* kHistoryZeroTime = "0 秒";
inline constexpr const char* kHistoryMismatch = "検証不一致";
inline constexpr const char* kHistoryFailedRun = "失敗";
// A row that does not hold a run this program kept (changed by hand, or by another program): in
// the table's outcome, its figures blank.
inline constexpr const char* kHistoryDamaged = "破損";
// Why, as the JSON of `--history --json` says it after "damaged": true.
namespace damage {
inline constexpr const char* kTooLarge = "too large";
inline constexpr const char* kColumnType = "wrong column type";
inline constexpr const char* kBytes = "bytes out of range";
inline constexpr const char* kFiles = "file count is not the record's";
inline constexpr const char* kFilesInFlight = "files in flight are not the record's";
inline constexpr const char* kFigures = "seconds or rate out of range";
inline constexpr const char* kRecord = "record is not a JSON object";
inline constexpr const char* kRecordNumber = "record has no number where one goes";
inline constexpr const char* kRecordName = "record has a name that does not read back";
inline constexpr const char* kRecordVersion = "record of an unknown version";
inline constexpr const char* kCourse = "course does not unpack";
}  // namespace damage
// What SQLite said of the history's file, where no system error is under it.
inline constexpr const char* kHistoryCannotOpen = "履歴のファイルを開けません";
inline constexpr const char* kHistoryBusy = "履歴のファイルを別のプログラムが使っています";
inline constexpr const char* kHistoryReadOnly = "履歴のファイルに書き込めません (読み込み専用です)";
inline constexpr const char* kHistoryNotADatabase = "履歴のファイルがデータベースではないか、壊れています";
inline constexpr const char* kHistoryDatabaseError = "履歴のデータベースのエラー (SQLite ";  // then its code
inline constexpr const char* kHistoryDatabaseErrorEnd = ")";
inline constexpr const char* kHistoryNewer = "新しい版の履歴です (版 ";
inline constexpr const char* kHistoryNotOurs = "このプログラムの履歴ではありません";
inline constexpr const char* kHistoryRunGone = "この実行は履歴にありません";
inline constexpr const char* kPreviousRun = "前回 (";
inline constexpr const char* kPreviousRunMiddle = "): ";
inline constexpr const char* kThisRun = " → 今回 ";
inline constexpr const char* kSameDrivesStart = "同じドライブでの過去 ";
inline constexpr const char* kSameDrivesMiddle = " 回: 中央値 ";
inline constexpr const char* kSameDrivesMinimum = " / 最小 ";
inline constexpr const char* kSameDrivesMaximum = " / 最大 ";

// The drive behind each end: its line's caption, and what its link says of the number. Each
// note is said of the end it is about: "転送元" or "転送先" goes before it.
inline constexpr const char* kSourceDriveCaption = "転送元:";
inline constexpr const char* kDestinationDriveCaption = "転送先:";
inline constexpr const char* kSourceEnd = "転送元";
inline constexpr const char* kDestinationEnd = "転送先";
inline constexpr const char* kMemoryDrive = "メモリ";
// A loop-mounted image: "vda (virtio) 上のイメージ fs.img"; "イメージ fs.img (loop3)" where the
// drive under it is not found.
inline constexpr const char* kImageOnDrive = " 上のイメージ ";
inline constexpr const char* kImageAlone = "イメージ ";
inline constexpr const char* kUsb2LinkStart = "注意: ";
inline constexpr const char* kUsb2LinkEnd = "は USB 3 の機器ですが、USB 2.0 (480 Mbps) で接続されています";
inline constexpr const char* kLinkLimitsStart = "注意: 転送速度は";
inline constexpr const char* kLinkLimitsMiddle = "の接続 (";
inline constexpr const char* kLinkLimitsEnd = ") の上限に近づいています";
inline constexpr const char* kNarrowedLinkStart = "注意: ";
inline constexpr const char* kNarrowedLinkMiddle = "の接続 (";
inline constexpr const char* kNarrowedLinkEnd = ") は機器が対応する速さより遅くなっています";

// A copy acted on after its run (read back, or each side measured alone beside it): why it cannot be.
inline constexpr const char* kKeptCopyUnknown = "この実行のコピーは記録されていません";
inline constexpr const char* kKeptCopySourceGone = "転送元ファイルが存在しません";
inline constexpr const char* kKeptCopyGone = "コピーが見つかりません";
inline constexpr const char* kKeptCopyReplaced = "転送先のファイルはこのコピーではありません (置き換えられています)";

// Each side of the copy alone, and which of them limits it.
inline constexpr const char* kReadingAlone = "読み込みのみ ";  // then the rate
inline constexpr const char* kWritingAlone = "書き込みのみ ";  // then the rate
// Each side measured alone after the copy, from the window's details: said after its rate.
inline constexpr const char* kSidesAfterCopy = "(コピーの後に測定)";
inline constexpr const char* kLimitedBySource = "律速: 転送元の読み込み";
inline constexpr const char* kLimitedByDestination = "律速: 転送先の書き込み";
inline constexpr const char* kLimitedByContention = "律速: 読み書きの競合";

// The step of a failed copy, before what the system said about it.
inline constexpr const char* kStepOpenSource = "転送元を開く";
inline constexpr const char* kStepSourceNotRegular = "転送元が通常のファイルではない";
inline constexpr const char* kStepAllocate = "コピー用のメモリを確保する";
inline constexpr const char* kStepCreateDestination = "転送先を作成する";
inline constexpr const char* kStepTransfer = "データを転送する";
inline constexpr const char* kStepSourceShrank = "コピー中に転送元が短くなった";
inline constexpr const char* kStepFlush = "転送先をドライブに書き出す";
inline constexpr const char* kStepName = "コピーに転送先の名前を付ける";
inline constexpr const char* kStepCloseDestination = "転送先を閉じる";
inline constexpr const char* kStepIntoSource = "転送先が転送元フォルダの中にあるため、コピーできません";
inline constexpr const char* kStepFreeSpace = "転送先の空き容量が足りない";
// A copy the destination cannot hold, refused before anything is written: what it needs, what is free.
inline constexpr const char* kFreeSpaceShort = "ERROR: 転送先の空き容量が足りません (必要 {}、空き {})";
inline constexpr const char* kFreeEntriesShort =
    "ERROR: 転送先のファイルシステムに作れるファイルの数が足りません (必要 {} 個、空き {} 個)";
inline constexpr const char* kStepReadFolder = "転送元のフォルダを読む";
inline constexpr const char* kStepReplace = "既存のフォルダを新しいコピーと置き換える";
// A link on the way that is not followed, before its path: another user put it there, or could
// put another in its place.
inline constexpr const char* kStepSourceLink = "転送元のパスに他のユーザーが置けたリンクがある";
inline constexpr const char* kStepDestinationLink = "転送先のパスに他のユーザーが置けたリンクがある";

// A file written beside the copy (the course, its chart, a saved picture): why its name cannot
// take it, or the step that failed, before what the system said about it.
inline constexpr const char* kOutputNoName = "出力ファイルの名前がありません";
inline constexpr const char* kOutputNotAFile =
    "出力ファイルの名前に通常のファイル以外のもの (フォルダ、デバイス、FIFO、ソケット) があります";
inline constexpr const char* kOutputPartOfTheRun = "出力ファイルが転送元または転送先と同じファイルです";
inline constexpr const char* kOutputIsTheHistory =
    "出力ファイルが実行の履歴のファイル (またはその -wal、-shm、-journal) です";
inline constexpr const char* kOutputOthersLink = "出力ファイルのパスに他のユーザーが置けたリンクがある";
inline constexpr const char* kStepCreateOutput = "出力ファイルを作成する";
inline constexpr const char* kStepWriteOutput = "出力ファイルに書き込む";
inline constexpr const char* kStepFlushOutput = "出力ファイルをドライブに書き出す";
inline constexpr const char* kStepNameOutput = "出力ファイルに名前を付ける";

// A stop that the copy did not answer in time: it waits on a file system that stopped
// answering (a frozen FUSE or sshfs server, a hard NFS mount), where no signal reaches it, and
// was left there. Then where it waits (a process's number follows), how that ends, and each
// hidden name that may remain until then (its path follows).
inline constexpr const char* kCopyLeftWaiting =
    "ファイルシステムが応答しないため、終わりを待たずに中止しました。コピー (またはその前のフォルダの確認) は応答を"
    "待ったまま残っています";
inline constexpr const char* kLeftWaitingProcess = "応答を待っているプロセス: PID ";
inline constexpr const char* kLeftWaitingEnds =
    "サーバーが応答すれば、隠しファイルを消して終わります。root が接続を切っても終わります "
    "(/sys/fs/fuse/connections/N/abort への書き込み、または umount -f)";
inline constexpr const char* kHiddenMayRemain = "それまで残る隠しファイル: ";

// The chart of a copy's course: its axes and what its two lines are.
inline constexpr const char* kChartTimeTitle = "経過時間 (秒)";
inline constexpr const char* kChartRateTitle = "転送速度 (";  // then the axis's unit
inline constexpr const char* kChartRateTitleEnd = ")";
inline constexpr const char* kChartRateLine = "転送速度 (0.5 秒平均)";
inline constexpr const char* kChartShortRateLine = "転送速度 (所要時間の 1/20 の平均)";  // a copy of under a second
inline constexpr const char* kChartPhaseLine = "区間の平均";

// Why the system refused, said in the program's own words wherever a reason is shown: one line
// for each error the program meets, keyed by its errno; any other is kErrnoOther and its number.
struct ErrnoReason {
    int error;
    const char* text;
};
inline constexpr ErrnoReason kErrnoReasons[] = {
    {ENOSPC, "ドライブの空き容量が足りません"},
    {EDQUOT, "ディスク使用量の上限 (クォータ) に達しました"},
    {EROFS, "読み込み専用のファイルシステムです"},
    {EACCES, "アクセス権がありません"},
    {EPERM, "この操作は許可されていません"},
    {ENOENT, "ファイルまたはフォルダがありません"},
    {ENOTDIR, "フォルダではありません"},
    {EISDIR, "フォルダです"},
    {EEXIST, "同じ名前のものが既にあります"},
    {ELOOP, "シンボリックリンクが多すぎるか、たどらないリンクです"},
    {EBUSY, "使用中です"},
    {EIO, "ドライブの読み書きでエラーが起きました (入出力エラー)"},
    {ESTALE, "ネットワーク上のファイルが見えなくなりました (サーバー側で消されたか置き換えられました)"},
    {ENOTCONN, "接続が切れています (ネットワークやユーザー空間のファイルシステムのサーバー)"},
    {ETIMEDOUT, "応答がなく、時間切れになりました"},
    {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "システム全体で開いているファイルが多すぎます"},
    {ENAMETOOLONG, "名前が長すぎます"},
    {EXDEV, "別のファイルシステムをまたいではできません"},
    {ENOTEMPTY, "フォルダが空ではありません"},
    {ENOMEM, "メモリが足りません"},
    {EFBIG, "ファイルが大きすぎます"},
    {EINVAL, "このファイルシステムやファイルではできない操作です (引数が無効です)"},
    {EOPNOTSUPP, "この操作には対応していません"},
    {EPIPE, "書き込み先が閉じられました"},
    {EBADF, "開いていないファイルです (閉じられた出力など)"},
    {ENXIO, "デバイスがありません"},
    {ENODEV, "デバイスがありません"},
    {EAGAIN, "一時的に使えません"},
    {EINTR, "シグナルで中断されました"},
    {ETXTBSY, "実行中のプログラムのファイルです"},
};
inline constexpr const char* kErrnoOther = "システムエラー ";  // then the errno
// A failure that says nothing of itself.
inline constexpr const char* kUnknownFailure = "原因不明のエラーが起きました";

}  // namespace measure::messages
