#pragma once

// The texture check's state and commands, free of any window toolkit: the
// selection of the main window drawn textured before and after the
// conversion, or its UV layout. The window forwards its controls' signals
// here and implements TextureCheckView for the rest.
//
// The commands read the main window's state whenever they draw or sum up,
// and never change the model; the one thing they set there is how Go fits
// the sphere (its extent and range scope).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/attribute_selection.h"
#include "core/main_commands.h"
#include "core/texture_check_view.h"
#include "core/texture_view.h"

namespace vemu::app {

// Why a picture shows nothing of the shape.
enum class PictureNote {
  kNone,           // it shows the selection
  kNoShape,        // no shape is open (or the main window's state is gone)
  kNoSelection,    // no attribute is selected
  kCannotConvert,  // "after" only: the conversion fails; see the reason
};

struct TexturePicture {
  TextureRenderStats stats;
  PictureNote note = PictureNote::kNone;
  std::string reason;  // kCannotConvert: why, in the main commands' language
};

// One picture to draw: its target (width and height set by the caller),
// which V it shows, and where to put what it shows.
struct PictureRequest {
  UvSource source = UvSource::kModel;
  PixelImage* target = nullptr;
  TexturePicture* picture = nullptr;
};

// The turn's limits: the zoom stays within these factors.
inline constexpr double kMinTextureZoom = 0.05;
inline constexpr double kMaxTextureZoom = 100.0;

class TextureCommands {
 public:
  // `main` gives the main window's commands, or null once they are gone;
  // `view` must outlive the commands; `main` is called on every use.
  TextureCommands(TextureCheckView& view, std::function<MainCommands*()> main);
  TextureCommands(const TextureCommands&) = delete;
  TextureCommands& operator=(const TextureCommands&) = delete;

  // Reads the main window's state again: shows its sphere options, the
  // units and the summary, and marks both pictures stale. Call after every
  // main-window command.
  void refresh();

  // Draws one picture into `target` (its width and height set by the
  // caller) with the current options, texture and main-window state. Without
  // a shape the picture is opaque black with kNoShape. With a `watch`, the
  // primitives drawn are counted into it and the drawing stops at its
  // request by throwing WorkStopped.
  TexturePicture render(PixelImage& target, UvSource source, WorkWatch* watch = nullptr) const;

  // Draws `requests` in their order as one long step of the view
  // (TextureCheckView::runLongStep), which may run it on another thread:
  // nothing may change the commands' or the main window's state until it
  // returns. True when every picture was drawn. When the user cancelled,
  // returns false: the targets hold nothing of use, and what the texture
  // check changed since its pictures were last drawn in full (the options,
  // the units, the texture, the sphere's options it set) is put back and
  // shown again, so the window is as those pictures show it.
  bool drawPictures(std::span<const PictureRequest> requests);

  // The options both pictures are drawn with; each change redraws both.
  // Their sphere and period are set from the main window's state as each
  // picture is drawn.
  const TextureRenderOptions& options() const noexcept { return options_; }
  void setView(TextureViewKind view);
  void setBilinear(bool bilinear);
  // Turns both pictures by the given degrees (kept within +-180); none in the
  // flat UV layout.
  void turnBy(double yawDegrees, double pitchDegrees);
  // Scales the zoom by `factor`, within kMinTextureZoom and kMaxTextureZoom.
  void zoomBy(double factor);
  // Back to no turn and a zoom of 1.
  void resetTurn();

  // Set how Go fits the sphere: its extent, its range scope (nothing without
  // the main commands), then refresh.
  void setExtent(ExtentChoice extent);
  void setRangeScope(RangeScope scope);
  // Poles of one's own in place of the extent and range scope, or none.
  void setPoles(const std::optional<Poles>& poles);

  // The units the pictures read U and V in; refreshes.
  void setUvUnits(UvUnitsChoice choice);
  UvUnitsChoice uvUnits() const noexcept { return uvUnits_; }

  // The pick command: the dialog, starting from the last picture chosen,
  // then loadTexture. A cancel changes nothing.
  void pickTexture();
  // Loads the picture at `path` as the texture. A picture the view cannot
  // read is refused with a message and the texture in use stays; returns
  // whether it was loaded.
  bool loadTexture(const std::string& path);
  // Back to the built-in texture.
  void useBuiltinTexture();

  // The texture in use, and its file (empty for the built-in one).
  const PixelImage& texture() const noexcept { return picked_ ? *picked_ : builtin_; }
  const std::string& texturePath() const noexcept { return texturePath_; }

 private:
  // What the pictures are drawn from, beside the main window's model and
  // selection.
  struct Drawn {
    TextureRenderOptions options;
    UvUnitsChoice uvUnits = UvUnitsChoice::kAuto;
    std::shared_ptr<const PixelImage> picked;
    std::string texturePath;
    SphereOptions sphere;
  };
  // Shows the sphere's options, the units and the summary.
  void showState();
  // Shows the state and marks both pictures stale.
  void update();
  void setSphereOptions(const std::function<void(SphereOptions&)>& change);

  TextureCheckView& view_;
  std::function<MainCommands*()> main_;
  TextureRenderOptions options_;
  UvUnitsChoice uvUnits_ = UvUnitsChoice::kAuto;
  PixelImage builtin_;
  std::shared_ptr<const PixelImage> picked_;  // the user's texture, if any
  std::string texturePath_;                   // its file
  std::string dialogPath_;                    // where the pick dialog starts: the last file chosen
  // The state of the pictures last drawn in full; its sphere follows every
  // change the main window makes, as only the texture check's own changes
  // are taken back.
  Drawn drawn_;
};

}  // namespace vemu::app
