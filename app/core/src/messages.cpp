/*
 * Turns failures and results of opening, saving, keeping and drawing into text for a message box,
 * a command line or a status line. The functions keep no state: each picks a TextId from a kind,
 * cause or status, fills in its arguments and returns a new string. English wording for a
 * ZarkError is rebuilt from an OpenFailure's fields, while Japanese wording starts from the text
 * the error or result already carries. The message functions for the window add a first line or
 * frame around a cause worked out by a helper.
 */
#include "core/messages.h"

#include <cstdint>
#include <new>
#include <string_view>

#include "core/picture_module.h"
#include "core/shift_jis.h"
#include "core/texts.h"
#include "zark/number_text.h"

namespace vemu::app {
namespace {

constexpr Language kEn = Language::kEnglish;

std::string atLine(std::int32_t lineNumber, const std::string& said, Language language) {
  if (lineNumber <= 0) return said;
  return text(TextId::kAtLine, language, {std::to_string(lineNumber), said});
}

// Picks the phrase from the code alone; errnoValue matters only for kIoSystemError.
std::string inOutTextEn(int code, int errnoValue) {
  switch (code) {
    case kIoFileNotFound:
      return text(TextId::kFileNotFound, kEn);
    case kIoInvalidFileName:
      return text(TextId::kInvalidFileName, kEn);
    case kIoTooManyOpenFiles:
      return text(TextId::kTooManyOpenFiles, kEn);
    case kIoAccessDenied:
      return text(TextId::kAccessDenied, kEn);
    case kIoReadBeyondEnd:
      return text(TextId::kReadPastEnd, kEn);
    case kIoDiskFull:
      return text(TextId::kDiskFullOnRead, kEn);
    case kIoInvalidNumericInput:
      return text(TextId::kInputNotANumber, kEn);
    case kIoSystemError:
      // An errno of 0 gives no reason to quote, so the case falls through and the message shows
      // the bare code instead.
      if (errnoValue != 0) {
        return text(TextId::kInOutErrorWithReason, kEn, {systemErrorText(errnoValue)});
      }
      [[fallthrough]];
    default:
      return text(TextId::kInOutErrorCode, kEn, {std::to_string(code)});
  }
}

// Builds the English phrase from the kind and its fields. The stored text is used only for kOther,
// whose wording therefore stays in whatever language the error was written. The result is a phrase
// without sentence form, which loadFailedMessage adds where it is needed.
std::string failureTextEn(const OpenFailure& failure) {
  const std::string line = std::to_string(failure.lineNumber);
  switch (failure.kind) {
    case OpenFailureKind::kNone:
      return {};
    case OpenFailureKind::kNoObject:
      return text(TextId::kNoObject, kEn);
    case OpenFailureKind::kUnknownFormat:
      return text(TextId::kUnknownFormatAtLine, kEn, {line});
    case OpenFailureKind::kGrammar:
      return text(TextId::kMalformedAtLine, kEn, {line});
    case OpenFailureKind::kOutOfMemory:
      return text(TextId::kOutOfMemoryAtLine, kEn, {line});
    case OpenFailureKind::kNotANumber:
      // The phrase is built first and then wrapped, so that atLine can leave the line out when
      // none is known. The same goes for kOverflow, while the three kinds above put the number
      // straight into their text.
      return atLine(failure.lineNumber,
                    text(TextId::kNotANumber, kEn, {shiftJisToUtf8(failure.token)}), kEn);
    case OpenFailureKind::kOverflow:
      return atLine(failure.lineNumber, text(TextId::kOverflow, kEn), kEn);
    case OpenFailureKind::kInOut:
      return inOutTextEn(failure.ioCode, failure.errnoValue);
    case OpenFailureKind::kOther:
      return failure.text;
  }
  // Reached only by a value outside the listed kinds; it keeps a return on every path.
  return failure.text;
}

// A phrase made into a sentence for an English message box: "file not
// found" reads "File not found." there.
std::string sentence(std::string phrase) {
  // front() and back() are undefined on an empty string, so this test has to come first.
  if (phrase.empty()) return phrase;
  // Only the ASCII letters a to z are raised. A digit, a quotation mark or the first byte of a
  // UTF-8 character stays as it is.
  if (phrase.front() >= 'a' && phrase.front() <= 'z')
    phrase.front() = static_cast<char>(phrase.front() - 'a' + 'A');
  // A phrase that already ends in a full stop does not get a second one.
  if (phrase.back() != '.') phrase += '.';
  return phrase;
}

// The window names the file in a sentence of its message; vemu-cli names it
// in front of a one-line message, and says the rest as a phrase.
enum class Audience { kWindow, kCli };

// Gives the cause without the heading its callers add. The path is inserted as it comes, so a
// caller that wants control characters shown as escapes must pass it through nameForMessage first,
// as saveFailedMessage does.
std::string saveCauseText(const SaveFailure& why, const std::string& path, Audience audience,
                          Language language) {
  const bool window = audience == Audience::kWindow;
  // Each cause has a window wording and a command-line wording; this picks one and always passes
  // one argument, an empty one for causes that name nothing.
  const auto say = [&](TextId windowText, TextId cliText, std::string_view argument = {}) {
    return text(window ? windowText : cliText, language, {argument});
  };
  const std::string folder = nameForMessage(why.folder);
  switch (why.cause) {
    case SaveFailureCause::kFolderMissing:
      return say(TextId::kSaveFolderMissing, TextId::kCliSaveFolderMissing, folder);
    case SaveFailureCause::kFolderNotWritable:
      return say(TextId::kSaveFolderNotWritable, TextId::kCliSaveFolderNotWritable, folder);
    case SaveFailureCause::kReadOnlyFileSystem:
      return say(TextId::kSaveFolderReadOnlyDisk, TextId::kCliSaveFolderReadOnlyDisk, folder);
    case SaveFailureCause::kIsFolder:
      return say(TextId::kSaveTargetIsFolder, TextId::kCliSaveTargetIsFolder, path);
    case SaveFailureCause::kTargetNotWritable:
      return say(TextId::kSaveTargetReadOnly, TextId::kCliSaveTargetReadOnly, path);
    case SaveFailureCause::kTargetNotRegular:
      return say(TextId::kSaveTargetNotRegular, TextId::kCliSaveTargetNotRegular, path);
    case SaveFailureCause::kDiskFull:
      return say(TextId::kSaveDiskFull, TextId::kCliSaveDiskFull);
    case SaveFailureCause::kTargetIsLink:
      return say(TextId::kSaveTargetIsLink, TextId::kCliSaveTargetIsLink, path);
    case SaveFailureCause::kFolderIsLink:
      return say(TextId::kSaveFolderIsLink, TextId::kCliSaveFolderIsLink, why.folder);
    case SaveFailureCause::kOther:
      break;
  }
  // Only causes without a wording of their own get here. With an errno of 0 there is no system
  // reason to quote, so the cause is reported as unknown.
  if (why.errnoValue == 0) return say(TextId::kSaveCauseUnknown, TextId::kCliSaveCauseUnknown);
  std::string reason = systemErrorText(why.errnoValue);
  // In the English window the reason stands as a sentence of its own; the command line keeps it as
  // a phrase, and Japanese text needs no capital or full stop.
  if (window && language == Language::kEnglish) reason = sentence(reason);
  return say(TextId::kSaveSystemError, TextId::kCliSaveSystemError, reason);
}

}  // namespace

// Replaces control bytes by visible escapes, so that a name holding a newline cannot split a
// message into extra lines. Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters whole.
// A backslash is not escaped, so the result is for display and cannot be turned back into the
// name: a real newline and a typed backslash and n look alike.
std::string nameForMessage(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    // Plain char may be signed: byte 0xE3 would then be negative, count as below 0x20 and be
    // escaped in the middle of a character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    switch (byte) {
      case 0x07:
        shown += "\\a";
        break;
      case 0x08:
        shown += "\\b";
        break;
      case 0x09:
        shown += "\\t";
        break;
      case 0x0A:
        shown += "\\n";
        break;
      case 0x0B:
        shown += "\\v";
        break;
      case 0x0C:
        shown += "\\f";
        break;
      case 0x0D:
        shown += "\\r";
        break;
      case 0x1B:
        shown += "\\e";
        break;
      // The remaining control bytes become two hexadecimal digits, high half first: 0x7F gives
      // \x7F, and 0x01 gives \x01 with its leading zero.
      default: {
        constexpr const char* kHex = "0123456789ABCDEF";
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0F];
      }
    }
  }
  return shown;
}

// Gives the Japanese text of a load error, with its line where one is known.
std::string loadErrorText(const ZarkError& error) {
  std::string said = error.what();
  // The word quoted is the file's bytes, Shift-JIS as a rule: shown decoded,
  // never as raw bytes inside a UTF-8 message.
  if (const auto* conversion = dynamic_cast<const ConversionError*>(&error)) {
    // A temporary error is built from the decoded word just to reuse the class's own wording. Its
    // text is copied into the string before the temporary dies at the end of the statement. The
    // line number below still comes from the original error.
    said = ConversionError(shiftJisToUtf8(conversion->token())).what();
  }
  return atLine(error.lineNumber(), said, Language::kJapanese);
}

// Status is tested before language, so a successful open gives an empty string and a missing
// object gets its fixed text in both languages. Otherwise Japanese returns the reason stored with
// the result, and English is rebuilt from the failure record.
std::string openFailureText(const OpenResult& result, Language language) {
  if (result.status == OpenStatus::kOpened) return {};
  if (result.status == OpenStatus::kNoObject) return text(TextId::kNoObject, language);
  if (language == Language::kJapanese) return result.reason;
  return failureTextEn(result.failure);
}

std::string loadFailedMessage(const std::string& path, const OpenResult& result,
                              Language language) {
  std::string reason = openFailureText(result, language);
  // An empty reason stays empty here, since sentence adds no full stop to it.
  if (language == Language::kEnglish) reason = sentence(reason);
  return text(TextId::kCouldNotOpen, language, {nameForMessage(path), reason});
}

// Puts the heading on the first line and the cause on the second. A third line, saying the old
// file is unchanged, is added only if the target existed before the save.
std::string saveFailedMessage(const std::string& path, const SaveFailure& why, Language language) {
  // The model's values are restored after a failed save, so nothing was
  // converted either.
  const std::string shown = nameForMessage(path);
  std::string message = text(TextId::kCouldNotWrite, language, {shown}) + '\n' +
                        saveCauseText(why, shown, Audience::kWindow, language);
  if (why.targetExisted) message += '\n' + text(TextId::kSaveTargetUnchanged, language);
  return message;
}

// Wraps the cause in one text and, if the target existed, wraps that whole message in another, so
// the result is nested instead of spread over lines as in the window. The path is passed empty
// because this wording leaves the file's name to the caller.
std::string saveFailureTextForCli(const SaveFailure& why, Language language) {
  std::string message =
      text(TextId::kCliCannotWrite, language, {saveCauseText(why, {}, Audience::kCli, language)});
  if (why.targetExisted) message = text(TextId::kCliSaveTargetUnchanged, language, {message});
  return message;
}

std::string keptStreamFailureText(int errnoValue, Language language) {
  return text(TextId::kKeptCopyNotMade, language, {systemErrorText(errnoValue)});
}

// Only an unreadable input quotes the system's reason. kNone does not give an empty string but the
// general text at the end, so a caller always has a cause to show.
std::string keptLayoutCauseText(const KeptLayoutResult& result, Language language) {
  switch (result.problem) {
    case KeptLayoutProblem::kInputUnreadable:
      return text(TextId::kKeptInputUnreadable, language, {systemErrorText(result.errnoValue)});
    case KeptLayoutProblem::kInputChanged:
      return text(TextId::kKeptInputChanged, language);
    case KeptLayoutProblem::kNone:
      break;
  }
  return text(TextId::kKeptLayoutNotKept, language);
}

// The destination chooses the frame around the cause. A file takes the last return, which reports
// nothing written, while standard output and other streams are reported as incomplete. The output
// name is used only for kStream.
std::string keptLayoutFailureText(const KeptLayoutResult& result, Language language,
                                  KeptOutput where, const std::string& output) {
  const std::string cause = keptLayoutCauseText(result, language);
  switch (where) {
    case KeptOutput::kFile:
      break;
    case KeptOutput::kStandardOutput:
      return text(TextId::kKeptStandardOutputIncomplete, language, {cause});
    case KeptOutput::kStream:
      return text(TextId::kKeptOutputIncomplete, language, {cause, output});
  }
  return text(TextId::kKeptNothingWritten, language, {cause});
}

// The first line names the output that could not be written, the second the input and the cause;
// both names are escaped for display.
std::string keptLayoutFailedMessage(const std::string& input, const std::string& output,
                                    const KeptLayoutResult& result, Language language) {
  return text(TextId::kCouldNotWrite, language, {nameForMessage(output)}) + '\n' +
         text(TextId::kWindowKeptLayoutCause, language,
              {nameForMessage(input), keptLayoutCauseText(result, language)});
}

std::string zarkErrorText(const ZarkError& error, Language language) {
  if (language == Language::kJapanese) return loadErrorText(error);
  return failureTextEn(openFailureOf(error));
}

// In English the ZarkError test comes first, as those errors carry fields to build a message from.
// Other exceptions fall back to their own what().
std::string errorText(const std::exception& error, Language language) {
  if (language == Language::kJapanese) return error.what();
  if (const auto* zark = dynamic_cast<const ZarkError*>(&error))
    return zarkErrorText(*zark, language);
  // The what() of bad_alloc differs between standard libraries, so it is replaced by a fixed text.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return text(TextId::kOutOfMemory, kEn);
  return error.what();
}

// kNone, and any value not listed, gives an empty string. Details are inserted as they come, in
// the problem's own wording.
std::string pictureProblemText(const pictures::PictureProblem& problem, Language language) {
  using Kind = pictures::PictureProblem::Kind;
  switch (problem.kind) {
    case Kind::kNone:
      break;
    case Kind::kNoSuchFile:
      return text(TextId::kPictureNoSuchFile, language);
    case Kind::kNotAFile:
      return text(TextId::kPictureNotAFile, language);
    case Kind::kEmptyFile:
      return text(TextId::kPictureEmptyFile, language);
    case Kind::kUnknownFormat:
      return text(TextId::kPictureUnknownFormat, language);
    case Kind::kTooLarge:
      // Without two positive sides there is no size to quote, so the wording without numbers is
      // used.
      if (problem.width <= 0 || problem.height <= 0) {
        return text(TextId::kPictureTooLarge, language);
      }
      // Shows the picture's sides, then the limits. The byte limit is divided by 1048576 first:
      // 268435456 bytes would show as 256.
      return text(TextId::kPictureTooLargeSized, language,
                  {std::to_string(problem.width), std::to_string(problem.height),
                   std::to_string(pictures::kMaxImageSide),
                   std::to_string(pictures::kMaxImageBytes / (std::int64_t{1024} * 1024))});
    case Kind::kCannotDecode:
      return text(TextId::kPictureCannotDecode, language, {problem.detail});
    case Kind::kDamaged:
      return text(TextId::kPictureDamaged, language, {problem.detail});
    case Kind::kNoPixels:
      return text(TextId::kPictureNoPixels, language);
    case Kind::kCannotWriteType:
      return text(TextId::kPictureCannotWriteType, language, {problem.detail, problem.formats});
    case Kind::kTargetIsFolder:
      return text(TextId::kPictureTargetIsFolder, language);
    case Kind::kTargetNotRegular:
      return text(TextId::kPictureTargetNotRegular, language);
    case Kind::kCannotWriteStandardOutput:
      return text(TextId::kCliCannotWriteStandardOutput, language);
    case Kind::kCannotWrite:
      return text(TextId::kPictureCannotWrite, language, {problem.detail});
    case Kind::kNothingToWrite:
      return text(TextId::kPictureNothingToWrite, language);
  }
  return {};
}

// Builds the status line from three parts, the conversion, the vertex count and the sphere's
// values, and joins them with the path through one text, so each language can set its own order.
std::string goStatusText(const ConversionSummary& summary, const SphereFit& fit,
                         const std::string& path, Language language, char decimalSeparator) {
  std::string names;
  for (const std::string& name : summary.attributes) {
    // The separator goes before each name but the first, so none is left at the end.
    if (!names.empty()) names += text(TextId::kCliUnknownAttributeSeparator, language);
    names += text(TextId::kCliUnknownAttribute, language, {shiftJisToUtf8(name)});
  }
  const std::size_t count = summary.attributes.size();
  // No attribute needs no names, one is named without a count, and two or more give the count
  // followed by the joined names.
  const std::string converted =
      count == 0 ? text(TextId::kCliConvertedNoAttribute, language)
      : count == 1
          ? text(TextId::kCliConvertedOneAttribute, language, {names})
          : text(TextId::kCliConvertedAttributes, language, {std::to_string(count), names});
  // Only exactly 1 takes the singular; 0 is shown as a number with the plural text.
  const std::string vertices = summary.vertices == 1 ? text(TextId::kCliOneVertex, language)
                                                     : text(TextId::kCliVertices, language,
                                                            {std::to_string(summary.vertices)});
  // Poles take precedence: when the fit came from them, the extent setting is not looked at. The
  // three texts all receive the same three numbers.
  const TextId sphereId = fit.fromPoles                          ? TextId::kWindowPoles
                          : fit.extent == SphereExtent::kClassic ? TextId::kWindowExtentClassic
                                                                 : TextId::kWindowExtentRange;
  const std::string sphere =
      text(sphereId, language,
           {NumberText(summary.vMin, decimalSeparator), NumberText(summary.vMax, decimalSeparator),
            NumberText(summary.d, decimalSeparator)});
  return text(TextId::kWindowGoStatus, language, {converted, vertices, sphere, path});
}

}  // namespace vemu::app
