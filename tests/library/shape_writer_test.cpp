#include "zark/shape_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

#include "writer_test_support.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;
using test_support::crlf;
using test_support::ModelBuilder;
using test_support::readFile;
using test_support::writeFile;

// The canonical text, written through a save so that the bytes on disk are
// what is checked.
class ShapeWriterTest : public test_support::TempFolderTest {};

TEST_F(ShapeWriterTest, WritesTheCanonicalLayout) {
  ModelBuilder b;
  b.object("box");
  TZARK_Attribute* red = b.attribute("red");
  b.prim(pkPoly, red);
  b.vertex({0, 0, 0});
  b.vertex({1, 0, 0});
  b.vertex({1, 1, 0});
  b.prim(pkUVShade, red);
  b.vertex({0, 0, 1, 0, 0, 1, 0, 0.5});
  b.vertex({1, 0, 1, 0, 0, 1, 1, 0.5});
  b.vertex({1, 1, 1, 0, 0, 1, 1, 1});
  TZARK_Attribute* blue = b.attribute("blue");
  b.prim(pkShade, blue);
  b.vertex({-0.5, 2.25, 1e-5, 0, 1, 0});
  b.prim(pkUVPoly, blue);
  b.vertex({0.1 + 0.2, -0.0, 1e15, 1.0 / 3, 2.0 / 3});

  // An older, longer file at the path is replaced whole.
  const fs::path path = dir_ / "out.suf";
  writeFile(path, std::string(10000, 'x'));
  ASSERT_TRUE(SaveShape(path.string(), b.model()));
  EXPECT_EQ(readFile(path), crlf(R"(obj suf box {
atr red
prim poly (
    0 0 0
    1 0 0
    1 1 0
)
prim uvshade (
    0 0 1  0 0 1  0 0.5
    1 0 1  0 0 1  1 0.5
    1 1 1  0 0 1  1 1
)
atr blue
prim shade (
    -0.5 2.25 1E-5  0 1 0
)
prim uvpoly (
    0.3 0 1E15  0.333333333333333 0.666666666666667
)
}
)"));
  EXPECT_EQ(folderEntries(), std::set<std::string>{"out.suf"});
}

// The line goes by record identity: a second record named "red" gets its
// own line, a primitive without attribute gets none but still counts as a
// change, and every object starts afresh.
TEST_F(ShapeWriterTest, AttributeLinesFollowRecordChanges) {
  ModelBuilder b;
  b.object("one");
  TZARK_Attribute* a = b.attribute("red");
  TZARK_Attribute* bAttr = b.attribute("blue");
  TZARK_Attribute* sameName = b.attribute("red");
  for (TZARK_Attribute* attr :
       {a, a, bAttr, a, sameName, static_cast<TZARK_Attribute*>(nullptr), a}) {
    b.prim(pkPoly, attr);
  }
  b.object("two");
  b.prim(pkPoly, a);
  ASSERT_TRUE(SaveShape((dir_ / "a.suf").string(), b.model()));
  EXPECT_EQ(readFile(dir_ / "a.suf"), crlf(R"(obj suf one {
atr red
prim poly (
)
prim poly (
)
atr blue
prim poly (
)
atr red
prim poly (
)
atr red
prim poly (
)
prim poly (
)
atr red
prim poly (
)
}
obj suf two {
atr red
prim poly (
)
}
)"));
}

TEST_F(ShapeWriterTest, SparseModels) {
  ModelBuilder b;
  b.object("");  // two spaces between suf and {
  b.attribute("unused");
  b.object("empty");
  b.object("nulls");
  b.prim(pkShade, nullptr);
  b.vertex({1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(SaveShape((dir_ / "s.suf").string(), b.model()));
  EXPECT_EQ(readFile(dir_ / "s.suf"), crlf(R"(obj suf  {
}
obj suf empty {
}
obj suf nulls {
prim shade (
    1 2 3  4 5 6
)
}
)"));
}

TEST_F(ShapeWriterTest, EmptyModelGivesEmptyFile) {
  const fs::path path = dir_ / "empty.suf";
  writeFile(path, "old");
  ASSERT_TRUE(SaveShape(path.string(), nullptr));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

// What the writer wrote reads back as a model that is written the same,
// with values rounded to 15 digits once and then stable.
TEST_F(ShapeWriterTest, WrittenFileReadsBackAndWritesTheSameBytes) {
  ModelBuilder b;
  b.object("first");
  TZARK_Attribute* red = b.attribute("red");
  b.prim(pkPoly, nullptr);
  b.vertex({0.1 + 0.2, -0.0, 1e-300});
  b.prim(pkUVShade, red);
  b.vertex({1.0 / 3, 2.5e-10, 123456789012345678.0, 0, -1, 0, 0.5, 0.999999999999999999});
  b.object("second");
  b.prim(pkShade, red);
  b.vertex({4.9e-324, -1e15, 0.0001, 1, 0, 0});
  ASSERT_TRUE(SaveShape((dir_ / "a.suf").string(), b.model()));
  ShapePtr again(LoadShape((dir_ / "a.suf").string()));
  ASSERT_NE(again, nullptr) << zarkSource().ZarkMessage;
  ASSERT_TRUE(SaveShape((dir_ / "b.suf").string(), again.get()));
  EXPECT_EQ(readFile(dir_ / "b.suf"), readFile(dir_ / "a.suf"));
}

// A name longer than the writer's buffer goes out whole and in order.
TEST(WriteShapeText, LongNamePassesTheBuffer) {
  struct StringSink final : TextSink {
    bool write(const char* data, std::size_t size) noexcept override {
      text.append(data, size);
      ++chunks;
      return true;
    }
    std::string text;
    int chunks = 0;
  };
  const std::string name(1 << 20, 'n');
  ModelBuilder b;
  b.object(name);
  b.object("after");
  StringSink sink;
  ASSERT_TRUE(writeShapeText(b.model(), sink));
  EXPECT_EQ(sink.text, "obj suf " + name + " {\r\n}\r\nobj suf after {\r\n}\r\n");
  EXPECT_GT(sink.chunks, 1);
}

}  // namespace
}  // namespace vemu
