#pragma once

// The geometry of the three orthographic previews: the bounds of the
// selected vertices, the per-axis scaling into the bitmap and the integer
// points of each primitive's polygon. The pixels are the canvas's.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/attribute_selection.h"
#include "core/canvas.h"

namespace vemu::app {

// Which plane a view shows: the coordinate that grows to the right, and the
// one that grows upwards.
enum TViewKind : std::uint8_t {
  vkXY = 0,  // across X, up Y
  vkXZ = 1,  // across X, up Z
  vkYZ = 2,  // across Y, up Z
};

// The bounding box of the selected vertices, each bound a coordinate rounded
// to a 32-bit float.
struct TViewBounds {
  float XMin = 0.0f;
  float XMax = 0.0f;
  float YMin = 0.0f;
  float YMax = 0.0f;
  float ZMin = 0.0f;
  float ZMax = 0.0f;
};

// Points a single polygon can have; a primitive's further vertices are not
// drawn.
inline constexpr std::size_t kMaxPolygonPoints = 256;

// Sets the brush of `bitmap` to `color` and fills every pixel with it.
void ClearBitmap(Canvas& bitmap, Color color);

// The bounds of the selected-vertex walk: the first vertex sets all six, each
// later one replaces a bound when its coordinate (a double) is strictly below
// the minimum or above the maximum (floats). All zero when no vertex is
// selected. Coordinates beyond the float range are held at +-FLT_MAX.
void SelectedBounds(const AttributeRows& list, TViewBounds& Bounds);

// Draws one view of the selection into `bitmap`: clears it to black; unless
// the selection's extent is no longer than 1e-7, sets the brush to clGreen
// and the pen to clLime and draws, for every visited primitive in walk order,
// the polygon through its first kMaxPolygonPoints vertices (also with 0 or 1
// points). Each axis is scaled on its own, the smallest coordinate going to
// column 0 / bottom row H-1 and the largest to column W / row -1.
// Scaled values beyond the int32 range are held at its ends.
void RenderView(Canvas& bitmap, const AttributeRows& list, TViewKind ViewKind);

// Draws the three views, bitmaps[vkXY], [vkXZ] and [vkYZ], each exactly as
// RenderView draws it (the same calls on each canvas), the bounds and each
// vertex's points computed once for all three.
void RenderViews(const std::array<Canvas*, 3>& bitmaps, const AttributeRows& list);

// RenderViews, taking the UV range of the selection in the same walk over
// the model as ComputeUVRange takes it: `range` is widened by widenUVRange
// and left as it was when no vertex is visited. Returns whether one was.
bool RenderViewsWithUVRange(const std::array<Canvas*, 3>& bitmaps, const AttributeRows& list,
                            UVRange& range);

namespace detail {

// `value` rounded to a float, to nearest with ties to even; magnitudes beyond
// the float range are held at +-FLT_MAX (NaN stays NaN).
float storeFloat(long double value) noexcept;

// The nearest int32 to `value`, halves going to the even neighbour; values
// beyond the int32 range are held at its ends, NaN gives 0.
std::int32_t nearestInt32(float value) noexcept;

}  // namespace detail
}  // namespace vemu::app
