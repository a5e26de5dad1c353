// The kept-layout output of any input that loads. As in fuzz_convert, the
// bytes after the first 0x1A choose which rows are converted (bit r of them,
// cycled, for row r; everything when there are none).
//
// Checked:
//  - unconverted, the output is the input, byte for byte;
//  - converted, the output reads back to the converted model: the same
//    objects, names, attributes, kinds and vertices; every number the exact
//    value of the input, except each V that the conversion changed, which is
//    what its number text reads as;
//  - that is the default output read back, except for the digits of the
//    numbers the conversion left alone (compared where the default output
//    reads back: its 15 digits can round a number beyond the double range).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/attribute_selection.h"
#include "core/remap.h"
#include "fuzz_support.h"
#include "zark/errors.h"
#include "zark/kept_layout.h"
#include "zark/number_parse.h"
#include "zark/number_text.h"
#include "zark/shape_reader.h"
#include "zark/zark_source.h"

namespace {

using namespace vemu;
using fuzz::sameBits;

struct StringSink final : TextSink {
  bool write(const char* data, std::size_t size) noexcept override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

std::vector<const TZARK_Vertex*> verticesOf(const TZARK_Object* shape) {
  std::vector<const TZARK_Vertex*> out;
  forEachVertex(shape, [&](const TZARK_Primitive&, const TZARK_Vertex& v) { out.push_back(&v); });
  return out;
}

// Null when the text does not read back.
ShapePtr readBack(const std::string& text) {
  try {
    return ShapePtr(loadShapeFromBytes(text));
  } catch (const ZarkError&) {
    return nullptr;
  }
}

const std::string* nameOf(const TZARK_Attribute* attribute) {
  return attribute != nullptr ? &attribute->Name : nullptr;
}

// The same objects, primitives, attributes and vertex counts, in order.
bool sameStructure(const TZARK_Object* a, const TZARK_Object* b) {
  for (; a != nullptr || b != nullptr; a = a->Next, b = b->Next) {
    if (a == nullptr || b == nullptr || a->Name != b->Name) return false;
    const TZARK_Primitive* p = a->Prims;
    const TZARK_Primitive* q = b->Prims;
    for (; p != nullptr || q != nullptr; p = p->Next, q = q->Next) {
      if (p == nullptr || q == nullptr || p->Kind != q->Kind) return false;
      const std::string* x = nameOf(p->Attribute);
      const std::string* y = nameOf(q->Attribute);
      if ((x == nullptr) != (y == nullptr) || (x != nullptr && *x != *y)) return false;
      const TZARK_Vertex* v = p->Vertices;
      const TZARK_Vertex* w = q->Vertices;
      for (; v != nullptr && w != nullptr; v = v->Next, w = w->Next) {
      }
      if (v != nullptr || w != nullptr) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::asText(data, size));
  KeptLayoutInput input = KeptLayoutInput::bytes(bytes);
  ShapePtr shape;
  try {
    KeptLayoutRecording recording(input);
    shape.reset(loadShapeFromBytes(bytes));
  } catch (const ZarkError&) {
    return 0;
  }
  // Refused with a message: no input the reader accepts.
  if (shape == nullptr && !zarkSource().ZarkMessage.empty()) return 0;

  StringSink unchanged;
  KeptLayoutResult result;
  FUZZ_CHECK(writeKeptLayoutText(input, shape.get(), unchanged, result));
  FUZZ_CHECK(unchanged.text == bytes);
  FUZZ_CHECK(result.rewritten == 0);
  if (shape == nullptr) return 0;

  app::AttributeRows rows;
  app::FillAttributeList(shape.get(), rows);
  app::UVRange range;
  app::ComputeUVRange(rows, range);
  const std::string_view choice = fuzz::selectionBytes(bytes);
  for (std::size_t r = 0; r < rows.rowCount(); ++r) {
    rows.setRowSelected(r, fuzz::rowChosen(choice, r));
  }
  std::vector<double> before;
  for (const TZARK_Vertex* v : verticesOf(shape.get())) before.push_back(v->V);
  try {
    app::RemapSelected(rows, range);
  } catch (const OverflowError&) {
    return 0;  // nothing converted
  }

  StringSink kept;
  FUZZ_CHECK(writeKeptLayoutText(input, shape.get(), kept, result));
  StringSink canonical;
  FUZZ_CHECK(writeShapeText(shape.get(), canonical));
  const ShapePtr keptBack = readBack(kept.text);
  const ShapePtr canonicalBack = readBack(canonical.text);
  if (keptBack == nullptr) {
    // Only a new V whose 15 digits round beyond the double range, which the
    // default output holds as well.
    FUZZ_CHECK(canonicalBack == nullptr);
    return 0;
  }
  FUZZ_CHECK(sameStructure(keptBack.get(), shape.get()));
  // Where the default output reads back as the same shape (an empty name
  // makes it read otherwise), it has the same new V values.
  const bool compareDefaults =
      canonicalBack != nullptr && sameStructure(canonicalBack.get(), shape.get());

  const std::vector<const TZARK_Vertex*> converted = verticesOf(shape.get());
  const std::vector<const TZARK_Vertex*> back = verticesOf(keptBack.get());
  const std::vector<const TZARK_Vertex*> defaults = verticesOf(canonicalBack.get());
  FUZZ_CHECK(back.size() == converted.size());
  std::size_t i = 0;
  forEachVertex(shape.get(), [&](const TZARK_Primitive& prim, const TZARK_Vertex& c) {
    const TZARK_Vertex& b = *back[i];
    for (auto field : {&TZARK_Vertex::X, &TZARK_Vertex::Y, &TZARK_Vertex::Z, &TZARK_Vertex::NX,
                       &TZARK_Vertex::NY, &TZARK_Vertex::NZ, &TZARK_Vertex::U}) {
      FUZZ_CHECK(sameBits(b.*field, c.*field));
    }
    if (prim.Kind != pkUVPoly && prim.Kind != pkUVShade) {
      FUZZ_CHECK(b.V == 0.0);  // no V in the file: the reader's 0
    } else if (sameBits(c.V, before[i])) {
      FUZZ_CHECK(sameBits(b.V, c.V));
    } else {
      FUZZ_CHECK(sameBits(b.V, parseNumber(NumberText(c.V, '.'))));
      if (compareDefaults) FUZZ_CHECK(sameBits(b.V, defaults[i]->V));
    }
    ++i;
  });
  return 0;
}
