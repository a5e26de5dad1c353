/*
 * Turns a SaveFailure into a message for the user, in Japanese or in English. Both functions build
 * it in the same order: a fixed opening, the reason chosen by the cause, then a note when the
 * target already existed. Neither switch has a default, so a new cause needs a case in both;
 * without one the message would give no reason.
 */
#include "core/save_failure_text.h"

#include "zark/errors.h"

namespace vemu::app {

std::string saveFailureTextJa(const std::string& path, const SaveFailure& why) {
  // The model's values are restored after a failed save, so nothing was
  // converted either.
  std::string text = "「" + path + "」に書き込めませんでした。";
  text += "ファイルは保存されておらず、変換も行われていません。\n";
  switch (why.cause) {
    case SaveFailureCause::kFolderMissing:
      text += "保存先のフォルダ「" + why.folder + "」がありません。";
      break;
    case SaveFailureCause::kFolderNotWritable:
      text += "フォルダ「" + why.folder + "」に書き込む権限がありません。";
      break;
    case SaveFailureCause::kReadOnlyFileSystem:
      text += "フォルダ「" + why.folder + "」は読み取り専用のディスクにあります。";
      break;
    case SaveFailureCause::kIsFolder:
      text += "「" + path + "」はフォルダです。";
      break;
    case SaveFailureCause::kTargetNotWritable:
      text += "「" + path + "」は読み取り専用です。";
      break;
    case SaveFailureCause::kTargetNotRegular:
      text += "「" + path + "」は通常のファイルではありません。";
      break;
    case SaveFailureCause::kDiskFull:
      text += "ディスクがいっぱいです。";
      break;
    case SaveFailureCause::kOther:
      // An errnoValue of 0 means there is no system error to describe, so the text says that the
      // cause is unknown.
      text += why.errnoValue != 0 ? "システムのエラー: " + systemErrorText(why.errnoValue)
                                  : std::string("原因は分かりません。");
      break;
  }
  if (why.targetExisted) text += "\n既存のファイルはそのまま残っています。";
  return text;
}

// Gives a single line that neither names the path nor ends in a period. A full disk under an
// existing file gives "cannot write the file: the disk is full; the existing file was left as it
// was".
std::string saveFailureTextEn(const SaveFailure& why) {
  std::string text = "cannot write the file: ";
  switch (why.cause) {
    case SaveFailureCause::kFolderMissing:
      text += "the folder '" + why.folder + "' does not exist";
      break;
    case SaveFailureCause::kFolderNotWritable:
      text += "no permission to write in the folder '" + why.folder + "'";
      break;
    case SaveFailureCause::kReadOnlyFileSystem:
      text += "the folder '" + why.folder + "' is on a read-only disk";
      break;
    case SaveFailureCause::kIsFolder:
      text += "it is a folder";
      break;
    case SaveFailureCause::kTargetNotWritable:
      text += "the file is read-only";
      break;
    case SaveFailureCause::kTargetNotRegular:
      text += "it is not a regular file";
      break;
    case SaveFailureCause::kDiskFull:
      text += "the disk is full";
      break;
    case SaveFailureCause::kOther:
      text += why.errnoValue != 0 ? systemErrorText(why.errnoValue) : std::string("unknown cause");
      break;
  }
  if (why.targetExisted) text += "; the existing file was left as it was";
  return text;
}

}  // namespace vemu::app
