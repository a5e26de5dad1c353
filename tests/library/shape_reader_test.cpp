/*
 * Loads short texts of objects, attributes and primitives into a linked model and checks its
 * records, or checks how the load fails. Many texts go straight to loadShapeFromBytes through the
 * fixture; a few go through LoadShape from a file on disk. A failure shows in one of two ways: a
 * null result with the text in zarkSource().ZarkMessage, or an exception with that message left
 * empty. The source record, the allocation failure point, the load watch and the in-progress flag
 * outlive a single load, so a test that sets one must put it back before the next test loads.
 */
#include "zark/shape_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shape_text.h"
#include "zark/alloc_hooks.h"
#include "zark/errors.h"
#include "zark/token_reader.h"
#include "zark/work_watch.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;

class ShapeReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { initializeZarkSource(); }
  // Zero disarms the failure point. Doing it here covers a test that returned early from a failed
  // ASSERT while the point was still armed.
  void TearDown() override { detail::failRecordAllocationAt(0); }

  // The reader hands back a raw pointer; wrapping it at once frees the model when the caller's
  // scope ends.
  static ShapePtr load(std::string_view text) { return ShapePtr(loadShapeFromBytes(text)); }

  // Loads text that must fail by its result and returns the message.
  static std::string failure(std::string_view text) {
    // An empty message is a valid outcome too: a text without objects gives null and no message.
    ShapePtr shape = load(text);
    EXPECT_EQ(shape, nullptr);
    return zarkSource().ZarkMessage;
  }

  // Loads text that must throw and returns the error's text.
  template <typename Error>
  static std::string thrown(std::string_view text) {
    // An exception of another type passes this handler and fails the test by itself. When nothing
    // is thrown, ADD_FAILURE records it and the empty string is returned.
    try {
      ShapePtr shape = load(text);
      ADD_FAILURE() << "no error for: " << text;
    } catch (const Error& e) {
      // Errors that throw must not also leave a message, and must have cleared the open flag on
      // the way out.
      EXPECT_EQ(zarkSource().ZarkMessage, "");
      EXPECT_FALSE(zarkSource().ShapeFileOpen);
      return e.what();
    }
    return {};
  }
};

// The pointers are borrowed from the model, so the ShapePtr must outlive the vector.
std::vector<const TZARK_Primitive*> primitivesOf(const TZARK_Object* object) {
  std::vector<const TZARK_Primitive*> out;
  for (const TZARK_Primitive* p = object->Prims; p != nullptr; p = p->Next) out.push_back(p);
  return out;
}

// One row of eight numbers per vertex: position, then NX to NZ, then U and V. Fields the
// primitive's kind does not read are expected as 0.
std::vector<std::vector<double>> verticesOf(const TZARK_Primitive* prim) {
  std::vector<std::vector<double>> out;
  for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next)
    out.push_back({v->X, v->Y, v->Z, v->NX, v->NY, v->NZ, v->U, v->V});
  return out;
}

TEST_F(ShapeReaderTest, ReadsTheWrittenLayout) {
  ShapePtr shape = load(
      "obj suf cube {\r\natr red\r\nprim poly (\r\n    0 0 0\r\n    1 0 0\r\n"
      "    1 1 0\r\n)\r\n}\r\n");
  ASSERT_NE(shape, nullptr);
  const TZARK_Object& cube = *shape;
  EXPECT_EQ(cube.Name, "cube");
  EXPECT_EQ(cube.Next, nullptr);
  EXPECT_EQ(cube.Prev, nullptr);
  ASSERT_NE(cube.Attrs, nullptr);
  EXPECT_EQ(cube.Attrs->Name, "red");
  EXPECT_EQ(cube.Attrs->Next, nullptr);
  const auto prims = primitivesOf(&cube);
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0]->Attribute, cube.Attrs);
  EXPECT_EQ(prims[0]->Kind, pkPoly);
  EXPECT_EQ(verticesOf(prims[0]),
            (std::vector<std::vector<double>>{
                {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}}));
  // Vertices are linked both ways, so the second must point back at the first.
  EXPECT_EQ(prims[0]->Vertices->Next->Prev, prims[0]->Vertices);
  // The box is the smallest and largest value per axis: X and Y run from 0 to 1, and Z stays at 0
  // on both sides.
  EXPECT_EQ((std::vector<double>{cube.MinX, cube.MinY, cube.MinZ, cube.MaxX, cube.MaxY, cube.MaxZ}),
            (std::vector<double>{0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(zarkSource().ZarkMessage, "");
  EXPECT_FALSE(zarkSource().ShapeFileOpen);
}

// A model freed while another lives leaves the other whole, in either
// order, and the blocks a freed model gave back serve the next load: large
// models (many blocks) and small ones, a model of primitives without
// vertices, one of several objects (their records are released as one
// chain), one alive beside a large one.
TEST_F(ShapeReaderTest, ModelsFreedInEitherOrderLeaveTheOthersWhole) {
  // Builds one object whose numbers depend on their place, so a misplaced block changes the text.
  // Primitive 8, vertex 1 is written as "8 1 0.5 0.25 1", the last number being 8 % 7.
  const auto made = [](int primitives, int vertices) {
    std::string text = "obj suf m {\natr a\n";
    for (int p = 0; p < primitives; ++p) {
      text += "prim uvpoly (\n";
      for (int v = 0; v < vertices; ++v) {
        text += std::to_string(p) + " " + std::to_string(v) + " 0.5 0.25 " + std::to_string(p % 7) +
                "\n";
      }
      text += ")\n";
    }
    return text + "}\n";
  };
  const std::string large = made(3'000, 4);
  const std::string small = made(3, 2);
  const std::string empty = made(5, 0);
  const std::string objects = made(40, 3) + made(2, 0) + made(7, 5);
  for (const bool firstGoesFirst : {true, false}) {
    for (const std::string* other : {&large, &small, &empty, &objects}) {
      ShapePtr first = load(large);
      ShapePtr second = load(*other);
      ASSERT_NE(first, nullptr);
      ASSERT_NE(second, nullptr);
      // Both texts are taken while both models live, since the freed one cannot be read
      // afterwards.
      const std::string firstText = test_support::shapeText(first.get());
      const std::string secondText = test_support::shapeText(second.get());
      (firstGoesFirst ? first : second).reset();
      const ShapePtr& kept = firstGoesFirst ? second : first;
      EXPECT_EQ(test_support::shapeText(kept.get()), firstGoesFirst ? secondText : firstText);
      // This load may take over the freed blocks. It reads the same text as the first model, so it
      // must give firstText whichever model was freed.
      ShapePtr next = load(large);
      EXPECT_EQ(test_support::shapeText(next.get()), firstText);
      // The kept model is compared again because a block wrongly shared with the new load would
      // only show now.
      EXPECT_EQ(test_support::shapeText(kept.get()), firstGoesFirst ? secondText : firstText);
    }
  }
}

TEST_F(ShapeReaderTest, KindsGiveTheirNumbersInOrder) {
  ShapePtr shape = load(
      "obj suf k { atr a\n"
      "prim poly ( 1 2 3 )\n"
      "prim shade ( 1 2 3 4 5 6 )\n"
      "prim uvpoly ( 1 2 3 7 8 )\n"
      "prim uvshade ( 1 2 3 4 5 6 7 8 )\n"
      "prim line ( 1 2 3 )\n"
      "prim UVSHADE ( 1 2 3 )\n"
      "prim poly ( 1 2\n3 ) }");
  ASSERT_NE(shape, nullptr);
  const auto prims = primitivesOf(shape.get());
  ASSERT_EQ(prims.size(), 7u);
  // "line" and the capital "UVSHADE" are not known kind words, so both become pkPoly and read
  // three numbers.
  const TZARK_PrimKind kinds[] = {pkPoly, pkShade, pkUVPoly, pkUVShade, pkPoly, pkPoly, pkPoly};
  // For uvpoly the fourth and fifth numbers go to U and V, not to the normal: "1 2 3 7 8" leaves
  // NX to NZ at 0.
  const std::vector<double> values[] = {{1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0},
                                        {1, 2, 3, 0, 0, 0, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8},
                                        {1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 0, 0, 0},
                                        {1, 2, 3, 0, 0, 0, 0, 0}};
  for (std::size_t i = 0; i < prims.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(prims[i]->Kind, kinds[i]);
    EXPECT_EQ(verticesOf(prims[i]), std::vector<std::vector<double>>{values[i]});
  }
}

TEST_F(ShapeReaderTest, OpenerGluedToTheKindWordShiftsTheNumbers) {
  // "poly(" is an unknown kind word; the first number is taken as the opener.
  ShapePtr shape = load("obj suf g { atr a prim poly( 9 1 2 3 ) }");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Prims->Kind, pkPoly);
  EXPECT_EQ(verticesOf(shape->Prims), (std::vector<std::vector<double>>{{1, 2, 3, 0, 0, 0, 0, 0}}));
}

TEST_F(ShapeReaderTest, AttributesAreSharedAcrossObjectsNewestFirst) {
  ShapePtr shape = load(
      "obj suf one { prim poly ( 0 0 0 ) atr red prim poly ( 1 1 1 ) }\r\n"
      "obj suf two { prim poly ( 2 2 2 ) atr blue prim poly ( 3 3 3 ) atr red prim poly ( 4 4 4 ) "
      "}\r\n"
      "obj suf three { }");
  ASSERT_NE(shape, nullptr);
  const TZARK_Object* one = shape.get();
  const TZARK_Object* two = one->Next;
  const TZARK_Object* three = two->Next;
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->Prev, two);
  EXPECT_EQ(two->Prev, one);
  // One chain, newest first, reached from every object.
  const TZARK_Attribute* blue = one->Attrs;
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->Name, "blue");
  const TZARK_Attribute* red = blue->Next;
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->Name, "red");
  EXPECT_EQ(red->Next, nullptr);
  EXPECT_EQ(two->Attrs, blue);
  EXPECT_EQ(three->Attrs, blue);

  const auto p1 = primitivesOf(one);
  const auto p2 = primitivesOf(two);
  EXPECT_EQ(p1[0]->Attribute, nullptr);  // before any "atr"
  EXPECT_EQ(p1[1]->Attribute, red);
  EXPECT_EQ(p2[0]->Attribute, red);  // the attribute carries over into the next object
  EXPECT_EQ(p2[1]->Attribute, blue);
  EXPECT_EQ(p2[2]->Attribute, red);  // the same name is the same record
  // Each object's box covers its own vertices only; an empty one stays 0.
  EXPECT_EQ(one->MaxX, 1);
  // The vertices lie at 2, 3 and 4. A box carried over from the first object would give a minimum
  // of 0.
  EXPECT_EQ(two->MinX, 2);
  EXPECT_EQ(two->MaxX, 4);
  EXPECT_EQ((std::vector<double>{three->MinX, three->MaxZ}), (std::vector<double>{0, 0}));
}

TEST_F(ShapeReaderTest, FilesWithoutObjects) {
  // Null with an empty message tells a text that merely holds no object from one with a syntax
  // error.
  for (const char* text : {"", "/* only a comment */", "} stray words ) 1 2 3\r\n", "/* open"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure(text), "");
  }
}

TEST_F(ShapeReaderTest, TruncatedStatementsAtTheEndOfFile) {
  // The text ends where the name should stand; the object is still made, with an empty name.
  ShapePtr shape = load("obj suf a { } obj suf");
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(shape->Next, nullptr);
  EXPECT_EQ(shape->Next->Name, "");

  shape = load("obj suf a { atr");
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(shape->Attrs, nullptr);
  EXPECT_EQ(shape->Attrs->Name, "");
}

TEST_F(ShapeReaderTest, FailuresByResultNameTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
    {"SUF in capitals",    "obj SUF x {",                          "1行において未知の形式の形状ファイルです。"},
    {"only obj",           "obj",                                  "1行において未知の形式の形状ファイルです。"},
    {"second object",      "obj suf a {\r\n}\r\nobj\r\nsuff b {",  "4行において未知の形式の形状ファイルです。"},
    {"lf line ends",       "obj suf a {\n}\nobj\nsuff b {",        "4行において未知の形式の形状ファイルです。"},
    {"atr before obj",     "\r\n\r\natr red\r\nobj suf a {",       "形状データの文法が3行において変です。"},
    {"atr before obj lf",  "/* x */\n\natr red\n",                 "形状データの文法が3行において変です。"},
    {"prim before obj",    "prim poly (\n 1 2 3\n)\nobj suf a {",  "形状データの文法が1行において変です。"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.text), c.message);
    EXPECT_FALSE(zarkSource().ShapeFileOpen);
  }
}

TEST_F(ShapeReaderTest, BadNumbersAreConversionErrors) {
  // Words are cut at white space, so "1.0," keeps its comma. A shade vertex needs six numbers, so
  // after "1 2 3" the ")" is taken as the fourth; at the end of the text the word is empty.
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
    {"too few numbers",   "obj suf a { prim shade ( 1 2 3 ) }", "')' は浮動小数点数ではありません"},
    {"ends in primitive", "obj suf a { prim poly ( 1 2 3",      "'' は浮動小数点数ではありません"},
    {"comma glued",       "obj suf a { prim poly ( 1.0, 2 3 )", "'1.0,' は浮動小数点数ではありません"},
    {"hex",               "obj suf a { prim poly ( 0x10 2 3 )", "'0x10' は浮動小数点数ではありません"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thrown<ConversionError>(c.text), c.message);
  }
  EXPECT_EQ(thrown<OverflowError>("obj suf a { prim poly ( 1e400 2 3 )"), "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ");
  // A value too small for a double becomes 0 without an error, unlike the overflow above.
  ShapePtr tiny = load("obj suf a { prim poly ( 1e-400 -0 3 ) }");
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->Prims->Vertices->X, 0.0);
  // -0 equals 0 in a comparison, so the sign bit has to be looked at.
  EXPECT_TRUE(std::signbit(tiny->Prims->Vertices->Y));
}

TEST_F(ShapeReaderTest, BadNumbersCarryTheirLine) {
  struct Case {
    const char* name;
    const char* text;
    std::int32_t line;
  };
  // clang-format off
  const Case cases[] = {
    {"crlf",     "obj suf a {\r\n prim poly (\r\n 1 x 3 )", 3},
    {"bare lf",  "obj suf a {\n\n prim poly ( 1 2\n x )",     4},
    {"overflow", "obj suf a {\r prim poly ( 1e999 2 3 )",      2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ShapePtr shape(loadShapeFromBytes(c.text));
      ADD_FAILURE() << "no error";
    } catch (const ZarkError& error) {
      EXPECT_EQ(error.lineNumber(), c.line);
    }
  }
  try {
    ShapePtr shape(LoadShape("/nonexistent-folder/none.suf"));
    ADD_FAILURE() << "no error";
  } catch (const InOutError& error) {
    // The file could not be opened, so there is no line to name and the number is 0.
    EXPECT_EQ(error.lineNumber(), 0);
  }
}

TEST_F(ShapeReaderTest, NextLoadStartsAfreshAfterAFailure) {
  EXPECT_THROW(load("obj suf a {\r\n prim poly (\r\n 1 2"), ConversionError);
  EXPECT_EQ(failure("\r\nobj x"), "2行において未知の形式の形状ファイルです。");
  ShapePtr ok = load("obj suf b { }");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->Name, "b");
}

TEST_F(ShapeReaderTest, UnreadableFilesAreInOutErrors) {
  try {
    ShapePtr shape(LoadShape("/nonexistent-folder/none.suf"));
    FAIL() << "no error";
  } catch (const InOutError& e) {
    EXPECT_EQ(e.code(), 2);
  }
  EXPECT_THROW(ShapePtr(LoadShape(fs::temp_directory_path().string())), InOutError);
  EXPECT_FALSE(zarkSource().ShapeFileOpen);
}

TEST_F(ShapeReaderTest, ReadsFromAFile) {
  // The process id keeps test processes running side by side from using the same file.
  const fs::path path =
      fs::temp_directory_path() / ("vemu-reader-" + std::to_string(::getpid()) + ".suf");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path, std::ios::binary)
      << "obj suf f {\r\natr a\r\nprim uvpoly (\r\n 1 2 3 0.25 0.5\r\n)\r\n}\r\n";
  ShapePtr shape(LoadShape(path.string()));
  // Removed before the checks, so a failed ASSERT leaves no file behind.
  fs::remove(path);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Prims->Vertices->V, 0.5);
}

// A watched load counts every byte of a file of several read windows; a
// stop asked for ends it with WorkStopped, the file closed, and the next
// load starts afresh. Without a watch nothing is counted.
TEST_F(ShapeReaderTest, AWatchedLoadCountsItsBytesAndStopsWhenAsked) {
  const fs::path path =
      fs::temp_directory_path() / ("vemu-watched-" + std::to_string(::getpid()) + ".suf");
  {
    std::ofstream out(path, std::ios::binary);
    out << "obj suf big {\natr a\nprim poly (\n";
    // A line is 13 bytes, so 70000 of them make 910000, above the 786432 asked for below.
    for (int i = 0; i < 70000; ++i) out << " 1.5 2.5 3.5\n";
    out << ")\n}\n";
  }
  const auto size = fs::file_size(path);
  ASSERT_GT(size, 3u * 256u * 1024u);

  WorkWatch watch;
  setLoadWatch(&watch);
  // The checks stay EXPECT while a watch is set: an early return would skip clearing it and leave
  // the reader pointing at a dead local.
  EXPECT_NE(ShapePtr(LoadShape(path.string())), nullptr);
  EXPECT_EQ(watch.done, size);

  WorkWatch stopping;
  stopping.stopRequested = true;
  setLoadWatch(&stopping);
  EXPECT_THROW(ShapePtr(LoadShape(path.string())), WorkStopped);
  EXPECT_FALSE(zarkSource().ShapeFileOpen);
  // Were the flag left set after the throw, the next load would be refused with ReaderBusyError.
  EXPECT_FALSE(isLoadInProgress());

  setLoadWatch(nullptr);
  EXPECT_NE(ShapePtr(LoadShape(path.string())), nullptr);
  // The stop was asked for before the load began, so it ended with no bytes counted; the unwatched
  // load added none to either watch.
  EXPECT_EQ(stopping.done, 0u);
  EXPECT_EQ(watch.done, size);
  fs::remove(path);
}

TEST_F(ShapeReaderTest, ExhaustedMemoryAtEveryAllocationIsReportedWithItsLine) {
  const std::string text =
      "obj suf a {\r\natr red\r\nprim uvshade (\r\n 1 2 3 0 0 1 0 0.5\r\n 4 5 6 0 0 1 1 "
      "1\r\n)\r\n}\r\n"
      "obj suf b {\r\natr blue\r\nprim poly (\r\n 7 8 9\r\n)\r\n}\r\n";
  // The counter runs on across loads, so the records of one load are the difference.
  const std::size_t before = detail::recordAllocationCount();
  { ShapePtr whole = load(text); }
  const std::size_t records = detail::recordAllocationCount() - before;
  // Two objects, two attributes, two primitives and three vertices.
  ASSERT_EQ(records, 9u);
  // The line of the record whose allocation failed.
  const int lines[] = {1, 2, 3, 4, 5, 8, 9, 10, 11};
  for (std::size_t n = 1; n <= records; ++n) {
    SCOPED_TRACE(n);
    detail::failRecordAllocationAt(n);
    EXPECT_EQ(failure(text), outOfMemoryMessage(lines[n - 1]));
    EXPECT_FALSE(zarkSource().ShapeFileOpen);
  }
  detail::failRecordAllocationAt(0);
  // A whole load after nine broken ones shows that they left the reader usable.
  EXPECT_NE(load(text), nullptr);
}

TEST_F(ShapeReaderTest, ALoadWhileAnotherIsUnderWayIsRefused) {
  // Setting the flag by hand stands for a load under way, without needing a second thread. It must
  // be cleared again, or later loads would be refused.
  detail::setLoadInProgress(true);
  EXPECT_THROW(ShapePtr(loadShapeFromBytes("obj suf a { }")), ReaderBusyError);
  detail::setLoadInProgress(false);
  EXPECT_NE(load("obj suf a { }"), nullptr);
}

}  // namespace
}  // namespace vemu
