/*
 * Holds the choices of the texture check and turns them into pictures. Its own choices live here,
 * while the sphere options belong to the main window's commands and are read from and written to
 * there. A setter changes a choice and asks the view to redraw; drawPictures then renders the
 * requested pictures as one step that can be cancelled. The choices behind the last completed
 * drawing are kept in drawn_, and a cancel puts them back, so that the controls again match the
 * pictures on show.
 */
#include "core/texture_commands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <utility>

#include "core/messages.h"
#include "zark/work_watch.h"

namespace vemu::app {

// main is a function and not a pointer because the main commands may be absent; it is asked again
// at each use, and its result is tested for null.
TextureCommands::TextureCommands(TextureCheckView& view, std::function<MainCommands*()> main)
    : view_(view), main_(std::move(main)), builtin_(builtinTexture()) {
  // The starting choices count as drawn, so a cancel of the very first drawing has something to
  // return to.
  drawn_.options = options_;
  drawn_.uvUnits = uvUnits_;
  if (const MainCommands* commands = main_()) drawn_.sphere = commands->sphereOptions();
}

// Call this after the main window has changed. Without the new sphere in drawn_, a cancel would
// push the older sphere options back into the main window.
void TextureCommands::refresh() {
  // The main window's choices are its own: a cancelled drawing keeps them.
  if (const MainCommands* main = main_()) drawn_.sphere = main->sphereOptions();
  update();
}

void TextureCommands::update() {
  showState();
  view_.redrawPictures();
}

void TextureCommands::showState() {
  const MainCommands* main = main_();
  view_.showSphereOptions(main ? main->sphereOptions() : SphereOptions{});
  if (main == nullptr || !main->state().CurrentShape) {
    view_.showUvUnits(uvUnits_, std::nullopt);
    // The summary is cleared, but the decimal separator is still handed over; a point stands in
    // when there is no main window.
    view_.showSummary(std::nullopt, main ? main->decimalSeparator() : '.');
  } else {
    const SphereFit fit = main->fitSphere();
    view_.showUvUnits(uvUnits_, fit.units);
    view_.showSummary(summarizeConversion(main->state().Rows, fit), main->decimalSeparator());
  }
}

// Draws one picture from the present choices without changing them. Problems come back as a note
// in the result, except a cancel, which leaves as an exception.
TexturePicture TextureCommands::render(PixelImage& target, UvSource source,
                                       WorkWatch* watch) const {
  TexturePicture picture;
  const MainCommands* main = main_();
  if (main == nullptr || !main->state().CurrentShape) {
    // Negative sizes count as zero, since converting them to size_t would ask for a huge buffer.
    // The fill is opaque black.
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
  // The period follows the picked picture's size when V and U are in texels; without a picked
  // picture, null makes uvPeriodFor work from the textured range.
  options.period = uvPeriodFor(uvUnitsFor(uvUnits_, fit.units), picked_ ? picked_.get() : nullptr,
                               fit.texturedRange);
  try {
    picture.stats = renderTextureView(target, state.Rows, texture(), options, watch);
  } catch (const WorkStopped&) {
    // A cancel has to reach drawPictures, which restores the choices; it must not become a note on
    // the picture.
    throw;
  } catch (const std::exception& error) {
    // Only a range beyond the double range gets here; "before" still draws.
    picture.note = PictureNote::kCannotConvert;
    picture.reason = errorText(error, main->language());
    return picture;
  }
  if (picture.stats.primitives == 0) picture.note = PictureNote::kNoSelection;
  return picture;
}

// Returns true once all requests are drawn and the choices are recorded, false after a cancel.
bool TextureCommands::drawPictures(std::span<const PictureRequest> requests) {
  std::uint64_t primitives = 0;
  if (const MainCommands* main = main_(); main != nullptr && main->state().CurrentShape) {
    forEachSelectedRow(main->state().Rows, [&primitives](std::span<TZARK_Primitive* const> run) {
      primitives += run.size();
    });
  }
  // Each picture goes through the selection once, so 500 selected primitives and two pictures make
  // 1000 units of work.
  StepProgress progress(StepPhase::kDrawingTexture, primitives * requests.size());
  try {
    view_.runLongStep(progress, [&] {
      for (const PictureRequest& request : requests) {
        *request.picture = render(*request.target, request.source, &progress.watch);
        // A small picture is done before it looks at the watch: a cancel
        // still counts.
        if (progress.watch.stopRequested) throw WorkStopped();
      }
    });
  } catch (const WorkStopped&) {
    // Everything is restored before the view is told, because showState reads these members and
    // the main window's sphere.
    options_ = drawn_.options;
    uvUnits_ = drawn_.uvUnits;
    picked_ = drawn_.picked;
    texturePath_ = drawn_.texturePath;
    if (MainCommands* main = main_()) main->setSphereOptions(drawn_.sphere);
    view_.showDrawOptions(options_);
    view_.showTexture(texturePath_);
    // showState and not update: asking for a redraw here would start the cancelled work again.
    showState();
    return false;
  }
  drawn_.options = options_;
  drawn_.uvUnits = uvUnits_;
  // Both pointers share one image, so no pixels are copied, and the last drawn picture stays alive
  // while another is being tried.
  drawn_.picked = picked_;
  drawn_.texturePath = texturePath_;
  if (const MainCommands* main = main_()) drawn_.sphere = main->sphereOptions();
  return true;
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
  // The remainder keeps the angle within -180 to 180 however long the user drags: 170 plus 20
  // gives 190, which becomes -170.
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

// The change is applied to a copy of the main window's options and written back whole, so the
// other fields keep their values. It runs before this returns, which is why setPoles can capture
// its argument by reference.
void TextureCommands::setSphereOptions(const std::function<void(SphereOptions&)>& change) {
  if (MainCommands* main = main_()) {
    SphereOptions options = main->sphereOptions();
    change(options);
    main->setSphereOptions(options);
  }
  update();
}

void TextureCommands::setExtent(ExtentChoice extent) {
  setSphereOptions([extent](SphereOptions& options) { options.extent = extent; });
}

void TextureCommands::setRangeScope(RangeScope scope) {
  setSphereOptions([scope](SphereOptions& options) { options.range = scope; });
}

void TextureCommands::setPoles(const std::optional<Poles>& poles) {
  setSphereOptions([&poles](SphereOptions& options) { options.poles = poles; });
}

void TextureCommands::setUvUnits(UvUnitsChoice choice) {
  uvUnits_ = choice;
  update();
}

void TextureCommands::pickTexture() {
  const std::optional<std::string> chosen = view_.runTextureDialog(dialogPath_);
  if (!chosen) return;
  // Stored before loading, so the dialog returns there even if the file is refused. A cancelled
  // drawing doesn't undo it.
  dialogPath_ = *chosen;  // the dialog starts there next time
  loadTexture(*chosen);
}

// A refused file leaves the current texture and path untouched. True means that the file was read,
// not that a drawing with it was completed.
bool TextureCommands::loadTexture(const std::string& path) {
  std::string reason;
  std::optional<PixelImage> loaded = view_.readTexture(path, reason);
  if (!loaded) {
    view_.showTextureRefused(path, reason);
    return false;
  }
  picked_ = std::make_shared<const PixelImage>(std::move(*loaded));
  texturePath_ = path;
  view_.showTexture(texturePath_);
  view_.redrawPictures();
  return true;
}

void TextureCommands::useBuiltinTexture() {
  // Only this reference is dropped; drawn_ may still hold the picture for a cancel.
  picked_.reset();
  texturePath_.clear();
  view_.showTexture(texturePath_);
  view_.redrawPictures();
}

}  // namespace vemu::app
