#include "zark/errors.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace vemu {
namespace {

constexpr int kIoDeviceError = 1117;

std::string conversionMessage(std::string_view token) {
  std::string text;
  text.reserve(token.size() + 48);
  text += '\'';
  text += token;
  text += "' は浮動小数点数ではありません";
  return text;
}

// strerror_r comes in two forms: GNU's returns the text, which need not be
// in the buffer; POSIX's fills the buffer and returns a status.
[[maybe_unused]] const char* errorTextOf(const char* text, const char*) { return text; }
[[maybe_unused]] const char* errorTextOf(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}

}  // namespace

ConversionError::ConversionError(std::string_view token)
    : ZarkError(conversionMessage(token)), token_(token) {}

OverflowError::OverflowError() : ZarkError("浮動小数点数のｵｰﾊﾞｰﾌﾛｰ") {}

InOutError::InOutError(int code) : ZarkError(inOutMessage(code)), code_(code) {}

InOutError::InOutError(int code, int errnoValue)
    : ZarkError(inOutMessage(code, errnoValue)), code_(code), errnoValue_(errnoValue) {}

InOutError InOutError::fromErrno(int errnoValue) {
  return InOutError(inOutCodeFromErrno(errnoValue), errnoValue);
}

std::string inOutMessage(int code, int errnoValue) {
  if (code != kIoSystemError) return inOutMessage(code);
  return inOutMessage(code) + ": " + systemErrorText(errnoValue);
}

std::string inOutMessage(int code) {
  switch (code) {
    case kIoFileNotFound:
      return "ﾌｧｲﾙが見つかりません";
    case kIoInvalidFileName:
      return "不正なﾌｧｲﾙ名です";
    case kIoTooManyOpenFiles:
      return "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます";
    case kIoAccessDenied:
      return "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
    case kIoReadBeyondEnd:
      return "ﾌｧｲﾙの末尾以降を読み込みました";
    case kIoDiskFull:
      return "ﾃﾞｨｽｸがいっぱいです";
    case kIoInvalidNumericInput:
      return "入力値が数値ではありません";
    default:
      return "I/O ｴﾗｰ (" + std::to_string(code) + ")";
  }
}

int inOutCodeFromErrno(int errnoValue) noexcept {
  switch (errnoValue) {
    case ENOENT:
      return kIoFileNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case ENOTDIR:
    case ELOOP:
      return kIoInvalidFileName;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return kIoAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kIoDiskFull;
    case EIO:
      // EIO is 5, the code of "access denied"; a device error shows as the
      // generic message with a device-error code of its own instead.
      return kIoDeviceError;
    default:
      // Passing the number on could land on a code of the table (100, 101
      // and 106 are Linux errors too) and show that code's text; the
      // system's own description names the error instead.
      return kIoSystemError;
  }
}

std::string systemErrorText(int errnoValue) {
  char buffer[256] = {};
  const char* text = errorTextOf(::strerror_r(errnoValue, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(errnoValue);
  return text;
}

ReaderBusyError::ReaderBusyError()
    : ZarkError("A shape file is already being read; only one can be read at a time.") {}

}  // namespace vemu
