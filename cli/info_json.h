#pragma once

// `vemu-cli info --json`: what `info` prints, and what each attribute holds,
// as one JSON object for scripts.

#include <string>

#include "core/attribute_selection.h"
#include "zark/shape_model.h"

namespace vemu::cli {

// One line holding one JSON object, for the model whose first object is
// `shape`, listed in `rows` (as the open command fills them):
//
//   {"objects":1,"primitives":2,"vertices":5,
//    "attributes":[{"name":"skin","primitives":1,"vertices":3,"uv":"all",
//                   "u_range":[0,1],"v_range":[0,255],"uv_units":"texels"}, ...],
//    "u_range":[0,1],"v_range":[0,255],"uv_units":"texels"}
//
// Attributes come in list order. Names are decoded from Shift-JIS, with
// bytes that decode to nothing shown as "\xNN" text. "uv" says whether the
// attribute's primitives carry U and V: "all", "none" or "some" ("none" when
// it has no primitive). A range is [min, max] over the vertices as the UV
// range is computed, or null where there is no vertex. "uv_units" is
// "normalized", "texels" or null, decided over the attribute's (or every
// attribute's) primitives that carry U and V (see uvUnitsName). Numbers are the shortest text that
// reads back as the same double.
std::string infoJson(const TZARK_Object* shape, const app::AttributeRows& rows);

// The units of the texture coordinates of every listed attribute, as info
// prints them: "normalized", "texels", or "none" when no primitive carries U
// and V.
std::string uvUnitsName(const app::AttributeRows& rows);

namespace detail {

// `value` as a JSON number: the shortest text that reads back to it.
std::string jsonNumber(double value);

}  // namespace detail

}  // namespace vemu::cli
