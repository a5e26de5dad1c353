/*
 * Builds the JSON object of info --json by appending text in key order. The attribute loop and the
 * closing file-wide part share appendRanges and appendUnits, which see a copy of the rows whose
 * selection is set beforehand: one row for an attribute, all rows for the file. The caller's own
 * selection is left as it was.
 */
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

std::string rangeJson(bool hasRange, double min, double max) {
  if (!hasRange) return "null";
  return "[" + detail::jsonNumber(min) + "," + detail::jsonNumber(max) + "]";
}

void appendRanges(std::string& json, const app::AttributeRows& rows) {
  app::UVRange range;
  const bool hasRange = app::ComputeUVRange(rows, range);
  // No comma comes first: the text so far must end in one, whereas appendUnits brings its own and
  // must follow.
  json += "\"u_range\":" + rangeJson(hasRange, range.RangeUMin, range.RangeUMax) +
          ",\"v_range\":" + rangeJson(hasRange, range.RangeVMin, range.RangeVMax);
}

std::string unitsName(const app::AttributeRows& rows, app::RangeScope scope) {
  app::UVRange range;
  // False means no range could be taken from primitives with U and V, which is the word "none"
  // here and null in the JSON.
  if (!app::computeTexturedRange(rows, scope, range)) return "none";
  return app::uvUnitsOf(range) == app::UvUnits::kNormalized ? "normalized" : "texels";
}

void appendUnits(std::string& json, const app::AttributeRows& rows, app::RangeScope scope) {
  const std::string units = unitsName(rows, scope);
  json += ",\"uv_units\":" + (units == "none" ? std::string("null") : "\"" + units + "\"");
}

}  // namespace

std::string infoJson(const TZARK_Object* shape, const app::AttributeRows& rows) {
  const ShapeCounts counts = countShape(shape);
  std::string json = "{\"objects\":" + std::to_string(counts.objects) +
                     ",\"primitives\":" + std::to_string(counts.primitives) +
                     ",\"vertices\":" + std::to_string(counts.vertices) + ",\"attributes\":[";
  // Each row alone selected in turn: the attribute's own range, taken by the
  // very rule that takes the file's.
  app::AttributeRows one = rows;
  // From here on no row of this copy is selected between two turns of the loop below.
  for (std::size_t r = 0; r < one.rowCount(); ++r) one.setRowSelected(r, false);
  for (std::size_t r = 0; r < rows.rowCount(); ++r) {
    std::size_t vertices = 0;
    std::size_t withUV = 0;
    const auto primitives = rows.primitivesOf(r);
    for (const TZARK_Primitive* prim : primitives) {
      if (app::carriesUV(prim->Kind)) ++withUV;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) ++vertices;
    }
    // Zero is tested first, so an attribute without primitives gives "none" although 0 also equals
    // its size; 2 of 3 primitives with U and V give "some".
    const char* uv = withUV == 0 ? "none" : withUV == primitives.size() ? "all" : "some";
    if (r > 0) json += ',';
    json += "{\"name\":" + detail::jsonString(app::shiftJisToUtf8(rows.rowName(r))) +
            ",\"primitives\":" + std::to_string(primitives.size()) +
            ",\"vertices\":" + std::to_string(vertices) + ",\"uv\":\"" + uv + "\",";
    one.setRowSelected(r, true);
    appendRanges(json, one);
    appendUnits(json, one, app::RangeScope::kSelected);
    one.setRowSelected(r, false);
    json += '}';
  }
  json += "],";
  // Every row, whatever the caller selected: the file's range, as `info` shows it.
  app::AttributeRows all = rows;
  app::SelectAllRows(all);
  appendRanges(json, all);
  appendUnits(json, all, app::RangeScope::kFile);
  return json + "}\n";
}

std::string uvUnitsName(const app::AttributeRows& rows) {
  return unitsName(rows, app::RangeScope::kFile);
}

namespace detail {

std::string jsonNumber(double value) {
  // The reader refuses what lies beyond the double range; JSON has no word for it.
  if (!std::isfinite(value)) return "null";
  // The shortest form of a double takes at most 24 characters, and to_chars ignores the locale, so
  // the decimal sign is a point. It writes no terminating zero, hence the string built up to end.
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc{}) return "null";
  return std::string(text, end);
}

}  // namespace detail

}  // namespace vemu::cli
