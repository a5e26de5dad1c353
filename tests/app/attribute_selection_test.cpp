#include "core/attribute_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_test_support.h"

namespace vemu::app {
namespace {

using testing::loadText;

struct Listed {
  ShapePtr shape;
  AttributeRows rows;
};

void fillFrom(Listed& l, std::string_view text) {
  l.shape = loadText(text);
  FillAttributeList(l.shape.get(), l.rows);
}

std::vector<std::string> namesOf(const AttributeRows& rows) {
  std::vector<std::string> names;
  for (std::size_t r = 0; r < rows.rowCount(); ++r) names.push_back(rows.rowName(r));
  return names;
}

// The X of each vertex visited, in walk order: fixtures number their
// vertices through X.
std::vector<double> walkOrder(const Listed& l) {
  std::vector<double> xs;
  forEachSelectedVertex(l.rows, [&](const TZARK_Vertex& v) { xs.push_back(v.X); });
  return xs;
}

// Two objects; "b" is named in both; one primitive comes before any "atr".
constexpr const char* kWalkFixture = R"(obj suf first {
prim poly ( 99 0 0 )
atr a
prim poly ( 1 0 0  2 0 0 )
atr b
prim poly ( 3 0 0 )
atr a
prim poly ( 4 0 0 )
}
obj suf second {
prim poly ( 5 0 0 )
atr b
prim poly ( 6 0 0 )
atr c
prim poly ( 7 0 0 )
}
)";

TEST(FillAttributeList, ListsTheChainNewestFirstAllSelected) {
  Listed l;
  fillFrom(l, "obj suf old {\natr stale\nprim poly ( 0 0 0 )\n}\n");
  l.rows.setRowSelected(0, false);
  fillFrom(l, kWalkFixture);  // a previous file's row goes, and its selection
  EXPECT_EQ(namesOf(l.rows), (std::vector<std::string>{"c", "b", "a"}));
  ASSERT_EQ(l.rows.rowCount(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_TRUE(l.rows.isRowSelected(r));
    EXPECT_EQ(l.rows.record(r)->Name, l.rows.rowName(r));
  }
}

TEST(FillAttributeList, ShapeWithoutAttributesGivesEmptyList) {
  Listed l;
  fillFrom(l, "obj suf x {\nprim uvpoly ( 0 0 0 1 1 )\n}\n");
  EXPECT_EQ(l.rows.rowCount(), 0u);
  EXPECT_TRUE(l.rows.empty());
  EXPECT_TRUE(walkOrder(l).empty());
  FillAttributeList(nullptr, l.rows);
  EXPECT_EQ(l.rows.rowCount(), 0u);
}

TEST(SelectedVertexWalk, VisitsRowThenObjectThenPrimitiveThenVertex) {
  Listed l;
  fillFrom(l, kWalkFixture);
  // Rows c, b, a. The second object's first primitive (5) still has "a",
  // named last in the first object; the one before any "atr" (99) is never
  // visited.
  EXPECT_EQ(walkOrder(l), (std::vector<double>{7, 3, 6, 1, 2, 4, 5}));

  l.rows.setRowSelected(1, false);
  EXPECT_EQ(walkOrder(l), (std::vector<double>{7, 1, 2, 4, 5}));
  l.rows.setRowSelected(0, false);
  l.rows.setRowSelected(2, false);
  EXPECT_TRUE(walkOrder(l).empty());

  SelectAllRows(l.rows);
  EXPECT_EQ(walkOrder(l), (std::vector<double>{7, 3, 6, 1, 2, 4, 5}));
}

TEST(SelectedVertexWalk, RecordNotInTheListIsNeverVisited) {
  Listed l;
  fillFrom(l, "obj suf x {\natr a\nprim poly ( 1 0 0 )\nprim poly ( 2 0 0 )\n}\n");
  // A record of the same name that the list does not show: membership is by
  // record, never by name.
  TZARK_Attribute stranger;
  stranger.Name = "a";
  l.shape->Prims->Next->Attribute = &stranger;
  FillAttributeList(l.shape.get(), l.rows);
  EXPECT_EQ(walkOrder(l), (std::vector<double>{1}));
}

TEST(SelectedVertexWalk, ReadsEachRowOnce) {
  // Thousands of rows, one primitive each: every vertex visited once.
  std::string text = "obj suf many {\n";
  for (int i = 0; i < 2000; ++i) {
    text += "atr n" + std::to_string(i) + "\nprim poly ( " + std::to_string(i) + " 0 0 )\n";
  }
  text += "}\n";
  Listed l;
  fillFrom(l, text);

  std::size_t visited = 0;
  forEachSelectedVertex(l.rows, [&](const TZARK_Vertex&) { ++visited; });
  EXPECT_EQ(visited, 2000u);
}

struct RangeCase {
  const char* name;
  const char* text;
  UVRange expected;
};

class UVRangeOf : public ::testing::TestWithParam<RangeCase> {};

TEST_P(UVRangeOf, CoversTheListedVertices) {
  Listed l;
  fillFrom(l, GetParam().text);
  UVRange range{9, 9, 9, 9};
  ComputeUVRange(l.rows, range);
  const UVRange& e = GetParam().expected;
  EXPECT_EQ(range.RangeUMin, e.RangeUMin);
  EXPECT_EQ(range.RangeUMax, e.RangeUMax);
  EXPECT_EQ(range.RangeVMin, e.RangeVMin);
  EXPECT_EQ(range.RangeVMax, e.RangeVMax);
}

// clang-format off
const RangeCase kRangeCases[] = {
  // name, shape text, {UMin, UMax, VMin, VMax}
  {"PolyAndShadeOnlyGiveZero",
   "obj suf x {\natr a\nprim poly ( 1 2 3 )\natr b\nprim shade ( 1 2 3 0 0 1 )\n}\n",
   {0, 0, 0, 0}},
  {"PolyOfAnotherAttributeCountsItsZeroV",
   "obj suf x {\natr a\nprim uvpoly ( 0 0 0 0.5 0.25  1 0 0 0.75 0.75 )\n"
   "atr b\nprim poly ( 0 1 0 )\n}\n",
   {0, 0.75, 0, 0.75}},
  {"NegativeValuesCount",
   "obj suf x {\natr a\nprim uvpoly ( 0 0 0 -0.5 -2  1 0 0 3 1 )\n}\n",
   {-0.5, 3, -2, 1}},
  {"UnattributedPrimitiveIsNotMeasured",
   "obj suf x {\nprim uvpoly ( 0 0 0 -100 -100 )\natr a\nprim uvpoly ( 0 0 0 1 2 )\n}\n",
   {1, 1, 2, 2}},
  {"NoVertexKeepsThePreviousRange",
   "obj suf x {\natr a\nprim poly ( )\n}\n",
   {9, 9, 9, 9}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, UVRangeOf, ::testing::ValuesIn(kRangeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SelectAllRows, EmptyListSelectsNothing) {
  AttributeRows rows;
  SelectAllRows(rows);
  EXPECT_EQ(rows.rowCount(), 0u);
}

}  // namespace
}  // namespace vemu::app
