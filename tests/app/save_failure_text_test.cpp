#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/language.h"
#include "core/messages.h"

namespace vemu::app {
namespace {

using C = SaveFailureCause;

// Each cause with its window line and its vemu-cli text, for a save that
// had no file to replace; the folder and path name the place to act on.
TEST(SaveFailureText, EachCauseSaysWhy) {
  struct Case {
    const char* name;
    SaveFailure why;
    const char* causeJa;  // the window's second line
    const char* textEn;
  };
  // clang-format off
  const Case cases[] = {
    // name               cause, errno, folder                  window's cause line / vemu-cli text
    {"folder missing",    {C::kFolderMissing, ENOENT, "/data/新規"},
                          "保存先のフォルダ「/data/新規」がありません。",
                          "cannot write the file: the folder '/data/新規' does not exist"},
    {"folder locked",     {C::kFolderNotWritable, EACCES, "/srv/shared"},
                          "フォルダ「/srv/shared」に書き込む権限がありません。",
                          "cannot write the file: no permission to write in the folder '/srv/shared'"},
    {"read-only disk",    {C::kReadOnlyFileSystem, EROFS, "/media/cd"},
                          "フォルダ「/media/cd」は読み取り専用のディスクにあります。",
                          "cannot write the file: the folder '/media/cd' is on a read-only disk"},
    {"folder at path",    {C::kIsFolder, EISDIR, "/data"},
                          "「/data/球.suf」はフォルダです。",
                          "cannot write the file: it is a folder"},
    {"read-only file",    {C::kTargetNotWritable, EACCES, "/data"},
                          "「/data/球.suf」は読み取り専用です。",
                          "cannot write the file: the file is read-only"},
    {"not a file",        {C::kTargetNotRegular, 0, "/data"},
                          "「/data/球.suf」は通常のファイルではありません。",
                          "cannot write the file: it is not a regular file"},
    {"disk full",         {C::kDiskFull, ENOSPC, "/data"},
                          "ディスクがいっぱいです。",
                          "cannot write the file: the disk is full"},
    // Anything else shows the system's own description.
    {"device error",      {C::kOther, EIO, "/data"},
                          "システムのエラー: Input/output error",
                          "cannot write the file: Input/output error"},
    {"no errno",          {C::kOther, 0, "/data"},
                          "原因は分かりません。",
                          "cannot write the file: unknown cause"},
  };
  // clang-format on
  const std::string path = "/data/球.suf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first line stays the window's message for any failed save.
    EXPECT_EQ(saveFailedMessage(path, c.why, Language::kJapanese),
              std::string("「/data/球.suf」に書き込めませんでした。") +
                  "ファイルは保存されておらず、変換も行われていません。\n" + c.causeJa);
    EXPECT_EQ(saveFailureTextForCli(c.why, Language::kEnglish), c.textEn);
  }
}

// A save that had a file to replace says that the file is still there (the
// table above has none, and no such line).
TEST(SaveFailureText, ExistingFileIsMentionedOnlyWhenThereWasOne) {
  SaveFailure why{C::kFolderNotWritable, EACCES, "/srv/shared", true};
  EXPECT_EQ(
      saveFailedMessage("/srv/shared/a.suf", why, Language::kJapanese),
      "「/srv/shared/a.suf」に書き込めませんでした。ファイルは保存されておらず、変換も行われて"
      "いません。\nフォルダ「/srv/shared」に書き込む権限がありません。\n既存のファイルはその"
      "まま残っています。");
  EXPECT_EQ(saveFailureTextForCli(why, Language::kEnglish),
            "cannot write the file: no permission to write in the folder '/srv/shared'; the "
            "existing file was left as it was");
}

}  // namespace
}  // namespace vemu::app
