#include "zark/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vemu {
namespace {

TEST(InOutError, MessagesByCode) {
  struct Case {
    int code;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
    // code  message
    {2,      "ﾌｧｲﾙが見つかりません"},
    {3,      "不正なﾌｧｲﾙ名です"},
    {4,      "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
    {5,      "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
    {100,    "ﾌｧｲﾙの末尾以降を読み込みました"},
    {101,    "ﾃﾞｨｽｸがいっぱいです"},
    {106,    "入力値が数値ではありません"},
    {1,      "I/O ｴﾗｰ (1)"},
    {102,    "I/O ｴﾗｰ (102)"},
    {-7,     "I/O ｴﾗｰ (-7)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(inOutMessage(c.code), c.message);
    const InOutError error(c.code);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_STREQ(error.what(), c.message);
  }
}

TEST(InOutError, CodesFromErrno) {
  struct Case {
    int errnoValue;
    int code;
  };
  // clang-format off
  const Case cases[] = {
    // errno        code
    {ENOENT,        2},
    {ENAMETOOLONG,  3}, {EINVAL, 3}, {ENOTDIR, 3}, {ELOOP, 3},
    {EMFILE,        4}, {ENFILE, 4},
    {EACCES,        5}, {EPERM, 5}, {EISDIR, 5}, {EROFS, 5}, {ETXTBSY, 5},
    {ENOSPC,        101}, {EDQUOT, 101},
    // EIO's own number is the code of "access denied"; a device error must
    // not claim that.
    {EIO,           1117},
    // Every other error has one code of its own, whatever its number.
    {EBADF,         kIoSystemError},
    {EFBIG,         kIoSystemError},
    {EXDEV,         kIoSystemError},
    {100,           kIoSystemError},
    {101,           kIoSystemError},
    {106,           kIoSystemError},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnoValue);
    EXPECT_EQ(inOutCodeFromErrno(c.errnoValue), c.code);
  }
}

// Errors with a code keep that code's text byte for byte; the others show
// the system's description, and never the text of a code whose number the
// error happens to share (on Linux 100, 101 and 106 are ENETDOWN,
// ENETUNREACH and ENOTCONN, not end of file, disk full or not a number).
TEST(InOutError, FromErrnoShowsTheSystemsTextForUnmappedErrors) {
  struct Case {
    int errnoValue;
    int code;
    std::string message;
  };
  const std::string unmapped = "I/O ｴﾗｰ (" + std::to_string(kIoSystemError) + "): ";
  // clang-format off
  const Case cases[] = {
    // errno   code             message
    {ENOENT,   2,               "ﾌｧｲﾙが見つかりません"},
    {EACCES,   5,               "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
    {ENOSPC,   101,             "ﾃﾞｨｽｸがいっぱいです"},
    {EIO,      1117,            "I/O ｴﾗｰ (1117)"},
    {100,      kIoSystemError,  unmapped + std::strerror(100)},
    {101,      kIoSystemError,  unmapped + std::strerror(101)},
    {106,      kIoSystemError,  unmapped + std::strerror(106)},
    {EXDEV,    kIoSystemError,  unmapped + "Invalid cross-device link"},
    {99999,    kIoSystemError,  unmapped + "Unknown error 99999"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnoValue);
    const InOutError error = InOutError::fromErrno(c.errnoValue);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.errnoValue(), c.errnoValue);
    EXPECT_EQ(error.what(), c.message);
    EXPECT_EQ(inOutMessage(c.code, c.errnoValue), c.message);
  }
  // A code alone, as callers without an errno make it, shows no description.
  EXPECT_STREQ(InOutError(kIoSystemError).what(), "I/O ｴﾗｰ (1000)");
  EXPECT_EQ(InOutError(kIoSystemError).errnoValue(), 0);
}

}  // namespace
}  // namespace vemu
