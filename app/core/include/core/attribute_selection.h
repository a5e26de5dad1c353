#pragma once

// The attribute list (its rows: records, names, selection), the
// selected-vertex walk and the UV range.
//
// A vertex counts as selected when its primitive's Attribute is the very
// record shown in a selected row (the same record, not an equal name).
// Primitives without attribute, or with a record no row shows, belong to no
// row and are never visited. The walk visits rows in ascending order, then
// the model's objects, then their primitives, then the primitives' vertices.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zark/shape_model.h"

namespace vemu::app {

// The attribute list: one row for each attribute record of a model, in the
// order of the model's attribute chain, each with its record, its name (the
// record's Name: the attribute's bytes exactly as they stood in the file,
// Shift-JIS as a rule, never re-encoded here) and whether it is selected; and
// for each row the primitives that belong to it, in model order. Built once
// per model by FillAttributeList, so that the walk costs one pass over the
// selected rows' primitives, whatever the number of rows.
//
// These rows are the list: a window's list control shows them (MainView)
// and hands the user's selection back, never the other way round.
//
// The rows point into one model and own nothing of it: clear them before
// that model is released. Through const rows the primitives (and their
// vertices) can still be changed; RemapSelected does so.
class AttributeRows {
 public:
  std::size_t rowCount() const noexcept { return rows_.size(); }
  bool empty() const noexcept { return rows_.empty(); }

  TZARK_Attribute* record(std::size_t row) const { return rows_.at(row).record; }
  const std::string& rowName(std::size_t row) const { return record(row)->Name; }
  bool isRowSelected(std::size_t row) const { return rows_.at(row).selected; }
  // Selects or deselects row `row` (< rowCount()).
  void setRowSelected(std::size_t row, bool selected) { rows_.at(row).selected = selected; }

  // The primitives whose Attribute is row `row`'s record, objects first to
  // last, each object's primitives first to last.
  std::span<TZARK_Primitive* const> primitivesOf(std::size_t row) const {
    return {primitives_.data() + rowStart_[row], rowStart_[row + 1] - rowStart_[row]};
  }

  // The model the rows were filled from, when the selection is all of it:
  // every primitive belongs to a row and every row is selected. Null
  // otherwise. The model's own object boxes then bound the selection.
  const TZARK_Object* wholeModelSelected() const noexcept;

  // Removes every row.
  void clear() noexcept;

  friend void FillAttributeList(const TZARK_Object* shape, AttributeRows& rows);

 private:
  struct Row {
    TZARK_Attribute* record = nullptr;
    bool selected = false;
  };
  const TZARK_Object* model_ = nullptr;
  bool everyPrimitiveInARow_ = false;
  std::vector<Row> rows_;
  std::vector<std::size_t> rowStart_ = {0};   // rows_.size() + 1 offsets into primitives_
  std::vector<TZARK_Primitive*> primitives_;  // grouped by row, model order within a row
};

// Empties `rows` and fills them from the attribute chain of the model whose
// first object is `shape` (null gives no rows): one row per record, from the
// chain's head (the attribute first named last in the file) along Next,
// every row selected.
void FillAttributeList(const TZARK_Object* shape, AttributeRows& rows);

// Selects every row of `rows`.
void SelectAllRows(AttributeRows& rows);

// Calls f(std::span<TZARK_Primitive* const>) with the primitives of each
// selected row, in walk order.
template <typename F>
void forEachSelectedRow(const AttributeRows& rows, F&& f) {
  const std::size_t count = rows.rowCount();
  for (std::size_t r = 0; r < count; ++r) {
    if (rows.isRowSelected(r)) f(rows.primitivesOf(r));
  }
}

// Calls f(TZARK_Primitive&) for each primitive of the selected rows, in walk
// order.
template <typename F>
void forEachSelectedPrimitive(const AttributeRows& rows, F&& f) {
  forEachSelectedRow(rows, [&f](std::span<TZARK_Primitive* const> run) {
    for (TZARK_Primitive* prim : run) f(*prim);
  });
}

// Calls f(TZARK_Vertex&) for each vertex of the selected-vertex walk.
template <typename F>
void forEachSelectedVertex(const AttributeRows& rows, F&& f) {
  forEachSelectedPrimitive(rows, [&f](TZARK_Primitive& prim) {
    for (TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) f(*v);
  });
}

// The range of the texture coordinates over the selected vertices.
struct UVRange {
  double RangeUMin = 0.0;
  double RangeUMax = 0.0;
  double RangeVMin = 0.0;
  double RangeVMax = 0.0;
};

// Takes one more vertex into `range`: while `seen` is false the vertex sets
// all four bounds (and `seen` becomes true); after that it lowers or raises a
// bound only when strictly smaller or larger. Inline because it runs once per
// vertex of the walks that measure a range.
inline void widenUVRange(UVRange& range, bool& seen, const TZARK_Vertex& v) noexcept {
  if (!seen) {
    range.RangeUMin = range.RangeUMax = v.U;
    range.RangeVMin = range.RangeVMax = v.V;
    seen = true;
    return;
  }
  if (v.U < range.RangeUMin) range.RangeUMin = v.U;
  if (v.V < range.RangeVMin) range.RangeVMin = v.V;
  if (v.U > range.RangeUMax) range.RangeUMax = v.U;
  if (v.V > range.RangeVMax) range.RangeVMax = v.V;
}

// Computes the range over the selected-vertex walk by widenUVRange. A walk
// that visits no vertex leaves `range` as it was (so a range survives from
// one file to the next). Returns whether any vertex was visited. A large
// selection is walked on two threads when the process may use two cores
// within `coresShare` (see vemu::coresWithin; 0: no share), with the same
// result.
bool ComputeUVRange(const AttributeRows& rows, UVRange& range, unsigned coresShare = 0);

}  // namespace vemu::app
