#pragma once
// Every text of the command line's own, as the user sees it. The measurement's texts (results
// and error boxes) stay with the core in measure/messages.h.

namespace cli::texts {

// The captions of the window's results frame.
inline constexpr const char* kSizeCaption = "ファイルサイズ";
inline constexpr const char* kTimeCaption = "処理時間";
inline constexpr const char* kRateCaption = "転送速度";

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

// The progress line: the time still needed at the rate so far.
inline constexpr const char* kTimeLeft = "残り";

// --help.
inline constexpr const char* kDescription =
    "1 つのファイルをコピーして、その転送速度を計測します。\n"
    "結果はウィンドウと同じ項目と表記で 1 行ずつ表示します。";
inline constexpr const char* kSourceHelp = "転送元ファイル";
inline constexpr const char* kDestinationHelp = "転送先ファイル (コピーの名前。フォルダではありません)";
inline constexpr const char* kYesHelp = "転送先ファイルが既に存在するとき、確認せずに上書きする";
inline constexpr const char* kQuietHelp = "進行状況を表示しない";
inline constexpr const char* kRepeatHelp = "N 回 (1 以上) 計測して、各回の結果と中央値・最小・最大を表示する";
inline constexpr const char* kJsonHelp = "結果を 1 つの JSON オブジェクトとして標準出力に出す";
inline constexpr const char* kHelpHelp = "この説明を表示して終了する";
inline constexpr const char* kVersionHelp = "バージョンを表示して終了する";
inline constexpr const char* kOptionsGroup = "オプション";
inline constexpr const char* kExitStatusHelp =
    "終了ステータス:\n"
    "  0    コピーと計測が完了した\n"
    "  1    エラー (転送元がない、同一ファイル、上書きしなかった、削除やコピーの失敗、処理時間 0 秒)\n"
    "  2    引数の誤り\n"
    "  128+N  シグナル N で中止した (Ctrl-C は 130)。転送先には何も残らない\n"
    "\n"
    "「--」以降はオプションとして扱いません (例: transfer-speed -- -x copy)。\n"
    "詳しくは man transfer-speed を参照してください。";

// A command line the options cannot make sense of.
inline constexpr const char* kUsageError = "transfer-speed: 引数が正しくありません: ";
inline constexpr const char* kSeeHelp = "使い方は transfer-speed --help で表示されます。";

// A failure that nothing below expected, shown in the style of the error texts.
inline constexpr const char* kUnexpectedError = "ERROR: ";

}  // namespace cli::texts
