#pragma once

// The texture check's 3-D view: the turn and the scale from model
// coordinates to the screen.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/texture_view.h"
#include "texture_view/picture_style.h"
#include "texture_view/rasteriser.h"

namespace vemu::app::texview {

inline constexpr double kPi = 3.14159265358979323846;

// The turn and the scale that take model coordinates onto the screen.
class ViewTransform {
 public:
  // Returns nothing when no selected vertex has finite coordinates.
  static std::optional<ViewTransform> fit(const AttributeRows& list,
                                          const TextureRenderOptions& options, int width,
                                          int height) {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    forEachSelectedVertex(list, [&](const TZARK_Vertex& v) {
      if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z)) return;
      const double p[3] = {v.X, v.Y, v.Z};
      for (int k = 0; k < 3; ++k) {
        if (!any || p[k] < lo[k]) lo[k] = p[k];
        if (!any || p[k] > hi[k]) hi[k] = p[k];
      }
      any = true;
    });
    if (!any) return std::nullopt;

    ViewTransform t;
    // Quarters keep centre and half-extent finite for coordinates near the
    // double range's ends.
    double halfExtent[3];
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
      t.centreHalf_[k] = lo[k] * 0.25 + hi[k] * 0.25;
      halfExtent[k] = hi[k] * 0.25 - lo[k] * 0.25;
      largest = std::max(largest, halfExtent[k]);
    }
    // Normalised coordinates lie within [-1, 1]; a selection at one point
    // (or too small to divide by) stays at the centre.
    t.normalise_ = largest > 0.0 && std::isfinite(1.0 / largest) ? 1.0 / largest : 0.0;

    // The view's axes: across, up and towards the viewer, as model axes.
    switch (options.view) {
      case TextureViewKind::kXY:
        t.axis_[0] = 0, t.axis_[1] = 1, t.axis_[2] = 2, t.sign_ = 1.0;
        break;
      case TextureViewKind::kYZ:
        t.axis_[0] = 1, t.axis_[1] = 2, t.axis_[2] = 0, t.sign_ = 1.0;
        break;
      case TextureViewKind::kXZ:
      case TextureViewKind::kUV:
        t.axis_[0] = 0, t.axis_[1] = 2, t.axis_[2] = 1, t.sign_ = -1.0;
        break;
    }
    const double yaw = std::isfinite(options.yawDegrees) ? options.yawDegrees * kPi / 180.0 : 0.0;
    const double pitch =
        std::isfinite(options.pitchDegrees) ? options.pitchDegrees * kPi / 180.0 : 0.0;
    t.cosYaw_ = std::cos(yaw), t.sinYaw_ = std::sin(yaw);
    t.cosPitch_ = std::cos(pitch), t.sinPitch_ = std::sin(pitch);

    // The bounds' box as turned decides the scale, so a sphere stays round
    // and the selection fits whichever way it is turned.
    double reachAcross = 0.0, reachUp = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
      double n[3];
      for (int k = 0; k < 3; ++k)
        n[k] = ((corner >> k) & 1 ? 1.0 : -1.0) * halfExtent[k] * t.normalise_;
      double r, u, f;
      t.turn(n, r, u, f);
      reachAcross = std::max(reachAcross, std::abs(r));
      reachUp = std::max(reachUp, std::abs(u));
    }
    double zoom = std::isfinite(options.zoom) && options.zoom > 0.0 ? options.zoom : 1.0;
    zoom = std::clamp(zoom, 1e-6, 1e6);
    double scale = std::numeric_limits<double>::infinity();
    if (reachAcross > 0.0) scale = std::min(scale, kFitShare * width / (2.0 * reachAcross));
    if (reachUp > 0.0) scale = std::min(scale, kFitShare * height / (2.0 * reachUp));
    if (!std::isfinite(scale)) scale = 0.0;
    t.scale_ = scale * zoom;
    t.centreX_ = width / 2.0;
    t.centreY_ = height / 2.0;
    return t;
  }

  ScreenVertex project(const TZARK_Vertex& v) const {
    const double p[3] = {v.X, v.Y, v.Z};
    double n[3];
    for (int k = 0; k < 3; ++k) n[k] = (p[k] * 0.5 - centreHalf_[k]) * normalise_;
    double r, u, f;
    turn(n, r, u, f);
    return {centreX_ + r * scale_, centreY_ - u * scale_, f * scale_, &v};
  }

 private:
  // Model (normalised, centred) coordinates to across, up and towards the
  // viewer, turned by yaw about the up axis, then by pitch about the across
  // axis: a positive yaw moves the near side to the right, a positive pitch
  // brings the top towards the viewer.
  void turn(const double n[3], double& r, double& u, double& f) const {
    const double r0 = n[axis_[0]];
    const double u0 = n[axis_[1]];
    const double f0 = n[axis_[2]] * sign_;
    r = r0 * cosYaw_ + f0 * sinYaw_;
    const double f1 = f0 * cosYaw_ - r0 * sinYaw_;
    u = u0 * cosPitch_ - f1 * sinPitch_;
    f = u0 * sinPitch_ + f1 * cosPitch_;
  }

  double centreHalf_[3] = {0, 0, 0};
  double normalise_ = 0.0;
  int axis_[3] = {0, 2, 1};
  double sign_ = -1.0;
  double cosYaw_ = 1.0, sinYaw_ = 0.0, cosPitch_ = 1.0, sinPitch_ = 0.0;
  double scale_ = 0.0;
  double centreX_ = 0.0, centreY_ = 0.0;
};

}  // namespace vemu::app::texview
