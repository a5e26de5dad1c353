#pragma once

// The errors that the shape library passes on to its callers. Everything the
// reader detects itself (unknown format, grammar, exhausted memory) is
// reported by a null result and ZarkMessage instead; these are the failures
// of the platform beneath it: a word that is no number, a number beyond the
// double range, and input/output.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vemu {

// Base of every error the library throws. what() is the user-facing text
// (UTF-8, apart from file bytes quoted in it, which are kept as they are).
class ZarkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  // The line of the shape file the error arose on, counted from 1; 0 when
  // it concerns no line (input/output, or raised outside a load).
  std::int32_t lineNumber() const noexcept { return lineNumber_; }
  void setLineNumber(std::int32_t line) noexcept { lineNumber_ = line; }

 private:
  std::int32_t lineNumber_ = 0;
};

// A token that is not a number of the accepted form.
// Message: "'<token>' は浮動小数点数ではありません".
class ConversionError : public ZarkError {
 public:
  explicit ConversionError(std::string_view token);
  const std::string& token() const noexcept { return token_; }

 private:
  std::string token_;
};

// A number whose magnitude lies beyond the double range.
class OverflowError : public ZarkError {
 public:
  OverflowError();
};

// The input/output error codes the messages are keyed by. They are plain
// numbers, shown in messages and compared with any int code.
inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoInvalidFileName = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoReadBeyondEnd = 100;
inline constexpr int kIoDiskFull = 101;
inline constexpr int kIoInvalidNumericInput = 106;
// Every system error that has no code above. It is none of the table's
// codes, so such an error never shows another error's text.
inline constexpr int kIoSystemError = 1000;

// An input/output failure with its code; the message is taken from the
// code's table ("I/O ｴﾗｰ (<code>)" for codes without text of their own).
class InOutError : public ZarkError {
 public:
  explicit InOutError(int code);
  // The error for a failed system call: the code InOutCodeFromErrno gives.
  // When that is kIoSystemError, the message adds the system's own
  // description: "I/O ｴﾗｰ (1000): <description>".
  [[nodiscard]] static InOutError fromErrno(int errnoValue);

  int code() const noexcept { return code_; }
  // The system error number it was made from; 0 when made from a code.
  int errnoValue() const noexcept { return errnoValue_; }

 private:
  InOutError(int code, int errnoValue);

  int code_;
  int errnoValue_ = 0;
};

// The text an input/output error shows for `code`.
std::string inOutMessage(int code);
// The text for `code` coming from the system error `errnoValue`: the same
// as inOutMessage(code), except that kIoSystemError adds the system's
// description of the error.
std::string inOutMessage(int code, int errnoValue);

// Maps an operating-system error number (errno) onto an input/output code:
// missing file 2, malformed name 3, too many files 4, no access 5, no space
// 101, a device error 1117; every other errno gives kIoSystemError.
int inOutCodeFromErrno(int errnoValue) noexcept;

// The system's description of `errnoValue` (as strerror gives it, but safe
// to call from any thread), e.g. "No space left on device".
std::string systemErrorText(int errnoValue);

// Thrown when a load is started while another load is still reading: the
// reader keeps one file's state for the whole program.
class ReaderBusyError : public ZarkError {
 public:
  ReaderBusyError();
};

}  // namespace vemu
