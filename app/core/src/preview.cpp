#include "core/preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

// On x86-64 the previews' scaling has a copy for processors with AVX2, which
// take four lanes in one instruction; the build decides (not under the
// sanitizers, whose runtimes are not yet set up when the copy is chosen).
#ifdef VEMU_AVX2_CLONE
#define VEMU_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VEMU_AVX2_CLONES
#endif

namespace vemu::app {
namespace detail {

float storeFloat(long double value) noexcept {
  constexpr long double kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > kMax) return std::numeric_limits<float>::max();
  if (value < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

std::int32_t nearestInt32(float value) noexcept {
  // nearbyint rounds in the current mode, which is to nearest, ties to even.
  const float r = std::nearbyint(value);
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace detail

namespace {

std::int32_t clampToInt32(std::int64_t value) noexcept {
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

void ClearBitmap(Canvas& bitmap, Color color) {
  bitmap.setBrushColor(color);
  bitmap.fill(color);
}

namespace {

// The bounds rule of SelectedBounds, one vertex at a time.
class BoundsWalk {
 public:
  void add(const TZARK_Vertex& v) {
    using detail::storeFloat;
    if (first_) {
      bounds_.XMin = bounds_.XMax = storeFloat(v.X);
      bounds_.YMin = bounds_.YMax = storeFloat(v.Y);
      bounds_.ZMin = bounds_.ZMax = storeFloat(v.Z);
      first_ = false;
      return;
    }
    // The double coordinate is compared with the float bound as it stands.
    if (v.X < bounds_.XMin) bounds_.XMin = storeFloat(v.X);
    if (v.X > bounds_.XMax) bounds_.XMax = storeFloat(v.X);
    if (v.Y < bounds_.YMin) bounds_.YMin = storeFloat(v.Y);
    if (v.Y > bounds_.YMax) bounds_.YMax = storeFloat(v.Y);
    if (v.Z < bounds_.ZMin) bounds_.ZMin = storeFloat(v.Z);
    if (v.Z > bounds_.ZMax) bounds_.ZMax = storeFloat(v.Z);
  }
  const TViewBounds& bounds() const { return bounds_; }

 private:
  TViewBounds bounds_;
  bool first_ = true;
};

}  // namespace

void SelectedBounds(const AttributeRows& list, TViewBounds& Bounds) {
  BoundsWalk walk;
  if (list.rowCount() != 0)
    forEachSelectedVertex(list, [&](const TZARK_Vertex& v) { walk.add(v); });
  Bounds = walk.bounds();
}

namespace {

enum class Axis : std::uint8_t { kX, kY, kZ };

// How one coordinate maps onto one side of a bitmap of `size` pixels:
// nearestInt32(storeFloat(size * ((c - min) * scale))), the arithmetic in
// long double.
struct AxisScale {
  Axis axis = Axis::kX;
  float min = 0.0f;
  float scale = 1.0f;
  int size = 0;
  // For the shortcut in double: values of `a` below `limit` in magnitude
  // that lie further than `nearHalf` from a half round alike either way.
  double limit = 0.0;
  double nearHalf = 0.0;
  double minAsDouble = 0.0;
  double scaleAsDouble = 1.0;
  double sizeAsDouble = 0.0;

  AxisScale() = default;
  AxisScale(Axis a, float m, float s, int n) : axis(a), min(m), scale(s), size(n) {
    // The same three steps in double land within |a| 2^-50 of the exact
    // value, and the long double steps with their rounding to float within
    // |a| 2^-23 of it, so below `limit` both lie within limit 2^-22 of it.
    limit = std::max(1024.0, 4.0 * std::fabs(static_cast<double>(n)));
    nearHalf = 0.5 - limit * 0x1p-20;
    minAsDouble = m;
    scaleAsDouble = s;
    sizeAsDouble = n;
  }
  friend bool operator==(const AxisScale& x, const AxisScale& y) {
    return x.axis == y.axis && x.min == y.min && x.scale == y.scale && x.size == y.size;
  }
};

// Out of line: the shortcut's loop keeps no long double value at hand.
[[gnu::noinline]] std::int32_t scaledExactly(double c, const AxisScale& s) {
  using Ext = long double;
  return detail::nearestInt32(detail::storeFloat(s.size * ((Ext{c} - s.min) * s.scale)));
}

// scaledExactly's value, mostly without long double arithmetic: unless `a`
// lies near a half (about one value in 250), both round to the same integer.
// Near a half, and for NaN, infinities and huge values, the long double
// steps decide.
std::int32_t scaled(double c, const AxisScale& s) {
  const double a = (c - s.minAsDouble) * s.scaleAsDouble * s.sizeAsDouble;
  // Adding and taking away 1.5 * 2^52 rounds to an integer, halves to even.
  constexpr double kRound = 0x1.8p52;
  const double r = (a + kRound) - kRound;
  if (std::fabs(a) < s.limit && std::fabs(a - r) < s.nearHalf) return static_cast<std::int32_t>(r);
  return scaledExactly(c, s);
}

// scaled() of `count` coordinates, `stride` doubles apart from `from`, into
// `to`. Four at a time in vectors of the same double arithmetic as
// scaled's, lane by lane (no step is fused or reordered, so each lane gives
// scaled's value); a group with a lane near a half, or out of the
// shortcut's reach, is done by scaled() one by one.
VEMU_AVX2_CLONES void scaleCoordinates(const double* from, std::size_t stride, std::size_t count,
                                       const AxisScale& s, std::int32_t* to) {
  using Doubles = double __attribute__((vector_size(32)));
  using Masks = std::int64_t __attribute__((vector_size(32)));
  using Ints = std::int32_t __attribute__((vector_size(16)));
  constexpr double kRound = 0x1.8p52;
  const Doubles min = {s.minAsDouble, s.minAsDouble, s.minAsDouble, s.minAsDouble};
  const Doubles scale = {s.scaleAsDouble, s.scaleAsDouble, s.scaleAsDouble, s.scaleAsDouble};
  const Doubles size = {s.sizeAsDouble, s.sizeAsDouble, s.sizeAsDouble, s.sizeAsDouble};
  const Doubles round = {kRound, kRound, kRound, kRound};
  const Doubles limit = {s.limit, s.limit, s.limit, s.limit};
  const Doubles nearHalf = {s.nearHalf, s.nearHalf, s.nearHalf, s.nearHalf};
  constexpr std::int64_t kNoSign = std::numeric_limits<std::int64_t>::max();
  const Masks noSign = {kNoSign, kNoSign, kNoSign, kNoSign};
  std::size_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const double* c = from + j * stride;
    const Doubles v = {c[0], c[stride], c[2 * stride], c[3 * stride]};
    const Doubles a = (v - min) * scale * size;
    const Doubles r = (a + round) - round;
    const auto magnitude = reinterpret_cast<Doubles>(reinterpret_cast<Masks>(a) & noSign);
    const auto offHalf = reinterpret_cast<Doubles>(reinterpret_cast<Masks>(a - r) & noSign);
    const Masks ok = (magnitude < limit) & (offHalf < nearHalf);
    if ((ok[0] & ok[1] & ok[2] & ok[3]) != 0) {
      const Ints n = __builtin_convertvector(r, Ints);
      for (std::size_t k = 0; k < 4; ++k) to[j + k] = n[k];
    } else {
      for (std::size_t k = j; k < j + 4; ++k) to[k] = scaled(from[k * stride], s);
    }
  }
  for (; j < count; ++j) to[j] = scaled(from[j * stride], s);
}

// The per-axis offsets and scales of a selection, shared by its views.
struct Frame {
  float min[3] = {};
  float scale[3] = {};
};

// False when the selection's extent is too small to draw.
bool frameOf(const TViewBounds& B, Frame& frame) {
  using detail::storeFloat;
  using Ext = long double;
  const float DX = storeFloat(Ext{B.XMax} - B.XMin);
  const float DY = storeFloat(Ext{B.YMax} - B.YMin);
  const float DZ = storeFloat(Ext{B.ZMax} - B.ZMin);
  // No selected vertex, or all of them at one point: the view stays black.
  if (std::sqrt(Ext{DX} * DX + Ext{DY} * DY + Ext{DZ} * DZ) <= 1e-7L) return false;
  // Each axis is stretched to the box on its own; a flat axis keeps scale 1.
  frame.min[0] = B.XMin;
  frame.min[1] = B.YMin;
  frame.min[2] = B.ZMin;
  frame.scale[0] = DX > 1e-8L ? storeFloat(1.0L / DX) : 1.0f;
  frame.scale[1] = DY > 1e-8L ? storeFloat(1.0L / DY) : 1.0f;
  frame.scale[2] = DZ > 1e-8L ? storeFloat(1.0L / DZ) : 1.0f;
  return true;
}

Axis acrossAxis(TViewKind kind) { return kind == vkYZ ? Axis::kY : Axis::kX; }
Axis upAxis(TViewKind kind) { return kind == vkXY ? Axis::kY : Axis::kZ; }

// Polygons are handed to the canvases in batches of about this many points:
// whole primitives, until the batch holds at least kBatchPoints points, each
// empty primitive counting as one so that the counts never overflow. A batch
// holds fewer than kBatchCapacity points.
constexpr std::size_t kBatchPoints = 4096;
constexpr std::size_t kBatchCapacity = kBatchPoints + kMaxPolygonPoints;

// One view being drawn: its canvas and the batch under way.
struct ViewDraw {
  Canvas* canvas = nullptr;
  TViewKind kind = vkXY;
  int height = 0;
  std::size_t acrossSlot = 0;
  std::size_t upSlot = 0;
  std::vector<Point> points;
  std::vector<std::uint32_t> counts;
};

// The distinct axis mappings a set of views needs: views of one size share
// their X, Y and Z mappings, so each vertex is scaled once per mapping.
struct Slots {
  std::array<AxisScale, 6> scales;
  std::size_t count = 0;

  std::size_t slotOf(const Frame& frame, Axis axis, int size) {
    const auto a = static_cast<std::size_t>(axis);
    const AxisScale s{axis, frame.min[a], frame.scale[a], size};
    for (std::size_t i = 0; i < count; ++i) {
      if (scales[i] == s) return i;
    }
    scales[count] = s;
    return count++;
  }
};

Slots prepareViews(std::span<ViewDraw> views, const Frame& frame) {
  Slots slots;
  for (ViewDraw& view : views) {
    view.height = view.canvas->height();
    view.acrossSlot = slots.slotOf(frame, acrossAxis(view.kind), view.canvas->width());
    view.upSlot = slots.slotOf(frame, upAxis(view.kind), view.height);
    view.points.resize(kBatchCapacity);
    view.counts.resize(kBatchPoints + 1);
  }
  return slots;
}

// The UV range taken in the same walk, by ComputeUVRange's rule.
struct RangeWalk {
  UVRange range;
  bool seen = false;
};

// The bounds of the selection (and its UV range into `uv`, if given), in
// one walk that only reads the model.
TViewBounds measure(const AttributeRows& list, RangeWalk* uv) {
  BoundsWalk walk;
  if (list.rowCount() != 0) {
    forEachSelectedVertex(list, [&](const TZARK_Vertex& v) {
      walk.add(v);
      if (uv != nullptr) widenUVRange(uv->range, uv->seen, v);
    });
  }
  return walk.bounds();
}

bool hasVertex(const TZARK_Object& object) {
  for (const TZARK_Primitive* prim = object.Prims; prim != nullptr; prim = prim->Next) {
    if (prim->Vertices != nullptr) return true;
  }
  return false;
}

bool hasNaN(double x, double y, double z) {
  return std::isnan(x) || std::isnan(y) || std::isnan(z);
}

// The bounds of a selection that is the whole model, from its objects'
// boxes instead of a walk over every vertex: the walk's float bounds are
// those of the smallest and largest coordinates, whatever the order, and the
// boxes hold exactly those (only the sign of a zero bound may differ, which
// moves no point). False, for the walk to decide, when the selection is not
// the whole model or a NaN is about, whose effect depends on the order.
bool wholeModelBounds(const AttributeRows& list, TViewBounds& bounds) {
  const TZARK_Object* model = list.wholeModelSelected();
  if (model == nullptr) return false;
  BoundsWalk walk;
  for (const TZARK_Object* o = model; o != nullptr; o = o->Next) {
    if (!hasVertex(*o)) continue;  // its box is no vertex's
    if (hasNaN(o->MinX, o->MinY, o->MinZ) || hasNaN(o->MaxX, o->MaxY, o->MaxZ)) return false;
    TZARK_Vertex corner;
    corner.X = o->MinX;
    corner.Y = o->MinY;
    corner.Z = o->MinZ;
    walk.add(corner);
    corner.X = o->MaxX;
    corner.Y = o->MaxY;
    corner.Z = o->MaxZ;
    walk.add(corner);
  }
  // The walk starts at the first vertex of its own order, which is NaN-free
  // only if checked: a box never starts on a later vertex.
  bool firstIsNaN = false;
  bool found = false;
  forEachSelectedRow(list, [&](std::span<TZARK_Primitive* const> run) {
    for (const TZARK_Primitive* prim : run) {
      if (found) return;
      if (const TZARK_Vertex* v = prim->Vertices; v != nullptr) {
        firstIsNaN = hasNaN(v->X, v->Y, v->Z);
        found = true;
      }
    }
  });
  if (firstIsNaN) return false;
  bounds = walk.bounds();
  return true;
}

// Draws primitives into each of `views` in batches: each batch's vertices
// are scaled once per slot for all views, slot by slot, and then each view
// takes its two slots' values as its points (short loops over plain
// arrays). The batch's buffers are small, so a large selection costs no
// memory of its size, and no page faults with it.
class BatchDraw {
 public:
  // With `uv`, every vertex of the primitives added is taken into its range
  // too, drawn or not.
  BatchDraw(std::span<ViewDraw> views, const Slots& slots, RangeWalk* uv)
      : views_(views),
        uv_(uv),
        slots_(slots),
        coordinates_(3 * kBatchCapacity),
        counts_(kBatchPoints + 1),
        values_(slots.count * kBatchCapacity) {
    for (std::size_t s = 0; s < slots_.count; ++s) {
      axes_[s] = static_cast<std::size_t>(slots_.scales[s].axis);
    }
  }

  void add(const TZARK_Primitive& prim) {
    if (batched_ >= kBatchPoints) flush();
    std::uint32_t n = 0;
    double* to = coordinates_.data() + 3 * points_;
    const TZARK_Vertex* v = prim.Vertices;
    for (; v != nullptr && n < kMaxPolygonPoints; v = v->Next) {
      to[0] = v->X;
      to[1] = v->Y;
      to[2] = v->Z;
      to += 3;
      ++n;
      if (uv_ != nullptr) widenUVRange(uv_->range, uv_->seen, *v);
    }
    if (uv_ != nullptr) {
      for (; v != nullptr; v = v->Next) widenUVRange(uv_->range, uv_->seen, *v);
    }
    points_ += n;
    counts_[primitives_++] = n;
    batched_ += n + 1;
  }

  void flush() {
    if (primitives_ == 0) return;
    for (std::size_t s = 0; s < slots_.count; ++s) {
      scaleCoordinates(coordinates_.data() + axes_[s], 3, points_, slots_.scales[s],
                       values_.data() + s * kBatchCapacity);
    }
    for (ViewDraw& view : views_) {
      // Row 0 is the top of the bitmap, so larger coordinates go up.
      const std::int32_t* across = values_.data() + view.acrossSlot * kBatchCapacity;
      const std::int32_t* up = values_.data() + view.upSlot * kBatchCapacity;
      const std::int64_t bottom = std::int64_t{view.height} - 1;
      Point* to = view.points.data();
      for (std::size_t j = 0; j < points_; ++j) to[j] = {across[j], clampToInt32(bottom - up[j])};
      std::copy_n(counts_.begin(), primitives_, view.counts.begin());
      view.canvas->polygons(to, view.counts.data(), primitives_);
    }
    points_ = 0;
    primitives_ = 0;
    batched_ = 0;
  }

 private:
  std::span<ViewDraw> views_;
  RangeWalk* uv_;
  Slots slots_;
  std::array<std::size_t, 6> axes_{};
  // The batch: each primitive's drawn vertex count and those vertices'
  // coordinates, X Y Z one after the other. Whole primitives, until it
  // holds at least kBatchPoints points, each primitive counting one more.
  std::vector<double> coordinates_;
  std::vector<std::uint32_t> counts_;
  std::vector<std::int32_t> values_;
  std::size_t points_ = 0;
  std::size_t primitives_ = 0;
  std::size_t batched_ = 0;
};

// Draws `views` (and takes the UV range into `uv`, if given): one walk
// finds the bounds, a second draws. Where the selection is the whole model
// its boxes give the bounds, and the one walk that draws takes the range.
void renderViews(std::span<ViewDraw> views, const AttributeRows& list, RangeWalk* uv = nullptr) {
  for (ViewDraw& view : views) ClearBitmap(*view.canvas, clBlack);
  TViewBounds bounds;
  RangeWalk* rangeWhileDrawing = nullptr;
  if (wholeModelBounds(list, bounds)) {
    rangeWhileDrawing = uv;
  } else {
    bounds = measure(list, uv);
  }
  Frame frame;
  if (!frameOf(bounds, frame)) {
    // Nothing is drawn, but the range is still the selection's.
    if (rangeWhileDrawing != nullptr) measure(list, rangeWhileDrawing);
    return;
  }
  for (ViewDraw& view : views) {
    view.canvas->setBrushColor(clGreen);
    view.canvas->setPenColor(clLime);
  }
  BatchDraw draw(views, prepareViews(views, frame), rangeWhileDrawing);
  forEachSelectedPrimitive(list, [&draw](const TZARK_Primitive& prim) { draw.add(prim); });
  draw.flush();
}

}  // namespace

void RenderView(Canvas& bitmap, const AttributeRows& list, TViewKind ViewKind) {
  std::array<ViewDraw, 1> views;
  views[0].canvas = &bitmap;
  views[0].kind = ViewKind;
  renderViews(views, list);
}

void RenderViews(const std::array<Canvas*, 3>& bitmaps, const AttributeRows& list) {
  // One canvas behind two views ends as the last view drawn on it.
  if (bitmaps[0] == bitmaps[1] || bitmaps[0] == bitmaps[2] || bitmaps[1] == bitmaps[2]) {
    for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) RenderView(*bitmaps[kind], list, kind);
    return;
  }
  std::array<ViewDraw, 3> views;
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    views[kind].canvas = bitmaps[kind];
    views[kind].kind = kind;
  }
  renderViews(views, list);
}

bool RenderViewsWithUVRange(const std::array<Canvas*, 3>& bitmaps, const AttributeRows& list,
                            UVRange& range) {
  if (bitmaps[0] == bitmaps[1] || bitmaps[0] == bitmaps[2] || bitmaps[1] == bitmaps[2]) {
    RenderViews(bitmaps, list);
    return ComputeUVRange(list, range);
  }
  std::array<ViewDraw, 3> views;
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    views[kind].canvas = bitmaps[kind];
    views[kind].kind = kind;
  }
  // Until the first vertex, the range stays as it was.
  RangeWalk walk{range, false};
  renderViews(views, list, &walk);
  range = walk.range;
  return walk.seen;
}

}  // namespace vemu::app
