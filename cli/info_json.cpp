#include "info_json.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "batch/text_escape.h"
#include "core/conversion.h"
#include "core/shift_jis.h"
#include "core/sphere_fit.h"

namespace vemu::cli {

namespace {

// Only row `row` selected: the attribute's own range, taken by the very rule
// that takes the file's.
class OneRow final : public app::AttributeRows {
 public:
  OneRow(std::size_t rows, std::size_t row) : rows_(rows), row_(row) {}
  void clearRows() override {}
  void addRow(const std::string&) override {}
  std::size_t rowCount() const override { return rows_; }
  void setRowSelected(std::size_t, bool) override {}
  bool isRowSelected(std::size_t row) const override { return row == row_; }

 private:
  std::size_t rows_;
  std::size_t row_;
};

std::string rangeJson(bool hasRange, double min, double max) {
  if (!hasRange) return "null";
  return "[" + detail::jsonNumber(min) + "," + detail::jsonNumber(max) + "]";
}

void appendRanges(std::string& json, const app::AttributeRows& rows,
                  const app::AttributeRowIndex& index) {
  app::UVRange range;
  const bool hasRange = app::ComputeUVRange(rows, index, range);
  json += "\"u_range\":" + rangeJson(hasRange, range.RangeUMin, range.RangeUMax) +
          ",\"v_range\":" + rangeJson(hasRange, range.RangeVMin, range.RangeVMax);
}

std::string unitsName(const app::AttributeRows& rows, const app::AttributeRowIndex& index,
                      app::RangeScope scope) {
  app::UVRange range;
  if (!app::computeTexturedRange(rows, index, scope, range)) return "none";
  return app::uvUnitsOf(range) == app::UvUnits::kNormalized ? "normalized" : "texels";
}

void appendUnits(std::string& json, const app::AttributeRows& rows,
                 const app::AttributeRowIndex& index, app::RangeScope scope) {
  const std::string units = unitsName(rows, index, scope);
  json += ",\"uv_units\":" + (units == "none" ? std::string("null") : "\"" + units + "\"");
}

}  // namespace

std::string infoJson(const TZARK_Object* shape, const app::PlainAttributeRows& rows,
                     const app::AttributeRowIndex& index) {
  const ShapeCounts counts = countShape(shape);
  std::string json = "{\"objects\":" + std::to_string(counts.objects) +
                     ",\"primitives\":" + std::to_string(counts.primitives) +
                     ",\"vertices\":" + std::to_string(counts.vertices) + ",\"attributes\":[";
  for (std::size_t r = 0; r < rows.rowCount() && r < index.size(); ++r) {
    std::size_t vertices = 0;
    std::size_t withUV = 0;
    const auto primitives = index.primitivesOf(r);
    for (const TZARK_Primitive* prim : primitives) {
      if (app::carriesUV(prim->Kind)) ++withUV;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) ++vertices;
    }
    const char* uv = withUV == 0 ? "none" : withUV == primitives.size() ? "all" : "some";
    if (r > 0) json += ',';
    json += "{\"name\":" + detail::jsonString(app::shiftJisToUtf8(rows.rowName(r))) +
            ",\"primitives\":" + std::to_string(primitives.size()) +
            ",\"vertices\":" + std::to_string(vertices) + ",\"uv\":\"" + uv + "\",";
    const OneRow row(rows.rowCount(), r);
    appendRanges(json, row, index);
    appendUnits(json, row, index, app::RangeScope::kSelected);
    json += '}';
  }
  json += "],";
  // Every row, whatever the caller selected: the file's range, as `info` shows it.
  app::PlainAttributeRows all = rows;
  app::SelectAllRows(all);
  appendRanges(json, all, index);
  appendUnits(json, all, index, app::RangeScope::kFile);
  return json + "}\n";
}

std::string uvUnitsName(const app::AttributeRows& rows, const app::AttributeRowIndex& index) {
  return unitsName(rows, index, app::RangeScope::kFile);
}

namespace detail {

std::string jsonNumber(double value) {
  // The reader refuses what lies beyond the double range; JSON has no word for it.
  if (!std::isfinite(value)) return "null";
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc{}) return "null";
  return std::string(text, end);
}

}  // namespace detail

}  // namespace vemu::cli
