/*
 * Checks the exact wording, in Japanese and English, of the messages for failed opens, saves and
 * picture work, and how a language is picked from a name or the environment. Open failures come
 * from running openShape on small files written to a TempDir, while save, picture and most I/O
 * failures are built by hand and passed straight to the text functions. One test drives
 * MainCommands through a fake view that collects its messages. Table rows are named to
 * SCOPED_TRACE, so a failed check tells which row it came from. The tests share no fixture; the
 * allocation hook is the one setting that reaches outside a test's own objects.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/conversion.h"
#include "core/main_commands.h"
#include "zark/alloc_hooks.h"
#include "zark/errors.h"

namespace vemu::app {
namespace {

using testing::FakeMainView;
using testing::TempDir;
using testing::writeFile;

// Small input that must open as kOpened. Two tests rely on it, one needing an empty failure text
// and the other needing an open that adds no message.
constexpr const char* kGood = "obj suf g {\natr a\nprim uvpoly ( 0 0 0 0 0  1 1 1 0 255 )\n}\n";

// Every way an open fails, through openShape, in both languages. The
// Japanese column is the text the window has always shown.
struct OpenCase {
  // Doubles as the file name in the TempDir. Names must stay distinct, or the "missing file" row
  // could find a file written by an earlier row.
  const char* name;
  const char* content;  // null: no such file
  const char* ja;
  const char* en;
};

// clang-format off
const OpenCase kOpenCases[] = {
  // name             file content                                        Japanese / English
  {"unknown format", "\n\nobj SUF x {\n",
                     "3行において未知の形式の形状ファイルです。",             "unknown shape file format at line 3"},
  {"grammar",        "\r\n\r\n\r\n\r\n\r\n\r\natr red\r\n",
                     "形状データの文法が7行において変です。",                 "the shape data is malformed at line 7"},
  {"no object",      "/* nothing */\n",
                     "形状データにオブジェクトがありません。",                 "the file holds no object"},
  // テス in Shift-JIS, quoted decoded in both languages.
  {"sjis word",      "obj suf x {\natr a\n\nprim poly ( 1 2 \x83\x65\x83\x58 )\n}\n",
                     "4行目: 'テス' は浮動小数点数ではありません",            "line 4: 'テス' is not a number"},
  {"invalid bytes",  "obj suf x {\natr a\nprim poly ( 1 2 1\xFF )\n}\n",
                     "3行目: '1\\xFF' は浮動小数点数ではありません",          "line 3: '1\\xFF' is not a number"},
  {"cut short",      "obj suf x {\natr a\nprim poly ( 1 2",
                     "3行目: '' は浮動小数点数ではありません",                "line 3: '' is not a number"},
  {"overflow",       "obj suf x {\natr a\nprim poly ( 1 2 1e400 )\n}\n",
                     "3行目: 浮動小数点数のｵｰﾊﾞｰﾌﾛｰ",                          "line 3: floating-point overflow"},
  {"missing file",   nullptr,
                     "ﾌｧｲﾙが見つかりません",                                  "file not found"},
};
// clang-format on

TEST(OpenFailureText, EveryFailureInBothLanguages) {
  TempDir dir;
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".suf");
    // A null content writes nothing, so openShape meets a path that does not exist.
    if (c.content != nullptr) writeFile(path, c.content);
    AttributeRows rows;
    const OpenResult result = openShape(path, rows);
    // ASSERT leaves the whole test at the first row that opens, because the texts below have no
    // meaning for a successful result.
    ASSERT_NE(result.status, OpenStatus::kOpened);
    EXPECT_EQ(openFailureText(result, Language::kJapanese), c.ja);
    EXPECT_EQ(openFailureText(result, Language::kEnglish), c.en);
    // For the other statuses the Japanese text must equal the reason stored in the result, so both
    // ways of reading the failure agree. The no-object row is exempt and is held just to the
    // table's text.
    if (result.status != OpenStatus::kNoObject) {
      EXPECT_EQ(openFailureText(result, Language::kJapanese), result.reason);
    }
  }
}

TEST(OpenFailureText, OutOfMemoryNamesItsLine) {
  TempDir dir;
  const std::string path = dir.file("big.suf");
  writeFile(path, "obj suf x {\natr a\nprim poly ( 1 2 3 )\n}\n");
  AttributeRows rows;
  // The hook is set just around openShape and put back to 0 before the first ASSERT. A failed
  // ASSERT returns at once, and a hook still set would reach into later tests in the same process.
  vemu::detail::failRecordAllocationAt(1);
  const OpenResult result = openShape(path, rows);
  vemu::detail::failRecordAllocationAt(0);
  ASSERT_EQ(result.status, OpenStatus::kRejected);
  ASSERT_EQ(result.failure.kind, OpenFailureKind::kOutOfMemory);
  // The number is taken from the result, so this test fixes the wording around it and not which
  // line the failing allocation belongs to.
  const std::string line = std::to_string(result.failure.lineNumber);
  EXPECT_EQ(openFailureText(result, Language::kJapanese), line + "行目でメモリーが枯渇しました。");
  EXPECT_EQ(openFailureText(result, Language::kEnglish), "out of memory at line " + line);
}

// The failed open comes first and shares rows with the good one. A failure carried over from the
// earlier call would show up in the second result as a kind other than kNone or as a non-empty
// text.
TEST(OpenFailureText, AGoodFileLeavesNoFailureBehind) {
  TempDir dir;
  const std::string bad = dir.file("bad.suf");
  const std::string good = dir.file("good.suf");
  writeFile(bad, "obj SUF x {\n");
  writeFile(good, kGood);
  AttributeRows rows;
  (void)openShape(bad, rows);
  const OpenResult result = openShape(good, rows);
  EXPECT_EQ(result.status, OpenStatus::kOpened);
  EXPECT_EQ(result.failure.kind, OpenFailureKind::kNone);
  EXPECT_EQ(openFailureText(result, Language::kEnglish), "");
}

TEST(ZarkErrorText, InputOutputCodesInBothLanguages) {
  struct Case {
    // Built from a code or from an errno. EIO becomes 1117 and ELOOP becomes the invalid file name
    // text. EBADF shows as 1000 with the system's words after it in Japanese, while English puts
    // those words in place of the number; kIoSystemError has no such words, so both languages show
    // 1000.
    InOutError error;
    const char* ja;
    const char* en;
  };
  // clang-format off
  const Case cases[] = {
    {InOutError(kIoFileNotFound),        "ﾌｧｲﾙが見つかりません",             "file not found"},
    {InOutError(kIoInvalidFileName),     "不正なﾌｧｲﾙ名です",                 "invalid file name"},
    {InOutError(kIoTooManyOpenFiles),    "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます",        "too many open files"},
    {InOutError(kIoAccessDenied),        "ﾌｧｲﾙへのｱｸｾｽが拒否されました",     "access denied"},
    {InOutError(kIoReadBeyondEnd),       "ﾌｧｲﾙの末尾以降を読み込みました",   "read past the end of the file"},
    {InOutError(kIoDiskFull),            "ﾃﾞｨｽｸがいっぱいです",              "disk full"},
    {InOutError(kIoInvalidNumericInput), "入力値が数値ではありません",       "input is not a number"},
    {InOutError::fromErrno(EIO),         "I/O ｴﾗｰ (1117)",                   "I/O error 1117"},
    {InOutError::fromErrno(ELOOP),       "不正なﾌｧｲﾙ名です",                 "invalid file name"},
    {InOutError::fromErrno(EBADF),       "I/O ｴﾗｰ (1000): Bad file descriptor", "I/O error: Bad file descriptor"},
    {InOutError(kIoSystemError),         "I/O ｴﾗｰ (1000)",                   "I/O error 1000"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ja);
    EXPECT_EQ(zarkErrorText(c.error, Language::kJapanese), c.ja);
    EXPECT_EQ(zarkErrorText(c.error, Language::kEnglish), c.en);
  }
}

TEST(ErrorText, JapaneseIsTheErrorsOwnTextAndEnglishRendersItsData) {
  OverflowError overflow;
  EXPECT_EQ(errorText(overflow, Language::kJapanese), "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ");
  EXPECT_EQ(errorText(overflow, Language::kEnglish), "floating-point overflow");
  overflow.setLineNumber(12);
  EXPECT_EQ(errorText(overflow, Language::kEnglish), "line 12: floating-point overflow");
  const ReaderBusyError busy;
  // This error has no separate English rendering, so its own what() text is expected.
  EXPECT_EQ(errorText(busy, Language::kEnglish), busy.what());
  EXPECT_EQ(errorText(std::bad_alloc(), Language::kEnglish), "out of memory");
  // The words of bad_alloc's what() depend on the standard library, so they are read from a fresh
  // object instead of being spelled out.
  EXPECT_EQ(errorText(std::bad_alloc(), Language::kJapanese), std::bad_alloc().what());
}

TEST(LoadFailedMessage, NamesTheFileThenTheReason) {
  TempDir dir;
  // The file is not created yet, so the first open fails as not found. The same path is written
  // further down to get a parse failure.
  const std::string path = dir.file("無い.suf");
  AttributeRows rows;
  OpenResult result = openShape(path, rows);
  EXPECT_EQ(loadFailedMessage(path, result, Language::kJapanese),
            "「" + path + "」を開けませんでした。\nﾌｧｲﾙが見つかりません");
  // English turns the reason into a sentence: "file not found" gains a capital and a full stop.
  // The Japanese reason is appended unchanged.
  EXPECT_EQ(loadFailedMessage(path, result, Language::kEnglish),
            "Could not open \"" + path + "\".\nFile not found.");

  writeFile(path, "obj suf x {\natr a\nprim poly ( 1 2 3.x )\n}\n");
  result = openShape(path, rows);
  EXPECT_EQ(loadFailedMessage(path, result, Language::kEnglish),
            "Could not open \"" + path + "\".\nLine 3: '3.x' is not a number.");
}

// A name's bytes reach a message box or a terminal: those a terminal acts on
// (a title set by ESC ] ... BEL, a colour by ESC [) must show as escapes.
TEST(NameForMessage, ControlBytesShowAsEscapes) {
  struct Case {
    const char* name;
    // A std::string with an explicit length, because one row contains a NUL that would end a C
    // string: a, NUL, b, 0x01, 0x1F and 0x7F make its 6 bytes. Controls without a letter escape
    // show as two upper-case hex digits.
    std::string bytes;
    const char* shown;
  };
  // clang-format off
  const Case cases[] = {
    // name              the name's bytes                          as a message shows it
    {"plain",            "/data/球 1.suf",                          "/data/球 1.suf"},
    {"title and colour", "\x1b]0;x\a\x1b[31mred.suf",               "\\e]0;x\\a\\e[31mred.suf"},
    {"named escapes",    "\a\b\t\n\v\f\r\x1b",                      "\\a\\b\\t\\n\\v\\f\\r\\e"},
    {"other controls",   std::string("a\0b\x01\x1f\x7f", 6),        "a\\x00b\\x01\\x1F\\x7F"},
    {"backslash kept",   "C:\\new\\tab.suf",                        "C:\\new\\tab.suf"},
    {"bytes above 0x7F", "\x83\x5c\xff.suf",                        "\x83\x5c\xff.suf"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nameForMessage(c.bytes), c.shown);
    // This holds because a backslash passes through unchanged: "\\e" from the first call is plain
    // text to the second. Escaping backslashes would break it, and would also alter the 0x5C that
    // is the second byte of a Shift-JIS character.
    EXPECT_EQ(nameForMessage(nameForMessage(c.bytes)), c.shown);  // nothing escaped twice
  }
}

TEST(NameForMessage, TheWindowsMessagesShowTheNameEscaped) {
  TempDir dir;
  const std::string path = dir.file("\x1b]0;x\a\x1b[31mred.suf");
  // Both names go through dir.file so the folder part matches, leaving the escaped name as the
  // sole difference.
  const std::string shown = dir.file("\\e]0;x\\a\\e[31mred.suf");
  AttributeRows rows;
  const OpenResult result = openShape(path, rows);
  EXPECT_EQ(loadFailedMessage(path, result, Language::kJapanese),
            "「" + shown + "」を開けませんでした。\nﾌｧｲﾙが見つかりません");
  EXPECT_EQ(loadFailedMessage(path, result, Language::kEnglish),
            "Could not open \"" + shown + "\".\nFile not found.");
  // The overload that takes a ready-made reason has no language argument and uses the Japanese
  // frame; the path is escaped here too.
  EXPECT_EQ(loadFailedMessage(path, "x"), "「" + shown + "」を開けませんでした。\nx");

  // ESC appears in both the folder and the target path, so the checks below prove that the two are
  // escaped separately. The next character, "[", also ends the hex escape; a hex digit there would
  // be absorbed into it.
  const SaveFailure missing{SaveFailureCause::kFolderMissing, ENOENT, "/data/\x1b[2J"};
  EXPECT_EQ(saveFailedMessage("/data/\x1b[2J/a\n.suf", missing, Language::kEnglish),
            "Could not write \"/data/\\e[2J/a\\n.suf\". Nothing was saved or converted.\n"
            "The folder \"/data/\\e[2J\" does not exist.");
  EXPECT_EQ(saveFailureTextForCli(missing, Language::kJapanese),
            "書き込めませんでした。保存先のフォルダ「/data/\\e[2J」がありません。");
  const SaveFailure locked{SaveFailureCause::kTargetNotWritable, EACCES, "/data"};
  // Looks just for the raw tab, leaving the rest of the wording to the table of causes below.
  EXPECT_EQ(saveFailedMessage("/data/\t.suf", locked, Language::kJapanese).find('\t'),
            std::string::npos);
}

TEST(SaveFailedMessage, EachCauseInBothLanguages) {
  using C = SaveFailureCause;
  struct Case {
    const char* name;
    // Cause, errno and folder; the fourth member keeps its default in these rows. The errno
    // reaches the text for kOther, where EIO gives the system's words and 0 gives "unknown".
    SaveFailure why;
    // The last line of the window's message. Rows about the target itself quote the full path,
    // while the folder rows quote the folder.
    const char* windowEn;  // the window's cause line
    // The function behind this text is not given the target path, so it says "the output file"
    // where the window quotes a name.
    const char* cliJa;     // vemu-cli's text under ja
  };
  // clang-format off
  const Case cases[] = {
    // name            cause, errno, folder               window (English) / vemu-cli (Japanese)
    {"folder missing", {C::kFolderMissing, ENOENT, "/data/新規"},
                       "The folder \"/data/新規\" does not exist.",
                       "書き込めませんでした。保存先のフォルダ「/data/新規」がありません。"},
    {"folder locked",  {C::kFolderNotWritable, EACCES, "/srv"},
                       "No permission to write in the folder \"/srv\".",
                       "書き込めませんでした。フォルダ「/srv」に書き込む権限がありません。"},
    {"read-only disk", {C::kReadOnlyFileSystem, EROFS, "/media/cd"},
                       "The folder \"/media/cd\" is on a read-only disk.",
                       "書き込めませんでした。フォルダ「/media/cd」は読み取り専用のディスクにあります。"},
    {"folder at path", {C::kIsFolder, EISDIR, "/data"},
                       "\"/data/球.suf\" is a folder.",
                       "書き込めませんでした。出力先はフォルダです。"},
    {"read-only file", {C::kTargetNotWritable, EACCES, "/data"},
                       "\"/data/球.suf\" is read-only.",
                       "書き込めませんでした。出力先のファイルは読み取り専用です。"},
    {"not a file",     {C::kTargetNotRegular, 0, "/data"},
                       "\"/data/球.suf\" is not a regular file.",
                       "書き込めませんでした。出力先は通常のファイルではありません。"},
    {"disk full",      {C::kDiskFull, ENOSPC, "/data"},
                       "The disk is full.",
                       "書き込めませんでした。ディスクがいっぱいです。"},
    {"device error",   {C::kOther, EIO, "/data"},
                       "System error: Input/output error.",
                       "書き込めませんでした。システムのエラー: Input/output error。"},
    {"no errno",       {C::kOther, 0, "/data"},
                       "The cause is unknown.",
                       "書き込めませんでした。原因は分かりません。"},
  };
  // clang-format on
  const std::string path = "/data/球.suf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saveFailedMessage(path, c.why, Language::kEnglish),
              "Could not write \"/data/球.suf\". Nothing was saved or converted.\n" +
                  std::string(c.windowEn));
    EXPECT_EQ(saveFailureTextForCli(c.why, Language::kJapanese), c.cliJa);
  }

  // With the fourth member true, both texts end with an extra sentence saying the existing file is
  // unchanged. The rows above show that it is absent by default.
  const SaveFailure replaced{C::kDiskFull, ENOSPC, "/data", true};
  EXPECT_EQ(saveFailedMessage(path, replaced, Language::kEnglish),
            "Could not write \"/data/球.suf\". Nothing was saved or converted.\nThe disk is full.\n"
            "The existing file is unchanged.");
  EXPECT_EQ(saveFailureTextForCli(replaced, Language::kJapanese),
            "書き込めませんでした。ディスクがいっぱいです。既存のファイルはそのまま残っています。");
}

TEST(MainCommandsLanguage, JapaneseUntilSetThenEveryMessageInEnglish) {
  TempDir dir;
  const std::string missing = dir.file("missing.suf");
  const std::string good = dir.file("good.suf");
  writeFile(good, kGood);
  FakeMainView view;
  MainCommands commands(view);
  commands.FormCreate();
  EXPECT_EQ(commands.language(), Language::kJapanese);

  commands.OpenFile(missing);
  // ASSERT on the size guards the next line, since back() on an empty vector is undefined.
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages.back(), "「" + missing + "」を開けませんでした。\nﾌｧｲﾙが見つかりません");

  // Takes effect from the next message: opening the same missing path again now gives the English
  // text.
  commands.setLanguage(Language::kEnglish);
  commands.OpenFile(missing);
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages.back(), "Could not open \"" + missing + "\".\nFile not found.");

  commands.OpenFile(good);
  // The count stays at 2 after a good open, so the third message below must come from GoClick.
  ASSERT_EQ(view.messages.size(), 2u);
  // The folder "no" is not created, so saving to no/out.suf fails with the missing-folder cause
  // and the message names both the file and that folder.
  const std::string nowhere = dir.file("no/out.suf");
  // Queued before GoClick, because the fake view has to have its answer ready when the command
  // asks where to save.
  view.saveAnswers.push_back(nowhere);
  commands.GoClick();
  ASSERT_EQ(view.messages.size(), 3u);
  EXPECT_EQ(view.messages.back(), "Could not write \"" + nowhere +
                                      "\". Nothing was saved or converted.\nThe folder \"" +
                                      dir.file("no") + "\" does not exist.");
}

// The rows fix the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, with empty values skipped. A
// non-empty value settles the matter even when it yields no language: LC_ALL=C with
// LC_MESSAGES=ja_JP gives none, not Japanese. In LANGUAGE the first non-empty entry counts, so
// "en_GB:ja" is English and ":ja_JP" is Japanese.
TEST(LanguageFromEnvironment, TheFirstVariableSetDecides) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Env env;
    // Empty means the environment states no preference, as for C and POSIX. A language other than
    // Japanese, such as de_DE or jv_ID, gives English instead.
    std::optional<Language> expected;
  };
  const auto ja = std::optional<Language>(Language::kJapanese);
  const auto en = std::optional<Language>(Language::kEnglish);
  const std::optional<Language> none;
  // clang-format off
  const std::vector<Case> cases = {
    // name                     variables                                          language
    {"nothing set",             {},                                                none},
    {"LANG ja_JP.UTF-8",        {{"LANG", "ja_JP.UTF-8"}},                          ja},
    {"LANG ja_JP.eucJP",        {{"LANG", "ja_JP.eucJP"}},                          ja},
    {"LANG ja",                 {{"LANG", "ja"}},                                   ja},
    {"LANG ja_JP@modifier",     {{"LANG", "ja_JP@cjknarrow"}},                      ja},
    {"LANG en_US.UTF-8",        {{"LANG", "en_US.UTF-8"}},                          en},
    {"LANG de_DE",              {{"LANG", "de_DE"}},                                en},
    {"LANG jv (not ja)",        {{"LANG", "jv_ID"}},                                en},
    {"LANG C",                  {{"LANG", "C"}},                                    none},
    {"LANG C.UTF-8",            {{"LANG", "C.UTF-8"}},                              none},
    {"LANG C.utf8",             {{"LANG", "C.utf8"}},                               none},
    {"LANG POSIX",              {{"LANG", "POSIX"}},                                none},
    {"empty LANG",              {{"LANG", ""}},                                     none},
    {"LC_MESSAGES over LANG",   {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP"}}, ja},
    {"LC_ALL over LC_MESSAGES", {{"LC_ALL", "C"}, {"LC_MESSAGES", "ja_JP"}},        none},
    {"empty LC_ALL skipped",    {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}},          ja},
    {"LANGUAGE over LANG",      {{"LANGUAGE", "ja"}, {"LANG", "en_US.UTF-8"}},      ja},
    {"LANGUAGE over LC_ALL",    {{"LANGUAGE", "en_GB:ja"}, {"LC_ALL", "ja_JP"}},    en},
    {"LANGUAGE first entry",    {{"LANGUAGE", "ja:en"}},                            ja},
    {"LANGUAGE empty entry",    {{"LANGUAGE", ":ja_JP"}},                           ja},
    {"empty LANGUAGE skipped",  {{"LANGUAGE", ""}, {"LANG", "en_US"}},              en},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Behaves like getenv: null for an absent variable, and an empty string for one set to
    // nothing. The returned pointer belongs to the string in the row's map, so it stays valid
    // throughout the call.
    const auto lookup = [&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(languageFromEnvironment(lookup), c.expected);
  }
}

// The match is exact and case-sensitive. A locale such as "ja_JP", which the environment lookup
// accepts, is refused here, as is the empty string.
TEST(ParseLanguageName, OnlyTheTwoNames) {
  EXPECT_EQ(parseLanguageName("ja"), Language::kJapanese);
  EXPECT_EQ(parseLanguageName("en"), Language::kEnglish);
  for (const char* other : {"", "JA", "ja_JP", "de", "english"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(parseLanguageName(other), std::nullopt);
  }
}

// Every problem the picture module can name is said in both languages, with
// the words of Qt or the decoder it carries kept as they are.
TEST(PictureProblemText, EveryKindInBothLanguagesWithItsDetail) {
  using Kind = pictures::PictureProblem::Kind;
  // Walks the enumerators as integers, so it relies on their values being contiguous between these
  // two. A kind added outside this range would go untested until the bounds are moved.
  for (int k = static_cast<int>(Kind::kNoSuchFile); k <= static_cast<int>(Kind::kNothingToWrite);
       ++k) {
    SCOPED_TRACE(k);
    pictures::PictureProblem problem;
    problem.kind = static_cast<Kind>(k);
    // Set for every kind, including those whose text must leave it out, so the checks below can
    // test both outcomes.
    problem.detail = "Qt's «words»";
    const std::string en = pictureProblemText(problem, Language::kEnglish);
    const std::string ja = pictureProblemText(problem, Language::kJapanese);
    EXPECT_FALSE(en.empty());
    EXPECT_FALSE(ja.empty());
    const bool carriesDetail =
        problem.kind == Kind::kCannotDecode || problem.kind == Kind::kDamaged ||
        problem.kind == Kind::kCannotWrite || problem.kind == Kind::kCannotWriteType;
    EXPECT_EQ(en.find(problem.detail) != std::string::npos, carriesDetail) << en;
    EXPECT_EQ(ja.find(problem.detail) != std::string::npos, carriesDetail) << ja;
    // Japanese, not an English fallback.
    if (!carriesDetail) {
      // A lower-case ASCII letter would betray English words in the Japanese text. Kinds that
      // carry the detail are skipped, because the detail itself contains such letters.
      EXPECT_EQ(ja.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << ja;
    }
  }
  // A default-constructed problem stands for no problem and gives an empty text.
  EXPECT_EQ(pictureProblemText({}, Language::kEnglish), "");
}

}  // namespace
}  // namespace vemu::app
