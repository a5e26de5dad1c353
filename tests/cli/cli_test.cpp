/*
 * Runs the command line tool inside the test process and checks its exit code, stdout, stderr and
 * the files it leaves. Most tests hand an argument list to runInProcess and compare the returned
 * CliRun, using the folder, input path and output path inherited from the fixture. Several are
 * tables whose rows share those paths, so what one row leaves on disk is there for the next. Usage
 * errors, failures while loading or saving, attribute selection, the info listing and batch runs
 * are covered, and one test drives the window's commands to compare their output with the tool's.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli_test_support.h"
#include "core/main_commands.h"

namespace vemu::cli {
namespace {

using app::testing::FakeMainView;
using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;

namespace fs = std::filesystem;

// Inside vemu::cli the name testing finds vemu::cli::testing before GoogleTest's own namespace, so
// GoogleTest's would have to be written ::testing here.
constexpr const char* kShape = testing::kThreeAttributeShape;

using testing::CliRun;
using testing::runInProcess;

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. A result
// of 1 for stderr therefore also shows that the message was ended with a newline.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CliTest : public testing::ShapeFileTest {};

TEST_F(CliTest, HelpForTheToolAndEachCommand) {
  const struct {
    std::vector<std::string> args;
    // Text that has to appear in the help of that command, which tells the general help from a
    // command's own.
    const char* mentions;
  } cases[] = {
      {{"--help"}, "convert"},
      {{"convert", "--help"}, "--passes"},
      {{"info", "--help"}, "INPUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const CliRun run = runInProcess(c.args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_NE(run.out.find("Usage: vemu-cli"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.mentions), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
}

// These mistakes are reported with kExitUsage, even the unknown attribute, which can be judged
// only against the names in the loaded file. "Skin" is refused though the file has "skin", so
// names are matched by case.
TEST_F(CliTest, UsageErrorsExitTwoAndWriteNothing) {
  const std::string other = dir.file("other.suf");
  writeFile(other, kShape);
  const struct {
    const char* name;
    std::vector<std::string> args;
    // An empty string is found at position 0 of any text, so rows with "" check the exit code,
    // stdout and the absent output but not the wording.
    const char* mentions;
  } cases[] = {
      {"no command", {}, "command"},
      {"unknown command", {"frob"}, "frob"},
      {"no input", {"convert", "-o", output}, "INPUT"},
      {"no output", {"convert", input}, "-o OUTPUT"},
      {"negative passes", {"convert", input, "-o", output, "--passes", "-1"}, ""},
      {"fractional passes", {"convert", input, "-o", output, "--passes", "1.5"}, "'1.5'"},
      {"word as passes", {"convert", input, "-o", output, "--passes", "two"}, "'two'"},
      {"empty passes", {"convert", input, "-o", output, "--passes", ""}, "--passes"},
      {"passes too large",
       {"convert", input, "-o", output, "--passes", "99999999999"},
       "99999999999"},
      {"unknown option", {"convert", input, "-o", output, "--bogus"}, "--bogus"},
      {"two inputs, one output", {"convert", input, other, "-o", output}, "--out-dir"},
      {"-o with --out-dir", {"convert", input, "-o", output, "--out-dir", dir.path().string()}, ""},
      {"unknown attribute", {"convert", input, "-o", output, "--attr", "Skin"}, "'Skin'"},
      {"info without input", {"info"}, "INPUT"},
      {"info with two inputs", {"info", input, other}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = runInProcess(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // The rows share one output path and none may create it, so a file written by an earlier row
    // would make the later ones fail as well.
    EXPECT_FALSE(fs::exists(output));
  }
}

struct LoadFailure {
  const char* name;
  const char* content;  // null: no such file
  const char* message;  // English, the default
  const char* messageJa;
};

// clang-format off
const LoadFailure kLoadFailures[] = {
  {"unknown format", "obj SUF x {\n",
                     "unknown shape file format at line 1",     "1行において未知の形式の形状ファイルです。"},
  {"grammar",        "\r\n\r\natr red\r\n",
                     "the shape data is malformed at line 3",   "形状データの文法が3行において変です。"},
  {"no object",      "/* nothing */\n",
                     "no object in file (nothing to convert)",  "形状データにオブジェクトがありません (変換するものがありません)"},
  {"bad number",     "obj suf x {\natr a\nprim poly ( 1 2 3) )\n}\n",
                     "line 3: '3)' is not a number",            "3行目: '3)' は浮動小数点数ではありません"},
  // The reader's words, as the window shows them, and what they mean.
  {"cut short",      "obj suf x {\natr a\nprim poly ( 1 2",
                     "line 3: '' is not a number; the file ends inside a primitive",
                     "3行目: '' は浮動小数点数ではありません。ファイルがプリミティブの途中で終わっています"},
  {"cut at 0x1A",    "obj suf x {\natr a\nprim poly ( 1 2 \x1a 3 )\n}\n",
                     "line 3: '' is not a number; the file ends inside a primitive",
                     "3行目: '' は浮動小数点数ではありません。ファイルがプリミティブの途中で終わっています"},
  {"closed early",   "obj suf x {\natr a\nprim poly ( 1 2 )\n}\n",
                     "line 3: ')' is not a number",             "3行目: ')' は浮動小数点数ではありません"},
  {"overflow",       "obj suf x {\natr a\nprim poly ( 1 2 1e400 )\n}\n",
                     "line 3: floating-point overflow",         "3行目: 浮動小数点数のｵｰﾊﾞｰﾌﾛｰ"},
  {"missing file",   nullptr,
                     "file not found",                          "ﾌｧｲﾙが見つかりません"},
};
// clang-format on

TEST_F(CliTest, LoadFailuresPrintOneLineAndLeaveTheOutputAlone) {
  // Each row goes through four runs: convert in English, convert in Japanese, convert with --attr,
  // and info. The same path is used for the broken file in every row.
  for (const LoadFailure& f : kLoadFailures) {
    SCOPED_TRACE(f.name);
    const std::string broken = dir.file("broken.suf");
    // Removing a file that isn't there is no error for fs::remove. Without this step the row with
    // null content would find the file of the row before it and not test a missing one.
    fs::remove(broken);
    if (f.content != nullptr) writeFile(broken, f.content);
    const std::string expected = "vemu-cli: " + broken + ": " + f.message + "\n";

    // With content already in place, a run that opened the output before loading the input would
    // be caught, since that would empty the file.
    writeFile(output, "keep me");
    CliRun run = runInProcess({"convert", broken, "-o", output});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(readFile(output), "keep me");

    run = runInProcess({"--lang", "ja", "convert", broken, "-o", output});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.err, "vemu-cli: " + broken + ": " + f.messageJa + "\n");
    EXPECT_EQ(readFile(output), "keep me");

    // Now the output starts out absent, to show that a failed load doesn't create it either. The
    // exit code must be kExitFailure although --attr is given: with no loaded file there are no
    // names to check "skin" against.
    fs::remove(output);
    run = runInProcess({"convert", broken, "-o", output, "--attr", "skin"});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_FALSE(fs::exists(output));

    // info reports the same line as convert and prints nothing to stdout, so no partial counts
    // appear for a file that failed.
    run = runInProcess({"info", broken});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.out, "");
  }
}

// A name that would set the terminal's title and colour reaches stderr with
// its control bytes escaped, in either language and from a batch too; the
// batch's report keeps the name exact for the programs that read it.
TEST_F(CliTest, NamesReachStderrWithTheirControlBytesEscaped) {
  // ESC ]0;x BEL is the terminal sequence for a title and ESC [31m the one for red. The C++ hex
  // escapes end at ']' and '[' because neither is a hex digit.
  const std::string name = "\x1b]0;x\a\x1b[31mred.suf";
  // The doubled backslashes are real characters here: ESC is expected as the two characters \e and
  // BEL as \a.
  const std::string shown = "\\e]0;x\\a\\e[31mred.suf";
  const fs::path in = dir.path() / "in";
  fs::create_directory(in);
  const std::string broken = (in / name).string();
  writeFile(broken, "obj SUF\n");
  const std::string prefix = "vemu-cli: " + (in / shown).string() + ": ";

  CliRun run = runInProcess({"convert", broken, "-o", output});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.err, prefix + "unknown shape file format at line 1\n");
  run = runInProcess({"--lang", "ja", "info", broken});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.err, prefix + "1行において未知の形式の形状ファイルです。\n");

  // A usage error that quotes the name, and an output named so.
  run = runInProcess({"convert", broken, "-o", broken});
  // A load of this file would have ended in kExitFailure, so kExitUsage shows that the comparison
  // of the two paths comes first.
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_NE(run.err.find("-o: '" + (in / shown).string() + "' is the input file"),
            std::string::npos)
      << run.err;
  // The folder name ends in a tab, so the message must escape the path in both places where it
  // appears: the output file and the missing folder.
  run = runInProcess({"convert", input, "-o", (dir.path() / "gone\t" / name).string()});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.err, "vemu-cli: " + (dir.path() / "gone\\t" / shown).string() +
                         ": cannot write the file: the folder '" +
                         (dir.path() / "gone\\t").string() + "' does not exist\n");

  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  const std::string report = dir.file("report.csv");
  // The input is a folder this time, and the file with the odd name is the one found in it. As it
  // fails, the whole batch ends in kExitFailure.
  run = runInProcess({"convert", in.string(), "--out-dir", out.string(), "--report", report});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find(prefix + "unknown shape file format at line 1\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find_first_of("\x1b\a"), std::string::npos);
  EXPECT_NE(readFile(report).find(broken), std::string::npos);
}

// The tool's own texts about a file, in Japanese under --lang ja; a usage
// error stays English in both languages.
TEST_F(CliTest, OwnTextsFollowTheLanguage) {
  // The expected text is a std::string, unlike in the other tables, because most rows build it
  // from the input path known at run time. It's compared whole, so wording, punctuation and the
  // final newline all count.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"unknown attribute",
       {"convert", input, "-o", output, "--attr", "Skin", "--lang", "ja"},
       kExitUsage,
       "vemu-cli: " + input +
           ": 属性「Skin」はありません。このファイルの属性: '-dash', 'cloth', 'skin'。"
           "何も書き込んでいません。\n"},
      {"two unknown attributes",
       {"--lang", "ja", "convert", input, "-o", output, "--attr", "b", "--attr", "a"},
       kExitUsage,
       "vemu-cli: " + input +
           ": 属性「a」「b」はありません。このファイルの属性: '-dash', 'cloth', 'skin'。"
           "何も書き込んでいません。\n"},
      {"unknown attribute, English",
       {"--lang", "en", "convert", input, "-o", output, "--attr", "Skin"},
       kExitUsage,
       "vemu-cli: " + input +
           ": no attribute named 'Skin'; the file has: '-dash', 'cloth', 'skin'; nothing "
           "written\n"},
      {"usage error stays English",
       {"--lang", "ja", "convert", input, "-o", output, "--passes", "x"},
       kExitUsage,
       "vemu-cli: --passes: 'x' is not a whole number of 0 or more\n"
       "vemu-cli: Run with --help for more information.\n"},
  };
  // The rows put --lang both before the command and after its arguments, and both places must
  // work. Attributes given as b, then a are expected in the message as a, then b, so they aren't
  // listed in the order typed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = runInProcess(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(output));
  }
}

// The three argument lists are an unsupported language, a --lang without its value, and an unknown
// option under a valid --lang ja.
TEST_F(CliTest, LangTakesOnlyJaOrEnAndEveryUsageErrorNamesTheTool) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--lang", "de", "info", input},
        std::vector<std::string>{"info", input, "--lang"},
        std::vector<std::string>{"--lang", "ja", "convert", input, "-o", output, "--bogus"}}) {
    // Reading args[1] needs at least two arguments in each list above.
    SCOPED_TRACE(args.front() + " " + args[1]);
    const CliRun run = runInProcess(args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_TRUE(run.err.starts_with("vemu-cli: ")) << run.err;
    // The prefix must not be doubled, as it would be if two layers each put the tool's name before
    // the message.
    EXPECT_EQ(run.err.find("vemu-cli: vemu-cli"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(runInProcess({"convert", input, "-o", output, "--jobs", "2"}).err,
            "vemu-cli: --jobs requires --out-dir\n"
            "vemu-cli: Run with --help for more information.\n");
  // Help exits with kExitOk and keeps its English text under --lang ja.
  const CliRun help = runInProcess({"--lang", "ja", "--help"});
  EXPECT_EQ(help.code, kExitOk);
  EXPECT_NE(help.out.find("--lang"), std::string::npos);
  EXPECT_NE(help.out.find("Converts the texture coordinates"), std::string::npos);
}

// Two ways for a save to fail after the input has loaded: the output path is a directory, or its
// parent folder doesn't exist. The directory must survive, and the missing parent must not be
// created.
TEST_F(CliTest, FailedSaveExitsOneAndKeepsWhatWasThere) {
  const std::string folder = dir.file("taken");
  fs::create_directory(folder);
  CliRun run = runInProcess({"convert", input, "-o", folder});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(lineCount(run.err), 1u);
  EXPECT_NE(run.err.find(folder), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder));

  const std::string nowhere = dir.file("missing/out.suf");
  run = runInProcess({"convert", input, "-o", nowhere});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_FALSE(fs::exists(nowhere));
}

// Each row converts a different set of attributes and looks at one vertex of skin and one of
// cloth. An attribute left out keeps its V, 255 for skin and 192 for cloth. Without --attr both
// change, and without --passes the result is that of one pass.
TEST_F(CliTest, ConvertsTheNamedAttributesOnlyWithTheWholeRange) {
  const struct {
    const char* name;
    // Arguments put after the common convert call. The form --attr=-dash keeps a name that starts
    // with a dash from standing as an argument of its own. Naming skin twice still gives
    // 245.807440502124, the value of a single conversion.
    std::vector<std::string> extra;
    const char* skinTop;  // V of skin's second vertex
    // The values fit 256 * acos(1 - V / 128) / pi for each pass: 192 becomes 170.667 after one,
    // and 170.667 becomes 155.692 after the second.
    const char* cloth;    // V of cloth's vertex
  } cases[] = {
      {"all", {}, "245.807440502124", "170.666666666667"},
      {"skin", {"--attr", "skin"}, "245.807440502124", "192"},
      {"cloth", {"--attr", "cloth"}, "255", "170.666666666667"},
      {"both, repeated",
       {"--attr", "cloth", "--attr", "skin", "--attr", "skin"},
       "245.807440502124",
       "170.666666666667"},
      {"name with a dash", {"--attr=-dash"}, "255", "192"},
      {"no pass", {"--passes", "0"}, "255", "192"},
      {"two passes", {"--passes", "2", "--attr", "cloth"}, "255", "155.692402680165"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"convert", input, "-o", output};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun run = runInProcess(args);
    // ASSERT stops the test here, because after a failed run the output could still be the file
    // written by the row before, and the checks below would read that.
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string text = readFile(output);
    // The position before the pair and the line end after it pin the whole number, so "255" can't
    // match the start of a longer value.
    EXPECT_NE(text.find(std::string("1 0 0  0 ") + c.skinTop + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("0 1 0  0.5 ") + c.cloth + "\r\n"), std::string::npos) << text;
  }
}

TEST_F(CliTest, EmptyAttributeNameIsAName) {
  // "atr" as the file's last word names an attribute with an empty name.
  writeFile(input, std::string(kShape) + "atr");
  // The empty argument must count as a given name that the file has. With the unchanged shape the
  // same call is a usage error, so "" isn't taken to mean that no --attr was given.
  EXPECT_EQ(runInProcess({"convert", input, "-o", output, "--attr", ""}).code, kExitOk);
  writeFile(input, kShape);
  EXPECT_EQ(runInProcess({"convert", input, "-o", output, "--attr", ""}).code, kExitUsage);
}

// The first uvpoly comes before any atr: it counts among the 3 primitives and 5 vertices, yet its
// -7 doesn't widen the ranges. The vertices are 1 + 2 + 2, as uvpoly takes five numbers for each
// and poly three. The lower end of U is 0 although the smallest U under an attribute is 0.5.
// Attribute y, which comes later in the file, is listed first.
TEST_F(CliTest, InfoCountsEverythingAndListsInListOrder) {
  writeFile(input,
            "obj suf a {\nprim uvpoly ( 0 0 0 -7 -7 )\natr x\nprim poly ( 0 0 0 1 1 1 )\n}\n"
            "obj suf b {\natr y\nprim uvpoly ( 0 0 0 0.5 -0.25  1 1 1 1E15 3 )\n}\n");
  const CliRun run = runInProcess({"info", input});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            "objects: 2\nprimitives: 3\nvertices: 5\nattribute: y\nattribute: x\n"
            "u-range: 0 1E15\nv-range: -0.25 3\nuv-units: texels\n");

  // Names are shown decoded from Shift-JIS, as --json and the messages show
  // them: "タイル" here, and a byte that decodes to nothing as \xNN.
  writeFile(input, "obj suf s {\natr \x83\x5E\x83\x43\x83\x8B\natr a\x80\n}\n");
  const CliRun named = runInProcess({"info", input});
  ASSERT_EQ(named.code, kExitOk) << named.err;
  // The newline before the first name ties the match to the start of a line, and again the
  // attribute that comes last in the file leads.
  EXPECT_NE(named.out.find("\nattribute: a\\x80\nattribute: タイル\n"), std::string::npos)
      << named.out;
}

TEST_F(CliTest, ConvertAndGoWriteTheSameBytes) {
  // The window's Go and the tool's convert run the same steps.
  FakeMainView view;
  app::MainCommands commands(view);
  // The order follows a session in the window: create the form, open the file, change the
  // selection, then press Go.
  commands.FormCreate();
  commands.OpenFile(input);
  ASSERT_EQ(view.rowNames(), (std::vector<std::string>{"-dash", "cloth", "skin"}));
  // Deselecting -dash and cloth leaves skin, to match --attr skin below. The click handler is
  // called afterwards so that the commands see the changed rows.
  view.list.setRowSelected(0, false);
  view.list.setRowSelected(1, false);
  commands.AttributeListClick();
  const std::string byWindow = dir.file("window.suf");
  // The answer to the save dialog has to be queued before GoClick, which asks for the file name
  // while it runs.
  view.saveAnswers.push_back(byWindow);
  commands.GoClick();

  ASSERT_EQ(runInProcess({"convert", input, "-o", output, "--attr", "skin"}).code, kExitOk);
  EXPECT_EQ(readFile(output), readFile(byWindow));
}

// Covers a batch with one bad file, runs refused before any writing, and an input that is missing.
// The folder out is emptied between some steps so that files from an earlier run can't satisfy a
// later check.
TEST_F(CliTest, BatchKeepsGoingAndNeverOverwritesAnInput) {
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in / "sub");
  fs::create_directories(out);
  const std::string a = (in / "a.suf").string();
  const std::string bad = (in / "bad.suf").string();
  const std::string c = (in / "c.suf").string();
  writeFile(a, kShape);
  writeFile(bad, "obj SUF\n");
  writeFile(c, kShape);

  CliRun run = runInProcess({"convert", a, bad, c, "--out-dir", out.string()});
  EXPECT_EQ(run.code, kExitFailure);
  // The two lines are the failure of bad.suf and the summary. c.suf comes after the bad file, so
  // its presence in out shows that the batch went on.
  EXPECT_EQ(lineCount(run.err), 2u);
  EXPECT_NE(run.err.find(bad), std::string::npos);
  EXPECT_NE(run.err.find("\nvemu-cli: 2 converted, 1 failed\n"), std::string::npos) << run.err;
  EXPECT_NE(readFile((out / "a.suf").string()).find("245.807440502124"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "c.suf"));
  EXPECT_FALSE(fs::exists(out / "bad.suf"));

  // Into the inputs' own folder: refused before anything is converted.
  run = runInProcess({"convert", a, c, "--out-dir", in.string()});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_NE(run.err.find("is the input file"), std::string::npos) << run.err;
  // Each output takes the name of its input, so in as the output folder would put a.suf over
  // itself. The unchanged content shows that the refusal came in time.
  EXPECT_EQ(readFile(a), kShape);

  // Two inputs of one name would meet in one output: nothing is written.
  writeFile((in / "sub" / "a.suf").string(), kShape);
  fs::remove_all(out);
  fs::create_directories(out);
  // Both inputs are called a.suf, in different folders, and would both become out/a.suf.
  run = runInProcess({"convert", a, (in / "sub" / "a.suf").string(), "--out-dir", out.string()});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_TRUE(fs::is_empty(out));

  // The output folder has to exist already; a missing one is a usage error and isn't created.
  run = runInProcess({"convert", a, "--out-dir", (dir.path() / "nowhere").string()});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

  // With zero passes the files are still written and counted as successes, but 255 isn't turned
  // into 245.807440502124.
  run = runInProcess({"convert", a, c, "--out-dir", out.string(), "--passes", "0"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(readFile((out / "c.suf").string()).find("245.807440502124"), std::string::npos);

  // An input gone by its turn (listed, then removed) fails alone.
  const std::string gone = (in / "gone.suf").string();
  fs::remove_all(out);
  fs::create_directories(out);
  // The missing file is placed first, so a.suf is converted only if the batch carries on after the
  // failure. The result is kExitFailure, not the kExitUsage of the refused batches above.
  run = runInProcess({"convert", gone, a, "--out-dir", out.string()});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find("vemu-cli: " + gone + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 converted, 1 failed"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(out / "a.suf"));
  EXPECT_FALSE(fs::exists(out / "gone.suf"));
}

}  // namespace
}  // namespace vemu::cli
