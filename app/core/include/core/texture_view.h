#pragma once

// The selection drawn textured, before and after the conversion, and its UV
// layout: a small software rasteriser into an RGBA buffer, so the window and
// the command-line tool show the very same pixels and the core needs no
// window toolkit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/attribute_selection.h"
// The texture check shows summarizeConversion beside its pictures.
#include "core/conversion.h"
#include "core/remap.h"
#include "core/sphere_fit.h"
#include "zark/work_watch.h"

namespace vemu::app {

// Pixels 0xAARRGGBB (the layout of QImage::Format_ARGB32 on a little-endian
// machine: wrap with QImage(data, w, h, w * 4, QImage::Format_ARGB32) without
// conversion), rows top to bottom.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height
};

// The views: the previews' planes (kXY: X right, Y up, seen from +Z; kXZ: X
// right, Z up, seen from -Y; kYZ: Y right, Z up, seen from +X), and the UV
// layout (U right, V up).
enum class TextureViewKind { kXY, kXZ, kYZ, kUV };

// Which V the picture uses: the model's ("before") or the one the conversion
// would write ("after").
enum class UvSource { kModel, kConverted };

// How much U and V one picture of the texture spans: it repeats every
// `u` of U and `v` of V.
struct UvPeriod {
  double u = 1.0;
  double v = 1.0;
};

// The units the texture check reads U and V in, as the user chooses them.
enum class UvUnitsChoice {
  kAuto,  // the units detected (fitSphere), normalised where there is nothing to detect
  kNormalized,
  kTexels,
};

// The units `choice` stands for, given those detected.
[[nodiscard]] UvUnits uvUnitsFor(UvUnitsChoice choice, std::optional<UvUnits> detected) noexcept;

// The period of a texture in `units`: 1 x 1 for normalised units; for texels
// the size of `picture` in pixels (one texel of U or V is one pixel), or,
// for the built-in texture (`picture` null), which has no texel size of its
// own, the smallest powers of two not below the largest U and V of
// `texturedRange` (at least 1): 256 x 256 for U and V in 0..255.
[[nodiscard]] UvPeriod uvPeriodFor(UvUnits units, const PixelImage* picture,
                                   const UVRange& texturedRange) noexcept;

struct TextureRenderOptions {
  TextureViewKind view = TextureViewKind::kXZ;
  double yawDegrees = 0.0;    // turn about the vertical screen axis through the bounds' centre
  double pitchDegrees = 0.0;  // then about the horizontal screen axis
  double zoom = 1.0;          // 1: the selection fits with a margin
  bool bilinear = false;      // false: the nearest texel
  UvPeriod period;            // the texture's period in U and V
  Sphere sphere;              // the conversion's sphere, for kConverted
  UvSource source = UvSource::kModel;
};

struct TextureRenderStats {
  std::size_t primitives = 0;            // selected primitives drawn (or outlined)
  std::size_t untexturedPrimitives = 0;  // of those, kinds without U and V (drawn flat grey)
};

// Clears `target` to opaque black and draws the selected-vertex walk of
// `list` into it. The caller sets target.width and target.height
// (any size, 0 allowed); `pixels` is resized to match.
//
// The 3D views are orthographic, turned by yaw then pitch about the centre of
// the selection's bounds, one scale for both screen axes, centred with a
// margin. Polygons are drawn as triangle fans with a depth buffer, shaded by
// how squarely they face the viewer (never darker than 40 %), with U and V
// interpolated linearly. The texture spans one period of U and V and
// repeats outside it; V = 0 is its bottom row. Kinds without U and V are
// drawn flat grey.
// kUV: one period of the texture (U across, V up; the unit square for
// normalised units, the picture's shape for texels) fitted into the target,
// centred, its edges drawn in amber just outside it, with the selected
// primitives' UV polygons outlined in white.
//
// `texture` must hold at least one pixel (pass builtinTexture() when the user
// chose none); an empty texture draws textured faces white. With kConverted
// every V is replaced, on the fly, by the value RemapSelected would write
// onto options.sphere (fitSphere's, as convert and Go take it). The model is
// never changed. Throws OverflowError only where RemapSelected would, and
// only for kConverted. NaN or infinite coordinates leave their triangles out.
//
// With a `watch`, the primitives drawn are counted into watch->done, and
// once watch->stopRequested is set the drawing ends by throwing WorkStopped,
// `target` then holding part of a picture.
TextureRenderStats renderTextureView(PixelImage& target, const AttributeRows& list,
                                     const PixelImage& texture, const TextureRenderOptions& options,
                                     WorkWatch* watch = nullptr);

// The built-in texture, 1024 x 512 (U across, V up): a latitude/longitude
// grid every 15 degrees with six coloured latitude bands, each labelled with
// its latitude, so stretched or pinched poles show at a glance.
PixelImage builtinTexture();

}  // namespace vemu::app
