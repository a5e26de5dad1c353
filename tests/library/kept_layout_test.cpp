#include "zark/kept_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "writer_test_support.h"
#include "zark/number_parse.h"
#include "zark/number_text.h"
#include "zark/shape_reader.h"
#include "zark/work_watch.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::writeFile;

struct StringSink final : TextSink {
  bool write(const char* data, std::size_t size) noexcept override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// Shape text in memory, loaded under a recording.
struct KeptText {
  explicit KeptText(std::string bytes)
      : text(std::move(bytes)), input(KeptLayoutInput::bytes(text)) {
    KeptLayoutRecording recording(input);
    shape.reset(loadShapeFromBytes(text));
  }
  // The kept-layout text of the model as it is now.
  std::string write(KeptLayoutResult& result) const {
    StringSink sink;
    EXPECT_TRUE(writeKeptLayoutText(input, shape.get(), sink, result));
    return sink.text;
  }
  std::string write() const {
    KeptLayoutResult result;
    return write(result);
  }

  const std::string text;
  KeptLayoutInput input;
  ShapePtr shape;
};

// The V of every vertex that has one, in file order.
std::vector<TZARK_Vertex*> vVertices(const TZARK_Object* shape) {
  std::vector<TZARK_Vertex*> out;
  forEachVertex(shape, [&](const TZARK_Primitive& prim, TZARK_Vertex& v) {
    if (prim.Kind == pkUVPoly || prim.Kind == pkUVShade) out.push_back(&v);
  });
  return out;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class KeptLayoutTest : public test_support::TempFolderTest {};

// Nothing changed: every byte the reader tolerates comes out as it went in.
TEST_F(KeptLayoutTest, UnchangedModelGivesTheInputBytes) {
  struct Case {
    const char* name;
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
    {"comments",         "/* head */\r\nobj suf a { /* x */\r\natr r/**/\r\nprim uvpoly ( /* c\r\n */\r\n"
                         "  0 0 0  0 0.2/*x*/5\r\n  1 0 0  1 /*a*/0.5\r\n  2 0 0  1 0.75/*b*/\r\n) } /* open"},
    {"lf",               "obj suf a {\n prim uvshade (\n  0 0 0  0 0 1  0 0.25\n )\n}\n"},
    {"cr",               "obj suf a {\rprim uvpoly (\r0 0 0 0 0.25\r)\r}\r\r"},
    {"mixed line ends",  "obj suf a {\r\nprim uvpoly (\n0 0 0 0 0.25\r0 1 0 1 1\r\n)}"},
    {"glued braces",     "obj suf cube{\r\nprim uvpoly (0 0 0 0 0.5 )prim uvpoly(9 1 2 3 )}"},
    {"shift-jis names",  "obj suf \x83\x7B\x83\x5B {\r\natr \x90\xD4\x82\xA2\r\nprim uvpoly ( 0 0 0 0 1 )\r\n}\r\n"},
    {"17 digits",        "obj suf a {\r\nprim uvpoly (\r\n 0.10000000000000001 1.0000000000000002 3"
                         " 0.33333333333333331 0.12345678901234567\r\n)\r\n}\r\n"},
    {"end of file byte", "obj suf a { prim uvpoly ( 0 0 0 0 0.5 ) }\r\n\x1A" "garbage ) 0.5 \xFF"},
    {"no final line end","obj suf a { prim uvpoly ( 0 0 0 0 +.5e ) }"},
    {"after the shape",  "obj suf a { prim uvpoly ( 0 0 0 0 5. ) }\r\nstray words 1 2 3\r\n\r\n"},
    {"unknown kinds",    "obj suf a { prim line ( 0 0 0 ) prim shade ( 0 0 0 0 0 1 ) }"},
    {"no object",        "/* only a comment */ stray\r\n"},
    {"empty",            ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeptText kept(c.text);
    KeptLayoutResult result;
    EXPECT_EQ(kept.write(result), c.text);
    EXPECT_EQ(result.vNumbers, vVertices(kept.shape.get()).size());
    EXPECT_EQ(result.rewritten, 0u);
  }
}

TEST_F(KeptLayoutTest, OnlyTheVNumbersThatChangedAreWrittenAnew) {
  const KeptText kept(
      "obj suf a { /* keep */\r\n"
      "prim uvpoly (\r\n"
      "  0.10000000000000001 0 0  1.0000000000000002 0.5\r\n"  // V changes
      "  0 0 0  0 0.12345678901234567\r\n"                     // V stays: all 17 digits stay
      "  0 0 0  0 -0\r\n"                                      // -0 becomes 0
      "  0 0 0  0 0.2/*x*/5\r\n"                               // split by a comment
      "  0 0 0  0 /*a*/0.5\n"                                  // a comment glued before
      "  0 0 0  0 0.5/*b*/\r\n"                                // and after
      "  0 0 0  0\r 0.50 )\r\n"                                // a vertex over two lines
      "prim shade ( 0 0 0 0 0 1 ) prim uvshade (0 0 0 0 0 1 0 1e0 )}\r\n");
  const std::vector<TZARK_Vertex*> v = vVertices(kept.shape.get());
  ASSERT_EQ(v.size(), 8u);
  v[0]->V = 0.75;
  v[2]->V = 0.0;
  v[3]->V = 1.0 / 3;
  v[4]->V = -2.5e-10;
  v[5]->V = 2;
  v[6]->V = 0.5;  // the same value as "0.50"
  v[7]->V = 1e15;
  KeptLayoutResult result;
  EXPECT_EQ(kept.write(result),
            "obj suf a { /* keep */\r\n"
            "prim uvpoly (\r\n"
            "  0.10000000000000001 0 0  1.0000000000000002 0.75\r\n"
            "  0 0 0  0 0.12345678901234567\r\n"
            "  0 0 0  0 0\r\n"
            "  0 0 0  0 0.333333333333333/*x*/\r\n"
            "  0 0 0  0 /*a*/-2.5E-10\n"
            "  0 0 0  0 2/*b*/\r\n"
            "  0 0 0  0\r 0.50 )\r\n"
            "prim shade ( 0 0 0 0 0 1 ) prim uvshade (0 0 0 0 0 1 0 1E15 )}\r\n");
  EXPECT_EQ(result.vNumbers, 8u);
  EXPECT_EQ(result.rewritten, 6u);
}

// Text of every shape the reader takes: blanks, line ends and comments of
// every form between and inside the tokens, numbers of every form. Large
// enough that the reader refills its buffer many times and that the notes
// go to their temporary file.
std::string randomShape(std::mt19937& random, int vertices) {
  std::uniform_int_distribution<int> pick(0, 99);
  const auto gap = [&] {
    switch (pick(random) % 10) {
      case 0:
        return std::string("\r\n");
      case 1:
        return std::string("\n  ");
      case 2:
        return std::string("\r");
      case 3:
        return std::string(" /* note */ ");
      case 4:
        return std::string("\t/* two\r\nlines */\t");
      default:
        return std::string(" ");
    }
  };
  const auto number = [&] {
    std::uniform_real_distribution<double> value(-100, 100);
    char text[64];
    switch (pick(random) % 6) {
      case 0:
        std::snprintf(text, sizeof text, "%.17g", value(random));
        break;
      case 1:
        std::snprintf(text, sizeof text, "%+.3e", value(random));
        break;
      case 2:
        std::snprintf(text, sizeof text, "%d.", pick(random));
        break;
      case 3:
        std::snprintf(text, sizeof text, "-.%02d", pick(random));
        break;
      default:
        std::snprintf(text, sizeof text, "%.6f", value(random));
        break;
    }
    std::string word = text;
    // Now and then a comment inside the number, or glued to it.
    const int where = pick(random);
    if (where < 5 && word.size() > 2) word.insert(word.size() / 2, "/*in*/");
    if (where >= 5 && where < 8) word = "/*before*/" + word;
    if (where >= 8 && where < 11) word += "/*after*/";
    return word;
  };
  static const char* const kKinds[] = {"uvshade", "uvpoly", "poly", "shade", "odd"};
  static const int kCounts[] = {8, 5, 3, 6, 3};
  std::string text = "/* made for a test */\r\nobj suf first {\r\n";
  int made = 0;
  while (made < vertices) {
    if (pick(random) < 2) text += "}\r\nobj suf o" + std::to_string(made) + gap() + "{" + gap();
    if (pick(random) < 10) text += "atr a" + std::to_string(pick(random) % 7) + gap();
    const int kind = pick(random) % 5;
    text += std::string("prim ") + kKinds[kind] + gap() + "(" + gap();
    for (int n = 1 + pick(random) % 6; n > 0; --n, ++made) {
      for (int k = 0; k < kCounts[kind]; ++k) text += number() + gap();
    }
    text += ")" + gap();
  }
  return text + "}\r\n";
}

// Every field of every vertex, bit for bit; false names the first difference.
testing::AssertionResult sameVertices(const TZARK_Object* a, const TZARK_Object* b) {
  std::vector<const TZARK_Vertex*> left;
  forEachVertex(a, [&](const TZARK_Primitive&, const TZARK_Vertex& v) { left.push_back(&v); });
  std::size_t i = 0;
  bool same = true;
  forEachVertex(b, [&](const TZARK_Primitive&, const TZARK_Vertex& v) {
    if (!same) return;
    if (i >= left.size()) {
      same = false;
      return;
    }
    const TZARK_Vertex& w = *left[i++];
    for (auto field : {&TZARK_Vertex::X, &TZARK_Vertex::Y, &TZARK_Vertex::Z, &TZARK_Vertex::NX,
                       &TZARK_Vertex::NY, &TZARK_Vertex::NZ, &TZARK_Vertex::U, &TZARK_Vertex::V}) {
      same = same && sameBits(v.*field, w.*field);
    }
  });
  if (same && i == left.size()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "vertex " << i << " differs";
}

// Read back, the text is the converted model: a new V as its number text
// reads, every other number with its exact value.
TEST_F(KeptLayoutTest, ReadsBackAsTheConvertedModel) {
  std::mt19937 random(20261217);
  const std::string text = randomShape(random, 80'000);
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir != nullptr ? tmpdir : "";
  // Once with the notes in their temporary file, once in memory where there
  // is no folder to make that file in.
  for (const char* folder : {"/tmp", "/nonexistent-vemu-folder"}) {
    SCOPED_TRACE(folder);
    ::setenv("TMPDIR", folder, 1);
    KeptText kept(text);
    if (tmpdir != nullptr) {
      ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    ASSERT_NE(kept.shape, nullptr);
    const std::vector<TZARK_Vertex*> v = vVertices(kept.shape.get());
    ASSERT_EQ(kept.input.vNumbersNoted(), v.size());
    ASSERT_GT(v.size(), 25'000u);  // some hundred KiB of notes
    std::uniform_int_distribution<int> pick(0, 3);
    for (TZARK_Vertex* vertex : v) {
      if (pick(random) == 0) continue;  // a quarter keep their V
      vertex->V = std::ldexp(vertex->V + 1.0 / 3, pick(random) - 2);
      // What the number text of the new value reads back as.
      vertex->V = parseNumber(NumberText(vertex->V, '.'));
    }
    KeptLayoutResult result;
    const std::string out = kept.write(result);
    EXPECT_EQ(result.vNumbers, v.size());
    ShapePtr back(loadShapeFromBytes(out));
    EXPECT_TRUE(sameVertices(back.get(), kept.shape.get()));
    // Only V numbers moved: the text outside them is the input's.
    EXPECT_LT(out.size(), text.size() + 16 * v.size());
  }
}

TEST_F(KeptLayoutTest, SavesLikeSaveShapeAndRefusesAnInputThatChanged) {
  const fs::path input = dir_ / "in.suf";
  const fs::path output = dir_ / "out.suf";
  const std::string text = "obj suf a {\n/* c */ prim uvpoly ( 0 0 0 0 0.5 ) }\n";
  writeFile(input, text);
  KeptLayoutInput kept = KeptLayoutInput::file(input.string());
  EXPECT_NE(kept.loadPath(), input.string());  // read through the file it holds open
  ShapePtr shape;
  {
    KeptLayoutRecording recording(kept);
    shape.reset(LoadShape(kept.loadPath()));
  }
  ASSERT_NE(shape, nullptr);
  vVertices(shape.get())[0]->V = 0.25;
  const std::string expected = "obj suf a {\n/* c */ prim uvpoly ( 0 0 0 0 0.25 ) }\n";

  // A failed save leaves the old file and nothing else.
  writeFile(output, "old");
  detail::setWriteFailureAfterBytes(10);
  SaveFailure why;
  KeptLayoutResult result;
  EXPECT_FALSE(saveKeptLayout(output.string(), kept, shape.get(), why, result));
  EXPECT_EQ(why.cause, SaveFailureCause::kDiskFull);
  EXPECT_EQ(result.problem, KeptLayoutProblem::kNone);
  EXPECT_EQ(readFile(output), "old");
  EXPECT_EQ(folderEntries(), (std::set<std::string>{"in.suf", "out.suf"}));
  detail::setWriteFailureAfterBytes(detail::kNoWriteFailure);

  EXPECT_TRUE(saveKeptLayout(output.string(), kept, shape.get(), why, result));
  EXPECT_EQ(readFile(output), expected);
  SaveGroup group;
  EXPECT_TRUE(
      addKeptLayout(group, 7, (dir_ / "grouped.suf").string(), kept, shape.get(), why, result));
  // A file taken back from its group leaves nothing behind.
  EXPECT_TRUE(
      addKeptLayout(group, 8, (dir_ / "dropped.suf").string(), kept, shape.get(), why, result));
  EXPECT_EQ(group.drop(8), 1U);
  const std::vector<SaveGroup::Result> committed = group.commit();
  ASSERT_EQ(committed.size(), 1U);
  EXPECT_EQ(committed[0].tag, 7U);
  EXPECT_TRUE(committed[0].saved);
  EXPECT_EQ(readFile(dir_ / "grouped.suf"), expected);

  // Rewritten in place after the load: not the text the model came from.
  writeFile(input, "obj suf a {\n/* c */ prim uvpoly ( 0 0 0 0 0.5 ) }\n\n");
  writeFile(output, "old");
  EXPECT_FALSE(saveKeptLayout(output.string(), kept, shape.get(), why, result));
  EXPECT_EQ(result.problem, KeptLayoutProblem::kInputChanged);
  EXPECT_EQ(readFile(output), "old");
  EXPECT_EQ(folderEntries(), (std::set<std::string>{"grouped.suf", "in.suf", "out.suf"}));
}

// An edit of the same length whose modification time is set back, as
// `touch -r` does, still changed the file: the copy would mix the edited
// text with V computed from the old.
TEST_F(KeptLayoutTest, EditWithItsModificationTimeSetBackIsRefused) {
  const fs::path input = dir_ / "in.suf";
  const fs::path output = dir_ / "out.suf";
  writeFile(input, "obj suf a { prim uvpoly ( 0 0 0 0 0.5 ) }\n");
  struct stat before {};
  ASSERT_EQ(::stat(input.c_str(), &before), 0);
  KeptLayoutInput kept = KeptLayoutInput::file(input.string());
  ShapePtr shape;
  {
    KeptLayoutRecording recording(kept);
    shape.reset(LoadShape(kept.loadPath()));
  }
  ASSERT_NE(shape, nullptr);
  vVertices(shape.get())[0]->V = 0.25;
  // File times come from a coarse clock: wait for it to move on, so that
  // the edit's change time differs from the one noted.
  for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                       now.tv_sec == before.st_ctim.tv_sec &&
                       now.tv_nsec == before.st_ctim.tv_nsec;) {
    std::this_thread::yield();
  }
  writeFile(input, "obj suf a { prim uvpoly ( 9 0 0 0 0.5 ) }\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(input.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  writeFile(output, "old");
  SaveFailure why;
  KeptLayoutResult result;
  EXPECT_FALSE(saveKeptLayout(output.string(), kept, shape.get(), why, result));
  EXPECT_EQ(result.problem, KeptLayoutProblem::kInputChanged);
  EXPECT_EQ(readFile(output), "old");
}

// A model loaded plainly gets its notes afterwards from a second load of the
// file held open: the same text as when the load noted them, also with the
// notes spilled to their file, after a second load that stopped half-way
// and after notes of another text; a file changed since it was
// opened is refused unread.
TEST_F(KeptLayoutTest, NotesTakenAfterAPlainLoadWriteTheSameText) {
  const fs::path input = dir_ / "in.suf";
  // Enough vertices for the notes to leave memory for their file.
  std::string text = "obj suf big {\r\natr a\r\n";
  for (int i = 0; i < 30000; ++i) {
    text +=
        "prim uvpoly ( 0 0 0  0 0." + std::to_string(i % 97 + 1) + "  /* v */ 1 0 0 1 0.5 )\r\n";
  }
  text += "}\r\n";
  writeFile(input, text);
  const auto convert = [](TZARK_Object* shape) {
    for (TZARK_Vertex* v : vVertices(shape)) v->V = v->V / 2;
  };
  std::string expected;
  {
    KeptLayoutInput recorded = KeptLayoutInput::file(input.string());
    ShapePtr shape;
    {
      KeptLayoutRecording recording(recorded);
      shape.reset(LoadShape(recorded.loadPath()));
    }
    ASSERT_NE(shape, nullptr);
    convert(shape.get());
    StringSink sink;
    KeptLayoutResult result;
    ASSERT_TRUE(writeKeptLayoutText(recorded, shape.get(), sink, result));
    expected = sink.text;
  }
  ASSERT_NE(expected, text);

  KeptLayoutInput kept = KeptLayoutInput::file(input.string());
  ShapePtr shape(LoadShape(kept.loadPath()));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(kept.vNumbersNoted(), 0u);
  // A second load stopped at the watch's request leaves no notes behind.
  {
    WorkWatch watch;
    watch.stopRequested = true;
    setLoadWatch(&watch);
    KeptLayoutResult result;
    EXPECT_THROW((void)noteVNumbersAgain(kept, result), WorkStopped);
    setLoadWatch(nullptr);
    EXPECT_EQ(kept.vNumbersNoted(), 0u);
  }
  // Notes of another text, spilled to the notes' file, are all replaced.
  {
    const fs::path other = dir_ / "other.suf";
    std::string spaced = text;
    for (std::size_t at = spaced.find("0.5"); at != std::string::npos;
         at = spaced.find("0.5", at + 4)) {
      spaced.insert(at, " ");
    }
    writeFile(other, spaced);
    KeptLayoutRecording recording(kept);
    const ShapePtr dropped(LoadShape(other.string()));
    EXPECT_EQ(kept.vNumbersNoted(), 60000u);
  }
  KeptLayoutResult noted;
  ASSERT_EQ(noteVNumbersAgain(kept, noted), KeptLayoutProblem::kNone);
  EXPECT_EQ(kept.vNumbersNoted(), 60000u);
  convert(shape.get());
  StringSink sink;
  KeptLayoutResult result;
  ASSERT_TRUE(writeKeptLayoutText(kept, shape.get(), sink, result));
  EXPECT_TRUE(sink.text == expected);

  writeFile(input, text + "\r\n");
  KeptLayoutInput changed = KeptLayoutInput::file(input.string());
  writeFile(input, text);
  EXPECT_EQ(noteVNumbersAgain(changed, result), KeptLayoutProblem::kInputChanged);
  EXPECT_EQ(changed.vNumbersNoted(), 0u);

  // Bytes in memory are noted the same way.
  KeptLayoutInput inMemory = KeptLayoutInput::bytes(text);
  EXPECT_EQ(noteVNumbersAgain(inMemory, result), KeptLayoutProblem::kNone);
  EXPECT_EQ(inMemory.vNumbersNoted(), 60000u);
}

TEST_F(KeptLayoutTest, ModelOfAnotherTextIsRefused) {
  const KeptText kept("obj suf a { prim uvpoly ( 0 0 0 0 0.5 0 0 0 0 1 ) }");
  struct Case {
    const char* name;
    const char* other;
  };
  const Case cases[] = {
      {"more V numbers", "obj suf a { prim uvpoly ( 0 0 0 0 0.5 0 0 0 0 1 0 0 0 0 1 ) }"},
      {"fewer V numbers", "obj suf a { prim uvpoly ( 0 0 0 0 0.5 ) }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapePtr other(loadShapeFromBytes(c.other));
    StringSink sink;
    KeptLayoutResult result;
    EXPECT_FALSE(writeKeptLayoutText(kept.input, other.get(), sink, result));
    EXPECT_EQ(result.problem, KeptLayoutProblem::kInputChanged);
  }
  // Loaded without a recording, nothing was noted.
  KeptLayoutInput unnoted = KeptLayoutInput::bytes(kept.text);
  StringSink sink;
  KeptLayoutResult result;
  EXPECT_FALSE(writeKeptLayoutText(unnoted, kept.shape.get(), sink, result));
  EXPECT_EQ(result.problem, KeptLayoutProblem::kInputChanged);
}

// A pipe cannot be read twice: its bytes wait in a file without a name.
TEST_F(KeptLayoutTest, PipeIsKeptInAFileFirst) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = "obj suf a {\r\nprim uvpoly ( 0 0 0 0 0.5 )\r\n}\r\n";
  std::thread writer([&] { writeFile(fifo, text); });
  KeptLayoutInput kept = KeptLayoutInput::file(fifo.string());
  writer.join();
  ASSERT_EQ(kept.error(), 0);
  ShapePtr shape;
  {
    KeptLayoutRecording recording(kept);
    shape.reset(LoadShape(kept.loadPath()));
  }
  ASSERT_NE(shape, nullptr);
  StringSink sink;
  KeptLayoutResult result;
  EXPECT_TRUE(writeKeptLayoutText(kept, shape.get(), sink, result));
  EXPECT_EQ(sink.text, text);
  EXPECT_EQ(folderEntries(), std::set<std::string>{"pipe"});
}

TEST_F(KeptLayoutTest, PathThatCannotBeOpenedIsLeftToTheLoad) {
  KeptLayoutInput kept = KeptLayoutInput::file((dir_ / "none.suf").string());
  EXPECT_EQ(kept.error(), 0);
  EXPECT_EQ(kept.loadPath(), (dir_ / "none.suf").string());
  StringSink sink;
  KeptLayoutResult result;
  EXPECT_FALSE(writeKeptLayoutText(kept, nullptr, sink, result));
  EXPECT_EQ(result.problem, KeptLayoutProblem::kInputUnreadable);
  EXPECT_EQ(result.errnoValue, ENOENT);
}

}  // namespace
}  // namespace vemu
