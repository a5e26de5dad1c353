/*
 * Groups a model's primitives by attribute record into rows that can be selected, and measures the
 * U and V range of the selected vertices. Filling makes two identical walks over the shape, the
 * first counting and the second placing pointers, so the model must not change between them. The
 * rows keep pointers into the shape and own none of it, so they must be cleared or refilled before
 * it is freed.
 */
#include "core/attribute_selection.h"

#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

#include "selection_chunks.h"

namespace vemu::app {

// Null unless the rows cover the whole model: one unselected row, or one primitive that belongs to
// no row, is enough to refuse.
const TZARK_Object* AttributeRows::wholeModelSelected() const noexcept {
  if (!everyPrimitiveInARow_) return nullptr;
  for (const Row& row : rows_) {
    if (!row.selected) return nullptr;
  }
  return model_;
}

void AttributeRows::clear() noexcept {
  model_ = nullptr;
  everyPrimitiveInARow_ = false;
  rows_.clear();
  // One zero, not an empty vector, keeps the rule of row count + 1 offsets for no rows.
  rowStart_.assign(1, 0);
  primitives_.clear();
}

namespace {

constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

// Maps attribute records to rows. Neighbouring primitives mostly share their
// attribute, so the last answer is kept to spare most of the hash lookups.
class RowLookup {
 public:
  explicit RowLookup(const std::vector<TZARK_Attribute*>& records) {
    rows_.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) rows_.emplace(records[i], i);
  }

  std::size_t rowOf(const TZARK_Attribute* attribute) {
    // Null never reaches the cache, whose initial null key would otherwise count as a hit.
    if (attribute == nullptr) return kNoRow;
    if (attribute != lastAttribute_) {
      const auto it = rows_.find(attribute);
      lastAttribute_ = attribute;
      lastRow_ = it == rows_.end() ? kNoRow : it->second;
    }
    return lastRow_;
  }

 private:
  std::unordered_map<const TZARK_Attribute*, std::size_t> rows_;
  const TZARK_Attribute* lastAttribute_ = nullptr;
  std::size_t lastRow_ = kNoRow;
};

}  // namespace

void FillAttributeList(const TZARK_Object* shape, AttributeRows& rows) {
  rows.clear();
  if (shape == nullptr) return;

  std::vector<TZARK_Attribute*> records;
  for (TZARK_Attribute* attr = shape->Attrs; attr != nullptr; attr = attr->Next) {
    records.push_back(attr);
  }

  // Counting sort of the primitives by row: one pass counts, a second places
  // them, so each row keeps model order.
  RowLookup lookup(records);
  // Counts go one slot up so that the running sum turns them into starts: rows of 2, 0 and 3
  // primitives give 0, 2, 0, 3, then 0, 2, 2, 5.
  std::vector<std::size_t> rowStart(records.size() + 1, 0);
  std::size_t primitiveCount = 0;
  forEachPrimitive(shape, [&](const TZARK_Primitive& prim) {
    const std::size_t row = lookup.rowOf(prim.Attribute);
    if (row != kNoRow) ++rowStart[row + 1];
    ++primitiveCount;
  });
  for (std::size_t r = 0; r < records.size(); ++r) rowStart[r + 1] += rowStart[r];

  std::vector<TZARK_Primitive*> primitives(rowStart.back());
  std::vector<std::size_t> next(rowStart.begin(), rowStart.end() - 1);
  forEachPrimitive(shape, [&](TZARK_Primitive& prim) {
    const std::size_t row = lookup.rowOf(prim.Attribute);
    if (row != kNoRow) primitives[next[row]++] = &prim;
  });

  // The last allocation precedes any filling, so running out of memory leaves the rows cleared,
  // not half filled.
  rows.rows_.reserve(records.size());
  for (TZARK_Attribute* record : records) rows.rows_.push_back({record, true});
  rows.rowStart_ = std::move(rowStart);
  rows.primitives_ = std::move(primitives);
  rows.model_ = shape;
  // Primitives without a listed attribute were counted but not placed, which makes the two numbers
  // differ.
  rows.everyPrimitiveInARow_ = rows.primitives_.size() == primitiveCount;
}

void SelectAllRows(AttributeRows& rows) {
  const std::size_t count = rows.rowCount();
  for (std::size_t r = 0; r < count; ++r) rows.setRowSelected(r, true);
}

bool ComputeUVRange(const AttributeRows& rows, UVRange& range, unsigned coresShare) {
  try {
    const detail::SelectionChunks chunks(rows, true);
    if (chunks.worthTwoThreads(coresShare))
      return detail::uvRangeOnTwoThreads(chunks, false, range);
  } catch (const std::bad_alloc&) {
    // No memory for the chunks: one walk needs none.
  }
  bool seen = false;
  forEachSelectedVertex(rows, [&](const TZARK_Vertex& v) { widenUVRange(range, seen, v); });
  return seen;
}

}  // namespace vemu::app
