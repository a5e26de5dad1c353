#pragma once

// Where the conversion's sphere lies, fitted to the user's data: its bottom
// pole and its extent d. The window's Go, the texture check and vemu-cli's
// convert and texture all take the sphere from fitSphere, so that what the
// texture check shows is what a conversion with the same choices writes.
//
// Three choices decide it. The range scope says which vertices the V range
// is taken over; the extent says how d follows from that range; explicit
// poles replace both. The UV units of the data (normalised or texels) are
// detected from the V of the primitives that carry U and V within the range
// scope, or given by the user, and decide the automatic extent.

#include <cstddef>
#include <optional>

#include "core/attribute_selection.h"

namespace vemu::app {

// The units of a file's texture coordinates.
enum class UvUnits {
  kNormalized,  // the picture spans 0..1 of U and V
  kTexels,      // one unit of U or V is one pixel of the picture (0..255 on 256 rows)
};

// How far outside [0, 1] a normalised coordinate may lie: other tools write
// 1.0000001 or -0.0004 for an edge, and a few write three decimals only.
// Data in texel units reaches beyond this at once (a picture one pixel high
// is no texture).
inline constexpr double kNormalizedTolerance = 0.001;

// Which part of the V range the sphere spans, that is which d it takes.
enum class SphereExtent {
  // d = (RangeVMax - RangeVMin) + 1: made for V in texel units (0 to 255 gives
  // d = 256, the whole sphere). For V in the unit range it uses only the
  // lower half of the curve (0.5 becomes 2/3). The default: unchanged bytes.
  kClassic,
  // d = RangeVMax - RangeVMin: RangeVMin is the bottom pole and RangeVMax the
  // top, so a unit-range V becomes exactly 1 - theta/pi. A zero extent
  // changes nothing.
  kRange,
};

// The extent as the user chooses it.
enum class ExtentChoice {
  kClassic,
  kRange,
  kAuto,  // kRange for normalised V, kClassic for texels or without any U and V
};

// Which vertices the V range of the sphere is taken over.
enum class RangeScope {
  // Every vertex of every listed attribute, selected or not, untextured
  // primitives counting with V = 0: the range the window computes on open.
  kFile,
  // Only the vertices of the selected attributes' primitives that carry U
  // and V: the range of what is converted.
  kSelected,
};

// The V values of the sphere's bottom and top pole, given by the user; only
// bottom < top makes a sphere.
struct Poles {
  double bottom = 0.0;
  double top = 1.0;
};

struct SphereOptions {
  ExtentChoice extent = ExtentChoice::kClassic;
  RangeScope range = RangeScope::kFile;
  // When set, the sphere spans exactly these poles; extent and range scope
  // do not apply.
  std::optional<Poles> poles;
  // When set, the units U and V are in, in place of those detected (for data
  // whose V alone would mislead, such as texels in a one-pixel band).
  std::optional<UvUnits> units;
};

// The sphere a remap uses: V = bottom is its bottom pole, V = bottom + d its
// top. d = 0 stands for no sphere: the remap then leaves every V as it is.
// An infinite d stands for one beyond the double range, which cannot be
// converted with.
struct Sphere {
  double bottom = 0.0;
  double d = 1.0;
};

// The sphere of `extent` over the V bounds of `range`: bottom = RangeVMin,
// d = (RangeVMax - RangeVMin) (+ 1 for kClassic), computed in extended
// precision and stored as a double, so kClassic keeps every written byte;
// infinite beyond the double range.
[[nodiscard]] Sphere sphereOfRange(const UVRange& range, SphereExtent extent) noexcept;

// The sphere between `poles`: d = top - bottom, as sphereOfRange computes it.
[[nodiscard]] Sphere sphereOfPoles(const Poles& poles) noexcept;

// The range of U and V over the vertices of the primitives that carry them
// (uvpoly, uvshade): those of every listed attribute (kFile) or of the
// selected rows only (kSelected), by the rule of ComputeUVRange. Returns
// false, and leaves `range` as it was, when there is no such vertex. A
// large selection is walked on two threads within `coresShare` (as
// ComputeUVRange), with the same result.
bool computeTexturedRange(const AttributeRows& list, RangeScope scope, UVRange& range,
                          unsigned coresShare = 0);

// The units of texture coordinates whose range is `texturedRange`: normalised
// when both bounds of V lie within [-kNormalizedTolerance,
// 1 + kNormalizedTolerance], texels otherwise. U says nothing of the sphere:
// a texture repeated across runs U from 0 to 2 or more in normalised units.
[[nodiscard]] UvUnits uvUnitsOf(const UVRange& texturedRange) noexcept;

// The sphere fitted to a selection, and what decided it.
struct SphereFit {
  // The units of the textured vertices within the range scope, as detected
  // or as the options give them; none when there is no such vertex.
  std::optional<UvUnits> units;
  // Their U and V range (meaningful only with units).
  UVRange texturedRange;
  // The V range the sphere was fitted to (with poles: bottom and top).
  UVRange range;
  bool fromPoles = false;
  // The extent used (kClassic with poles, where none applies).
  SphereExtent extent = SphereExtent::kClassic;
  Sphere sphere;
  // Where classicOnNormalizedV holds and the range is the file's: the V range
  // of the selected textured vertices, when it is narrower than the file's
  // (a sphere fitted to the file's range then misses the converted V even
  // with the range extent; --range selected fits it).
  std::optional<UVRange> narrowerSelection;

  // Whether a remap with this sphere leaves every V as it is.
  [[nodiscard]] bool changesNothing() const noexcept { return sphere.d == 0.0; }
  // Whether the classic extent was used on normalised V: the texture then
  // lands on part of a larger sphere, which the user is told.
  [[nodiscard]] bool classicOnNormalizedV() const noexcept {
    return !fromPoles && extent == SphereExtent::kClassic && units == UvUnits::kNormalized &&
           !changesNothing();
  }
};

// Fits the sphere for converting the selection of `list` with
// `options`. `fileRange` is the range over every listed attribute, as the
// open computed it (ComputeUVRange with every row selected); kFile takes
// the sphere from it. kSelected takes the range over the selected textured
// vertices instead, and makes no sphere (d = 0) when there is none. Never
// throws: a sphere beyond the double range has an infinite d. Its walks
// over the selection keep within `coresShare` (see computeTexturedRange).
[[nodiscard]] SphereFit fitSphere(const AttributeRows& list, const UVRange& fileRange,
                                  const SphereOptions& options, unsigned coresShare = 0);

// How many vertices of the selected textured primitives have a V outside
// [poles.bottom, poles.top]: the conversion holds them at the nearest pole.
[[nodiscard]] std::size_t countOutsidePoles(const AttributeRows& list, const Poles& poles);

}  // namespace vemu::app
