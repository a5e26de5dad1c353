#pragma once

// The attribute list, the index of attribute records parallel to its rows,
// the selected-vertex walk and the UV range.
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

// The list control whose rows are attribute names (the window's
// AttributeList). Rows keep the order they were added in; any subset may be
// selected. Selections made through this interface raise no selection-change
// event.
class AttributeRows {
 public:
  virtual ~AttributeRows() = default;

  // Removes every row.
  virtual void clearRows() = 0;
  // Appends a row showing `name`: the attribute's bytes exactly as they
  // stood in the file (Shift-JIS as a rule), never re-encoded here.
  virtual void addRow(const std::string& name) = 0;
  virtual std::size_t rowCount() const = 0;
  // Selects or deselects row `row` (< rowCount()) without raising any event.
  virtual void setRowSelected(std::size_t row, bool selected) = 0;
  virtual bool isRowSelected(std::size_t row) const = 0;
};

// AttributeRows held in memory: the command-line tool's list, and tests'.
class PlainAttributeRows final : public AttributeRows {
 public:
  void clearRows() override;
  void addRow(const std::string& name) override;
  std::size_t rowCount() const override { return names_.size(); }
  void setRowSelected(std::size_t row, bool selected) override;
  bool isRowSelected(std::size_t row) const override;

  const std::string& rowName(std::size_t row) const { return names_.at(row); }

 private:
  std::vector<std::string> names_;
  std::vector<bool> selected_;
};

// The attribute records behind the rows of the list (entry i is row i), and
// for each row the primitives that belong to it, in model order. Built once
// per model by FillAttributeList, so that the walk costs one pass over the
// selected rows' primitives, whatever the number of rows.
//
// The index points into one model and owns nothing of it: clear it before
// that model is released. Through a const index the primitives (and their
// vertices) can still be changed; RemapSelected does so.
class AttributeRowIndex {
 public:
  std::size_t size() const noexcept { return records_.size(); }
  bool empty() const noexcept { return records_.empty(); }
  TZARK_Attribute* operator[](std::size_t row) const { return records_[row]; }

  // The primitives whose Attribute is entry `row`, objects first to last,
  // each object's primitives first to last.
  std::span<TZARK_Primitive* const> primitivesOf(std::size_t row) const {
    return {primitives_.data() + rowStart_[row], rowStart_[row + 1] - rowStart_[row]};
  }

  void clear() noexcept;

  // Rebuilds the index from the attribute chain of the model whose first
  // object is `shape` (null: empty). Entry order is the chain's order.
  void build(const TZARK_Object* shape);

 private:
  std::vector<TZARK_Attribute*> records_;
  std::vector<std::size_t> rowStart_ = {0};   // records_.size() + 1 offsets into primitives_
  std::vector<TZARK_Primitive*> primitives_;  // grouped by row, model order within a row
};

// Empties `list` and `index` and fills both from the attribute chain of the
// model whose first object is `shape` (null gives an empty list): one row per
// record, from the chain's head (the attribute first named last in the file)
// along Next, every row selected.
void FillAttributeList(const TZARK_Object* shape, AttributeRows& list, AttributeRowIndex& index);

// Selects every row of `list`, in ascending order.
void SelectAllRows(AttributeRows& list);

// Calls f(std::span<TZARK_Primitive* const>) with the primitives of each
// selected row, in walk order. The row count is read once; rows beyond the
// index are not walked.
template <typename F>
void forEachSelectedRow(const AttributeRows& list, const AttributeRowIndex& index, F&& f) {
  std::size_t rows = list.rowCount();
  if (rows > index.size()) rows = index.size();
  for (std::size_t r = 0; r < rows; ++r) {
    if (list.isRowSelected(r)) f(index.primitivesOf(r));
  }
}

// Calls f(TZARK_Primitive&) for each primitive of the selected rows, in walk
// order.
template <typename F>
void forEachSelectedPrimitive(const AttributeRows& list, const AttributeRowIndex& index, F&& f) {
  forEachSelectedRow(list, index, [&f](std::span<TZARK_Primitive* const> run) {
    for (TZARK_Primitive* prim : run) f(*prim);
  });
}

// Calls f(TZARK_Vertex&) for each vertex of the selected-vertex walk.
template <typename F>
void forEachSelectedVertex(const AttributeRows& list, const AttributeRowIndex& index, F&& f) {
  forEachSelectedPrimitive(list, index, [&f](TZARK_Primitive& prim) {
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
// result; the list is only asked from the calling thread.
bool ComputeUVRange(const AttributeRows& list, const AttributeRowIndex& index, UVRange& range,
                    unsigned coresShare = 0);

}  // namespace vemu::app
