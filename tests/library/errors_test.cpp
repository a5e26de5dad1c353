#include "zark/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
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
    EXPECT_EQ(InOutMessage(c.code), c.message);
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
    {EBADF,         EBADF},
    {EFBIG,         EFBIG},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnoValue);
    EXPECT_EQ(InOutCodeFromErrno(c.errnoValue), c.code);
  }
}

}  // namespace
}  // namespace vemu
