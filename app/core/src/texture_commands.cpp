#include "core/texture_commands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>

#include "core/messages.h"

namespace vemu::app {

TextureCommands::TextureCommands(TextureCheckView& view, std::function<MainCommands*()> main)
    : view_(view), main_(std::move(main)), builtin_(builtinTexture()) {}

void TextureCommands::refresh() {
  const MainCommands* main = main_();
  view_.showSphereOptions(main ? main->sphereOptions() : SphereOptions{});
  if (main == nullptr || !main->state().CurrentShape) {
    view_.showUvUnits(uvUnits_, std::nullopt);
    view_.showSummary(std::nullopt, main ? main->decimalSeparator() : '.');
  } else {
    const SphereFit fit = main->fitSphere();
    view_.showUvUnits(uvUnits_, fit.units);
    view_.showSummary(summarizeConversion(main->state().Rows, fit), main->decimalSeparator());
  }
  view_.redrawPictures();
}

TexturePicture TextureCommands::render(PixelImage& target, UvSource source) const {
  TexturePicture picture;
  const MainCommands* main = main_();
  if (main == nullptr || !main->state().CurrentShape) {
    target.pixels.assign(static_cast<std::size_t>(std::max(target.width, 0)) *
                             static_cast<std::size_t>(std::max(target.height, 0)),
                         0xff000000u);
    picture.note = PictureNote::kNoShape;
    return picture;
  }
  const MainState& state = main->state();
  const SphereFit fit = main->fitSphere();
  TextureRenderOptions options = options_;
  options.source = source;
  options.sphere = fit.sphere;
  options.period = uvPeriodFor(uvUnitsFor(uvUnits_, fit.units), picked_ ? &*picked_ : nullptr,
                               fit.texturedRange);
  try {
    picture.stats = renderTextureView(target, state.Rows, texture(), options);
  } catch (const std::exception& error) {
    // Only a range beyond the double range gets here; "before" still draws.
    picture.note = PictureNote::kCannotConvert;
    picture.reason = errorText(error, main->language());
    return picture;
  }
  if (picture.stats.primitives == 0) picture.note = PictureNote::kNoSelection;
  return picture;
}

void TextureCommands::setView(TextureViewKind view) {
  options_.view = view;
  view_.redrawPictures();
}

void TextureCommands::setBilinear(bool bilinear) {
  options_.bilinear = bilinear;
  view_.redrawPictures();
}

void TextureCommands::turnBy(double yawDegrees, double pitchDegrees) {
  if (options_.view == TextureViewKind::kUV) return;  // the layout is flat
  options_.yawDegrees = std::remainder(options_.yawDegrees + yawDegrees, 360.0);
  options_.pitchDegrees = std::remainder(options_.pitchDegrees + pitchDegrees, 360.0);
  view_.redrawPictures();
}

void TextureCommands::zoomBy(double factor) {
  options_.zoom = std::clamp(options_.zoom * factor, kMinTextureZoom, kMaxTextureZoom);
  view_.redrawPictures();
}

void TextureCommands::resetTurn() {
  options_.yawDegrees = 0.0;
  options_.pitchDegrees = 0.0;
  options_.zoom = 1.0;
  view_.redrawPictures();
}

void TextureCommands::setExtent(ExtentChoice extent) {
  if (MainCommands* main = main_()) {
    SphereOptions options = main->sphereOptions();
    options.extent = extent;
    main->setSphereOptions(options);
  }
  refresh();
}

void TextureCommands::setRangeScope(RangeScope scope) {
  if (MainCommands* main = main_()) {
    SphereOptions options = main->sphereOptions();
    options.range = scope;
    main->setSphereOptions(options);
  }
  refresh();
}

void TextureCommands::setPoles(const std::optional<Poles>& poles) {
  if (MainCommands* main = main_()) {
    SphereOptions options = main->sphereOptions();
    options.poles = poles;
    main->setSphereOptions(options);
  }
  refresh();
}

void TextureCommands::setUvUnits(UvUnitsChoice choice) {
  uvUnits_ = choice;
  refresh();
}

void TextureCommands::pickTexture() {
  const std::optional<std::string> chosen = view_.runTextureDialog(dialogPath_);
  if (!chosen) return;
  dialogPath_ = *chosen;  // the dialog starts there next time
  loadTexture(*chosen);
}

bool TextureCommands::loadTexture(const std::string& path) {
  std::string reason;
  std::optional<PixelImage> loaded = view_.readTexture(path, reason);
  if (!loaded) {
    view_.showTextureRefused(path, reason);
    return false;
  }
  picked_ = std::move(loaded);
  texturePath_ = path;
  view_.showTexture(texturePath_);
  view_.redrawPictures();
  return true;
}

void TextureCommands::useBuiltinTexture() {
  picked_.reset();
  texturePath_.clear();
  view_.showTexture(texturePath_);
  view_.redrawPictures();
}

}  // namespace vemu::app
