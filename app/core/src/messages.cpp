#include "core/messages.h"

#include <new>

#include "core/main_commands.h"
#include "core/save_failure_text.h"
#include "core/shift_jis.h"
#include "zark/errors.h"

namespace vemu::app {
namespace {

std::string withLine(std::int32_t lineNumber, const std::string& text) {
  if (lineNumber <= 0) return text;
  return "line " + std::to_string(lineNumber) + ": " + text;
}

std::string inOutTextEn(int code, int errnoValue) {
  switch (code) {
    case kIoFileNotFound:
      return "file not found";
    case kIoInvalidFileName:
      return "invalid file name";
    case kIoTooManyOpenFiles:
      return "too many open files";
    case kIoAccessDenied:
      return "access denied";
    case kIoReadBeyondEnd:
      return "read past the end of the file";
    case kIoDiskFull:
      return "disk full";
    case kIoInvalidNumericInput:
      return "input is not a number";
    case kIoSystemError:
      if (errnoValue != 0) return "I/O error: " + systemErrorText(errnoValue);
      [[fallthrough]];
    default:
      return "I/O error " + std::to_string(code);
  }
}

std::string failureTextEn(const OpenFailure& failure) {
  const std::string line = std::to_string(failure.lineNumber);
  switch (failure.kind) {
    case OpenFailureKind::kNone:
      return {};
    case OpenFailureKind::kNoObject:
      return "the file holds no object";
    case OpenFailureKind::kUnknownFormat:
      return "unknown shape file format at line " + line;
    case OpenFailureKind::kGrammar:
      return "the shape data is malformed at line " + line;
    case OpenFailureKind::kOutOfMemory:
      return "out of memory at line " + line;
    case OpenFailureKind::kNotANumber:
      return withLine(failure.lineNumber,
                      "'" + shiftJisToUtf8(failure.token) + "' is not a number");
    case OpenFailureKind::kOverflow:
      return withLine(failure.lineNumber, "floating-point overflow");
    case OpenFailureKind::kInOut:
      return inOutTextEn(failure.ioCode, failure.errnoValue);
    case OpenFailureKind::kOther:
      return failure.text;
  }
  return failure.text;
}

// A phrase made into a sentence for a message box: "file not found" reads
// "File not found." there.
std::string sentence(std::string text) {
  if (text.empty()) return text;
  if (text.front() >= 'a' && text.front() <= 'z')
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  if (text.back() != '.') text += '.';
  return text;
}

// The cause of a failed save, in Japanese for vemu-cli, which names the
// output in front of the message rather than inside it.
std::string saveCauseJaForCli(const SaveFailure& why) {
  switch (why.cause) {
    case SaveFailureCause::kFolderMissing:
      return "保存先のフォルダ「" + why.folder + "」がありません。";
    case SaveFailureCause::kFolderNotWritable:
      return "フォルダ「" + why.folder + "」に書き込む権限がありません。";
    case SaveFailureCause::kReadOnlyFileSystem:
      return "フォルダ「" + why.folder + "」は読み取り専用のディスクにあります。";
    case SaveFailureCause::kIsFolder:
      return "出力先はフォルダです。";
    case SaveFailureCause::kTargetNotWritable:
      return "出力先のファイルは読み取り専用です。";
    case SaveFailureCause::kTargetNotRegular:
      return "出力先は通常のファイルではありません。";
    case SaveFailureCause::kDiskFull:
      return "ディスクがいっぱいです。";
    case SaveFailureCause::kOther:
      break;
  }
  return why.errnoValue != 0 ? "システムのエラー: " + systemErrorText(why.errnoValue) + "。"
                             : std::string("原因は分かりません。");
}

std::string saveCauseEnForWindow(const std::string& path, const SaveFailure& why) {
  switch (why.cause) {
    case SaveFailureCause::kFolderMissing:
      return "The folder \"" + why.folder + "\" does not exist.";
    case SaveFailureCause::kFolderNotWritable:
      return "No permission to write in the folder \"" + why.folder + "\".";
    case SaveFailureCause::kReadOnlyFileSystem:
      return "The folder \"" + why.folder + "\" is on a read-only disk.";
    case SaveFailureCause::kIsFolder:
      return "\"" + path + "\" is a folder.";
    case SaveFailureCause::kTargetNotWritable:
      return "\"" + path + "\" is read-only.";
    case SaveFailureCause::kTargetNotRegular:
      return "\"" + path + "\" is not a regular file.";
    case SaveFailureCause::kDiskFull:
      return "The disk is full.";
    case SaveFailureCause::kOther:
      break;
  }
  return why.errnoValue != 0 ? "System error: " + sentence(systemErrorText(why.errnoValue))
                             : std::string("The cause is unknown.");
}

}  // namespace

std::string openFailureText(const OpenResult& result, Language language) {
  if (result.status == OpenStatus::kOpened) return {};
  if (language == Language::kJapanese) {
    return result.status == OpenStatus::kNoObject ? noObjectMessage() : result.reason;
  }
  if (result.status == OpenStatus::kNoObject) {
    OpenFailure noObject;
    noObject.kind = OpenFailureKind::kNoObject;
    return failureTextEn(noObject);
  }
  return failureTextEn(result.failure);
}

std::string loadFailedMessage(const std::string& path, const OpenResult& result,
                              Language language) {
  if (language == Language::kJapanese) {
    return loadFailedMessage(path, openFailureText(result, language));
  }
  return "Could not open \"" + path + "\".\n" + sentence(openFailureText(result, language));
}

std::string saveFailedMessage(const std::string& path, const SaveFailure& why, Language language) {
  if (language == Language::kJapanese) return saveFailureTextJa(path, why);
  // The model's values are restored after a failed save, so nothing was
  // converted either.
  std::string text = "Could not write \"" + path + "\". Nothing was saved or converted.\n";
  text += saveCauseEnForWindow(path, why);
  if (why.targetExisted) text += "\nThe existing file is unchanged.";
  return text;
}

std::string saveFailureTextForCli(const SaveFailure& why, Language language) {
  if (language == Language::kEnglish) return saveFailureTextEn(why);
  std::string text = "書き込めませんでした。" + saveCauseJaForCli(why);
  if (why.targetExisted) text += "既存のファイルはそのまま残っています。";
  return text;
}

std::string zarkErrorText(const ZarkError& error, Language language) {
  if (language == Language::kJapanese) return loadErrorText(error);
  return failureTextEn(openFailureOf(error));
}

std::string errorText(const std::exception& error, Language language) {
  if (language == Language::kJapanese) return error.what();
  if (const auto* zark = dynamic_cast<const ZarkError*>(&error))
    return zarkErrorText(*zark, language);
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "out of memory";
  return error.what();
}

}  // namespace vemu::app
