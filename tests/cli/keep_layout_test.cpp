// convert --keep-layout: the input's own bytes with only the V numbers that
// changed written anew, checked against the default conversion on every
// conformance sample and on small files of every layout.

#include "keep_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli.h"
#include "cli_test_support.h"
#include "conformance_samples.h"
#include "core/attribute_selection.h"
#include "core/conversion.h"
#include "zark/errors.h"
#include "zark/number_parse.h"
#include "zark/number_text.h"
#include "zark/shape_reader.h"
#include "zark/token_reader.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;
using testing::CliRun;
using testing::kConformance;
using testing::runInProcess;
using testing::sampleNames;

namespace fs = std::filesystem;

// Holds a kept-layout output against three things: the input's bytes, the model converted directly
// through the core functions, and the default output. convertBothWays produces the two files, and
// expectOnlyVChanged compares them as numbers, as tokens and as lines, so a stray edit shows up
// even where it leaves the numbers alone. Numbers are compared bit by bit, which tells 0 from -0.
// The KeptLayoutRun tests then take one plain file conversion as the reference and expect the same
// bytes from pipes, devices, batches and in-place runs.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Flattens the model into one list in forEachVertex order, so vertices of two models can be paired
// by index. The pointers lead into the model, which must outlive the list.
std::vector<const TZARK_Vertex*> verticesOf(const TZARK_Object* shape) {
  std::vector<const TZARK_Vertex*> out;
  forEachVertex(shape, [&](const TZARK_Primitive&, const TZARK_Vertex& v) { out.push_back(&v); });
  return out;
}

// The tokens of `text` as the reader cuts them.
std::vector<std::string> tokensOf(const std::string& text) {
  // The token reader is state shared by the whole process, not an object, so it is reset before
  // and after use; tokens of one text must not run into the next call or into a later load.
  resetTokenReader();
  openTokenReaderOnMemory(text);
  std::vector<std::string> out;
  // An empty token marks the end of the text. Each view is copied into a string before the next
  // read.
  for (std::string_view t = readTokenView(""); !t.empty(); t = readTokenView("")) {
    out.emplace_back(t);
  }
  resetTokenReader();
  return out;
}

// The lines of `text`, each with its line end (CR LF, CR or LF).
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    // Steps over the LF of a CR LF so the pair stays one line end: "a\r\nb" gives "a\r\n" and "b",
    // not three pieces.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(text.substr(start, i + 1 - start));
    start = i + 1;
  }
  // A last line without a line end is kept as well. Text that ends in a line end adds no empty
  // line, so the pieces joined together are always the text again.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The model of `text` converted `passes` times, every attribute selected,
// as convert converts it.
ShapePtr convertedModel(const std::string& text, unsigned passes) {
  ShapePtr shape(loadShapeFromBytes(text));
  app::AttributeRows rows;
  app::UVRange range;
  // The order matters: the range is computed from the rows, and the sphere from the range, once
  // before all passes. convertSelected gets just the rows, which lead back into the shape, so the
  // shape returned is the converted one.
  app::FillAttributeList(shape.get(), rows);
  app::ComputeUVRange(rows, range);
  app::convertSelected(rows, app::sphereOfRange(range, app::SphereExtent::kClassic), passes);
  return shape;
}

// `kept`, the kept-layout conversion of `input` (one pass), against the
// conversion of the model and against `canonical`, the default output:
//  - read back, every V that the conversion changed is the default output's
//    V, and every other number is the input's exact value;
//  - the only tokens that differ from the input's are the changed V
//    numbers, in order, as the number text writes them;
//  - the lines are the input's lines, and only lines with a new V differ.
// The default output is compared where it reads back: it cannot where the
// rounding to 15 digits takes a number beyond the double range, or where a
// name it writes is empty.
void expectOnlyVChanged(const std::string& input, const std::string& kept,
                        const std::string& canonical) {
  ShapePtr original(loadShapeFromBytes(input));
  ShapePtr converted = convertedModel(input, 1);
  ShapePtr keptBack(loadShapeFromBytes(kept));
  ShapePtr canonicalBack;
  // If the default output does not read back, canonicalBack stays null and the size check further
  // down skips the comparison with it.
  try {
    canonicalBack.reset(loadShapeFromBytes(canonical));
  } catch (const ZarkError&) {
  }
  const auto was = verticesOf(original.get());
  const auto now = verticesOf(keptBack.get());
  const auto want = verticesOf(converted.get());
  const auto defaults = verticesOf(canonicalBack.get());
  // Must hold before now[i] is indexed in the walk below.
  ASSERT_EQ(now.size(), was.size());
  std::vector<std::string> newV;
  std::size_t i = 0;
  forEachVertex(original.get(), [&](const TZARK_Primitive& prim, const TZARK_Vertex& a) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    const TZARK_Vertex& b = *now[i];
    const TZARK_Vertex& c = *want[i];
    for (auto field : {&TZARK_Vertex::X, &TZARK_Vertex::Y, &TZARK_Vertex::Z, &TZARK_Vertex::NX,
                       &TZARK_Vertex::NY, &TZARK_Vertex::NZ, &TZARK_Vertex::U}) {
      // Compared by bits because these numbers must come through untouched, down to the last digit
      // and the sign of a zero.
      EXPECT_TRUE(sameBits(a.*field, b.*field));
    }
    if (prim.Kind == pkUVPoly || prim.Kind == pkUVShade) {
      if (sameBits(a.V, c.V)) {
        EXPECT_TRUE(sameBits(b.V, a.V));
      } else {
        // The file holds the number as text, which may be rounded, so the value read back is
        // compared with the parsed text and not with c.V itself. The texts are also collected in
        // file order for the token check.
        newV.push_back(NumberText(c.V, '.'));
        EXPECT_TRUE(sameBits(b.V, parseNumber(newV.back())));
        if (defaults.size() == now.size()) {
          EXPECT_TRUE(sameBits(b.V, defaults[i]->V));
        }
      }
    }
    ++i;
  });

  const std::vector<std::string> before = tokensOf(input);
  const std::vector<std::string> after = tokensOf(kept);
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::string> changedTokens;
  for (std::size_t k = 0; k < after.size(); ++k) {
    if (after[k] != before[k]) changedTokens.push_back(after[k]);
  }
  // Equal lists mean that each changed token is a new V, in the right place in the order, and that
  // no name, keyword or other number was rewritten.
  EXPECT_EQ(changedTokens, newV);

  const std::vector<std::string> linesBefore = linesOf(input);
  const std::vector<std::string> linesAfter = linesOf(kept);
  ASSERT_EQ(linesAfter.size(), linesBefore.size());
  std::size_t changedLines = 0;
  for (std::size_t k = 0; k < linesAfter.size(); ++k) {
    if (linesAfter[k] == linesBefore[k]) continue;
    ++changedLines;
    // Same line end: a changed line differs in its numbers only.
    const auto end = [](const std::string& line) {
      // For a line that is nothing but its line end, find_last_not_of gives npos, and npos + 1
      // wraps to 0, so the whole line counts as the end.
      return line.substr(line.find_last_not_of("\r\n") + 1);
    };
    EXPECT_EQ(end(linesAfter[k]), end(linesBefore[k]));
  }
  // One line can hold the V of several vertices, so there may be fewer changed lines than new
  // numbers, but never more.
  EXPECT_LE(changedLines, newV.size());
  EXPECT_EQ(changedLines == 0, newV.empty());
}

// Converts `input` with and without --keep-layout; checks both succeed.
struct Conversions {
  std::string kept;
  std::string canonical;
};

// Runs the same input and pass count twice, differing only in --keep-layout. The two file names
// are reused on each call in a folder, so the texts are returned and not the paths. EXPECT is used
// because ASSERT needs a function that returns void.
Conversions convertBothWays(const TempDir& dir, const std::string& input, int passes) {
  const std::string kept = dir.file("kept.suf");
  const std::string canonical = dir.file("canonical.suf");
  const std::string n = std::to_string(passes);
  const CliRun a = runInProcess({"convert", input, "-o", kept, "--passes", n, "--keep-layout"});
  EXPECT_EQ(a.code, kExitOk) << a.err;
  const CliRun b = runInProcess({"convert", input, "-o", canonical, "--passes", n});
  EXPECT_EQ(b.code, kExitOk) << b.err;
  return {readFile(kept), readFile(canonical)};
}

class KeptLayoutSample : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptLayoutSample, ZeroPassesKeepEveryByteAndOnePassChangesOnlyV) {
  TempDir dir;
  const std::string input = (kConformance / "inputs" / (GetParam() + ".suf")).string();
  const std::string bytes = readFile(input);
  // With no passes there is no V to rewrite, so the output must be the input byte for byte,
  // comments and line ends included.
  EXPECT_EQ(convertBothWays(dir, input, 0).kept, bytes);
  const Conversions once = convertBothWays(dir, input, 1);
  expectOnlyVChanged(bytes, once.kept, once.canonical);
}

// The list is read from the samples folder when the tests are registered, so a new sample is
// tested without a change here.
INSTANTIATE_TEST_SUITE_P(Conformance, KeptLayoutSample, ::testing::ValuesIn(sampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& row) {
                           // GoogleTest refuses duplicate test names, so samples must differ
                           // within their first nine characters.
                           std::string name = row.param.substr(0, 9);  // "valid-000"
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(KeptLayoutCli, FilesOfEveryLayout) {
  struct Case {
    const char* name;
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
    {"comments",       "/* a shape */\r\nobj suf ball {\r\natr skin /* the */\r\nprim uvpoly ( /*\r\n*/"
                       "\r\n  0 0 0  0 0 /* pole */\r\n  1 0 0  1 0.2/*split*/5\r\n  1 1 0  1 /*c*/0.75\r\n"
                       "  0 1 1  0 1\r\n)\r\n}\r\n/* end */"},
    {"lf",             "obj suf ball {\n atr skin\n prim uvshade (\n  0 0 0  0 0 1  0 0\n"
                       "  0 0 1  0 0 1  0 0.25\n  0 0 2  0 0 1  0 1\n )\n}\n"},
    {"cr",             "obj suf ball {\ratr skin\rprim uvpoly (\r0 0 0 0 0\r1 0 0 1 0.25\r1 1 0 1 1\r)\r}"},
    {"glued braces",   "obj suf ball{ {\r\natr skin\r\nprim uvpoly (0 0 0 0 0 1 0 0 1 0.25\r\n"
                       "1 1 0 1 1 )prim uvpoly(9 1 2 3 )}trailing"},
    {"shift-jis",      "obj suf \x8B\x85\x83\x7B {\r\natr \x94\xE7\x83\x5B\r\nprim uvpoly (\r\n"
                       "0 0 0 0 0\r\n1 0 0 1 0.25\r\n1 1 0 1 1\r\n)\r\natr \x90\xD4\r\nprim uvpoly ( 0 0 0 0 0.5 )\r\n}\r\n"},
    {"17 digits",      "obj suf ball {\r\natr skin\r\nprim uvpoly (\r\n"
                       "  0.10000000000000001 1.0000000000000002 3  0.33333333333333331 0\r\n"
                       "  1 0 0  1 0.12345678901234567\r\n  1 1 0  1 1\r\n)\r\n}\r\n"},
  };
  // clang-format on
  TempDir dir;
  const std::string input = dir.file("in.suf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(input, c.text);
    // The default output rounds to 15 digits and would turn 1.0000000000000002 into 1; here even
    // such digits, and the text after the last brace, must survive.
    EXPECT_EQ(convertBothWays(dir, input, 0).kept, c.text);
    const Conversions once = convertBothWays(dir, input, 1);
    expectOnlyVChanged(c.text, once.kept, once.canonical);
    EXPECT_NE(once.kept, c.text);  // something did change
  }
}

class KeptLayoutRun : public testing::ShapeFileTest {
 protected:
  // kShape is static, so it can be handed to the base constructor before this object's own part
  // exists.
  KeptLayoutRun() : testing::ShapeFileTest(kShape) {}
  static constexpr const char* kShape =
      "/* three rows */\nobj suf s {\natr skin\nprim uvpoly ( 0 0 0  0 64  1 0 0  0 255 )\n"
      "atr cloth\nprim uvpoly ( 0 1 0  0.5 192 )\n}\n";

  // Converts to an ordinary file and returns the bytes that the other ways of writing must match.
  // It uses a path of its own, so `output` does not exist until the test writes it.
  std::string keptOnce() {
    const std::string path = dir.file("reference.suf");
    const CliRun run = runInProcess({"convert", input, "-o", path, "--keep-layout"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    return readFile(path);
  }
};

TEST_F(KeptLayoutRun, VerboseSaysTheLayoutWasKept) {
  const CliRun run = runInProcess({"convert", input, "-o", output, "--keep-layout", "-v"});
  EXPECT_EQ(run.code, kExitOk);
  // V runs from 64 to 255, an extent of 191, and d is the extent plus 1, so 192.
  EXPECT_EQ(run.err, "vemu-cli: " + input +
                         ": converted 2 attributes ('cloth', 'skin'), 3 vertices, V 64..255, "
                         "d 192, texel units, kept the layout\n");
}

TEST_F(KeptLayoutRun, StandardStreamsAndPipes) {
  const std::string expected = keptOnce();
  const std::string tool = testing::quoted(VEMU_CLI_EXE);
  const std::string out = testing::quoted(output);
  const std::string in = testing::quoted(input);
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The first command's input is a pipe, which cannot be read a second time, while the second's is
  // a redirected file. In the last, cat must already run in the background, since opening a fifo
  // for writing blocks until a reader opens it; wait then lets cat finish before the output is
  // read.
  for (const std::string& command : {
           "cat " + in + " | " + tool + " convert - -o - --keep-layout > " + out,
           tool + " convert - -o " + out + " --keep-layout < " + in,
           tool + " convert " + in + " -o - --keep-layout > " + out,
           tool + " convert " + in + " -o /dev/stdout --keep-layout | cat > " + out,
           "cat " + testing::quoted(fifo) + " > " + out + " & " + tool + " convert " + in + " -o " +
               testing::quoted(fifo) + " --keep-layout && wait",
       }) {
    SCOPED_TRACE(command);
    // Removed first so that a result left by the previous command cannot pass for this one's.
    fs::remove(output);
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(output), expected);
  }
}

TEST_F(KeptLayoutRun, StreamThatCannotBeKeptIsAFailureOfTheInput) {
  // TMPDIR is set for the tool alone and names a folder that does not exist, so the copy of the
  // piped input cannot be made. The tool comes last in the pipeline, so the shell returns its exit
  // code.
  const std::string command =
      "cat " + testing::quoted(input) + " | TMPDIR=/nonexistent-vemu-folder " +
      testing::quoted(VEMU_CLI_EXE) + " convert - -o " + testing::quoted(output) +
      " --keep-layout 2> " + testing::quoted(dir.file("err.txt"));
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitFailure);
  EXPECT_EQ(readFile(dir.file("err.txt")),
            "vemu-cli: -: cannot keep a copy of the input to keep its layout: No such file or "
            "directory; nothing written\n");
  EXPECT_FALSE(fs::exists(output));
}

// An output path that names a stream takes the kept text as it comes, as
// "-o -" does; a stream that refuses it fails the output.
TEST_F(KeptLayoutRun, DevicesAtTheOutputPathAreWrittenAsStreams) {
  const std::string expected = keptOnce();
  // /dev/stdout and /dev/fd/1 must reach the stream passed to runCli, since run.out catches the
  // text. /dev/null takes everything and shows nothing, and /dev/full fails writes with "No space
  // left on device".
  const struct {
    const char* output;
    int code;
    std::string out;
    std::string err;
  } cases[] = {
      {"/dev/stdout", kExitOk, expected, ""},
      {"/dev/fd/1", kExitOk, expected, ""},
      {"/dev/null", kExitOk, "", ""},
      {"/dev/full", kExitFailure, "",
       "vemu-cli: /dev/full: cannot write: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const CliRun run = runInProcess({"convert", input, "-o", c.output, "--keep-layout"});
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// Calls the text functions directly with made-up results, so no conversion runs. The ending
// depends on where the output went: a file reports that nothing was written, standard output is
// called incomplete, and another stream is named by its path. The system's error text stays in
// English inside the Japanese message.
TEST(KeptLayoutTexts, FailuresInBothLanguages) {
  KeptLayoutResult changed;
  changed.problem = KeptLayoutProblem::kInputChanged;
  KeptLayoutResult unreadable;
  unreadable.problem = KeptLayoutProblem::kInputUnreadable;
  unreadable.errnoValue = EIO;
  const auto en = app::Language::kEnglish;
  const auto ja = app::Language::kJapanese;
  const std::string pipe = "out.fifo";
  EXPECT_EQ(keptLayoutFailureText(changed, en, KeptOutput::kFile, pipe),
            "the file changed while it was converted, so its layout cannot be kept; nothing "
            "written");
  EXPECT_EQ(keptLayoutFailureText(changed, ja, KeptOutput::kStandardOutput, "-"),
            "変換の間にファイルが変わったため、レイアウトを保てません。"
            "標準出力に書いたものは不完全です。");
  EXPECT_EQ(keptLayoutFailureText(unreadable, en, KeptOutput::kStandardOutput, "-"),
            "cannot read the file again to keep its layout: Input/output error; what reached "
            "standard output is incomplete");
  EXPECT_EQ(keptLayoutFailureText(unreadable, ja, KeptOutput::kFile, pipe),
            "レイアウトを保つためにファイルを読み直せませんでした: Input/output "
            "error。何も書き込んでいません。");
  EXPECT_EQ(keptLayoutFailureText(changed, en, KeptOutput::kStream, pipe),
            "the file changed while it was converted, so its layout cannot be kept; what "
            "reached 'out.fifo' is incomplete");
  EXPECT_EQ(keptLayoutFailureText(unreadable, ja, KeptOutput::kStream, pipe),
            "レイアウトを保つためにファイルを読み直せませんでした: Input/output "
            "error。「out.fifo」に書いたものは不完全です。");
  EXPECT_EQ(keptStreamFailureText(ENOSPC, ja),
            "レイアウトを保つための入力の控えを作れませんでした: No space left on "
            "device。何も書き込んでいません。");
}

TEST_F(KeptLayoutRun, InPlaceAndBatches) {
  // The reference and the batch come first, because the in-place run replaces the input that both
  // of them read.
  const std::string expected = keptOnce();
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  const CliRun batch =
      runInProcess({"convert", input, "--out-dir", out.string(), "-j", "1", "-q", "--keep-layout"});
  EXPECT_EQ(batch.code, kExitOk) << batch.err;
  EXPECT_EQ(readFile((out / "shape.suf").string()), expected);

  const CliRun inPlace =
      runInProcess({"convert", input, "-o", input, "--in-place", "--keep-layout"});
  EXPECT_EQ(inPlace.code, kExitOk) << inPlace.err;
  // Input and output are the same path here, so the old bytes that supply the layout must be in
  // hand before the file is replaced.
  EXPECT_EQ(readFile(input), expected);
}

}  // namespace
}  // namespace vemu::cli
