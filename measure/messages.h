/*
 * Holds fixed Japanese texts as inline constants, so that the sources including them share one
 * definition of each. The "ERROR:" and "Warning:" openings are part of the texts.
 */
#pragma once
// Every text the measurement logic shows, exactly as the user sees it.

namespace measure::messages {

inline constexpr const char* kFileNotFound = "ERROR: 指定されたファイルが見つかりません。";
inline constexpr const char* kSizeFailed = "ERROR: ファイルサイズの取得に失敗しました。";
inline constexpr const char* kSourceMissing = "ERROR: 転送元ファイルが存在しません。";
inline constexpr const char* kSameFile = "ERROR: 転送元と転送先のファイルが同一です。";
// The two adjacent literals form one message, with the CR LF as its line break.
inline constexpr const char* kOverwriteQuestion =
    "Warning: 転送先ファイルは既に存在します。上書きしますか？\r\n"
    "(OKを押すと転送先ファイルはこの時点で削除されます。)";
inline constexpr const char* kDeleteFailed = "ERROR: 転送先ファイルの削除に失敗しました。";
inline constexpr const char* kZeroTime =
    "ERROR: 処理時間が0秒でした。もう少しサイズの大きなファイルを選択してください。";
inline constexpr const char* kCopyFailed = "ERROR: ファイルのコピーに失敗しました。";

inline constexpr const char* kInfiniteRate = "∞ bps";

}  // namespace measure::messages
