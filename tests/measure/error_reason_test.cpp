// The reasons the program gives for a system error: its own words for each errno it meets, the
// number for any other, whatever the system's language; and each errno's name for the JSON.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "measure/text/error_reason.h"

using measure::errnoName;
using measure::errorReason;

TEST(ErrorReason, EachErrorTheProgramMeetsHasItsOwnJapaneseWords) {
    struct Case {
        int error;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {ENOSPC, "ENOSPC", "ドライブの空き容量が足りません"},
        {EDQUOT, "EDQUOT", "ディスク使用量の上限 (クォータ) に達しました"},
        {EROFS, "EROFS", "読み込み専用のファイルシステムです"},
        {EACCES, "EACCES", "アクセス権がありません"},
        {EPERM, "EPERM", "この操作は許可されていません"},
        {ENOENT, "ENOENT", "ファイルまたはフォルダがありません"},
        {ENOTDIR, "ENOTDIR", "フォルダではありません"},
        {EISDIR, "EISDIR", "フォルダです"},
        {EEXIST, "EEXIST", "同じ名前のものが既にあります"},
        {ELOOP, "ELOOP", "シンボリックリンクが多すぎるか、たどらないリンクです"},
        {EBUSY, "EBUSY", "使用中です"},
        {EIO, "EIO", "ドライブの読み書きでエラーが起きました (入出力エラー)"},
        {ESTALE, "ESTALE", "ネットワーク上のファイルが見えなくなりました (サーバー側で消されたか置き換えられました)"},
        {ENOTCONN, "ENOTCONN", "接続が切れています (ネットワークやユーザー空間のファイルシステムのサーバー)"},
        {ETIMEDOUT, "ETIMEDOUT", "応答がなく、時間切れになりました"},
        {EMFILE, "EMFILE", "開いているファイルが多すぎます"},
        {ENAMETOOLONG, "ENAMETOOLONG", "名前が長すぎます"},
        {EXDEV, "EXDEV", "別のファイルシステムをまたいではできません"},
        {EFBIG, "EFBIG", "ファイルが大きすぎます"},
        {EBADF, "EBADF", "開いていないファイルです (閉じられた出力など)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorReason(c.error), c.reason);
        EXPECT_EQ(errnoName(c.error), c.name);
    }
    // A number the program has no words for is said as one, and names no error.
    EXPECT_EQ(errorReason(4000), "システムエラー 4000");
    EXPECT_EQ(errnoName(4000), std::nullopt);
    EXPECT_EQ(errorReason(EHWPOISON), "システムエラー " + std::to_string(EHWPOISON));
}

// A failure nothing expected, as the command line and the window show it: a system error by its
// errno, whatever text it was thrown with; the program's own failures in their own words.
TEST(ErrorReason, AThrownSystemErrorIsSaidByItsErrno) {
    EXPECT_EQ(errorReason(std::system_error(EMFILE, std::generic_category(), "eventfd")),
              "開いているファイルが多すぎます");
    EXPECT_EQ(errorReason(std::system_error(EAGAIN, std::system_category())), "一時的に使えません");
    EXPECT_EQ(errorReason(std::bad_alloc()), "メモリが足りません");
    EXPECT_EQ(errorReason(std::runtime_error("このプログラムの履歴ではありません")),
              "このプログラムの履歴ではありません");
}
