#pragma once
// Every text of the window "速度の推移" of its own, exactly as the user sees it; the summary and
// the chart's texts are the measurement core's.

namespace coursetexts {

inline constexpr const char* kTitle = "速度の推移";
inline constexpr const char* kSavePicture = "画像を保存";
inline constexpr const char* kSaveCsv = "CSVを保存";
inline constexpr const char* kSaveFailed = "ERROR: ファイルの保存に失敗しました。";
// The files' names: this, the time the run started as YYYYMMDD-HHMMSS, the extension.
inline constexpr const char* kFileNamePrefix = "transfer-speed-";

}  // namespace coursetexts
