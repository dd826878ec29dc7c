#pragma once
// A run's record as lines of text, the same on the terminal and on the window's clipboard: each
// group as the command line prints it, and the whole of one run in the command line's order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/run/run_record.h"

namespace measure {

// "ファイルサイズ 19.07 Mバイト": the size looked up, before the copy.
std::string sizeLine(std::uint64_t sourceBytes, const std::optional<TreeCounts>& tree = std::nullopt);
// The results' texts under the window's captions: the size where the copy moved another, the
// time, the rate, and of a folder its files per second and how its files went; of a copy that failed or was stopped
// part way, each saying so with what it reached (measure/report/record_texts.h: lineTexts).
std::vector<std::string> resultLines(const RunRecord& record);
// Of a folder: what the copy made (else what the walk counted), "フォルダの内容: ファイル 1,234、
// フォルダ 56、リンク 7、スキップ 2".
std::optional<std::string> treeContentsLine(const RunRecord& record);
// Of a folder's copy: "ファイル処理 毎秒 1,234 ファイル、1 ファイルあたり 0.8 ミリ秒", the files per
// second to two significant digits at least ("毎秒 0.25 ファイル"); without the time per file where
// the copy was too short to tell it (RunFigures::perFileSeconds).
std::optional<std::string> filesLine(const RunRecord& record);
// Of a folder's copy, how its files went: "8 ファイルを同時にコピーしました", "1 ファイルずつコピーしました",
// or that a spinning disk made them go one at a time.
std::optional<std::string> inFlightLine(const RunRecord& record);
// Each side alone (or why it could not be measured; measured after the copy, said so), then the
// verdict; none for a stopped run.
std::vector<std::string> sideLines(const RunRecord& record);
// The course in words after a copy long enough to have one, then its stalls (a short copy's too).
std::vector<std::string> courseLines(const RunRecord& record);
// "転送元: …", "転送先: …": the drive behind each end where the run looked and found one.
std::vector<std::string> driveLines(const RunRecord& record);
// Under a saved chart, what tells it from another: its paths, its size, rate and time (`when`, as
// the history shows it), and its drives.
std::vector<std::string> chartCaptionLines(const RunRecord& record, const std::string& source,
                                           const std::string& destination, const std::string& when);
// What may flatter the number.
std::vector<std::string> noteLines(const RunRecord& record);
// The copy read back: whether it matched, or that a stop ended the check; none where it could
// not be read (an error of its own) or was not read back.
std::vector<std::string> verifiedLines(const ReadBack& back);

// That the copy was made and measured but not kept (--discard); none for a copy kept.
std::vector<std::string> discardedLines(const RunRecord& record);

// Everything the command line prints of one run, in its order, the course's blocks aside: the
// size, the results, then for a copy its sides, course, drives, notes, `comparison` and read-back;
// and whether it was discarded; for a run that did not copy, its sides and drives.
std::vector<std::string> runLines(const RunRecord& record, const std::vector<std::string>& comparison = {});

}  // namespace measure
