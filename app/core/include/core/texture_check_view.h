#pragma once

// What the texture check's commands need of the user-interface layer: the
// Qt window implements it, tests implement it with a fake. The commands
// never touch a widget, open a dialog or decode a picture themselves.
//
// Paths are bytes as the file system takes them; other texts are UTF-8.

#include <functional>
#include <optional>
#include <string>

#include "core/long_step.h"
#include "core/sphere_fit.h"
#include "core/texture_view.h"

namespace vemu::app {

class TextureCheckView {
 public:
  virtual ~TextureCheckView() = default;

  // The dialog that picks a texture picture among the formats the view
  // reads. Runs modally, starting from `proposedPath` (empty: the working
  // folder); returns the chosen path, or nothing when the user cancels.
  virtual std::optional<std::string> runTextureDialog(const std::string& proposedPath) = 0;

  // Reads the picture at `path` as a texture. On failure returns nothing and
  // sets `reason` to one line saying why, without the path.
  virtual std::optional<PixelImage> readTexture(const std::string& path, std::string& reason) = 0;

  // Tells the user that the picture at `path` was refused as a texture, and
  // why (`reason` as readTexture gave it); returns when the user has read it.
  virtual void showTextureRefused(const std::string& path, const std::string& reason) = 0;

  // Shows which texture the pictures use: the picture at `path`, or the
  // built-in one when `path` is empty.
  virtual void showTexture(const std::string& path) = 0;

  // Shows how Go fits the sphere: the extent and the range scope chosen.
  // Raises no TextureCommands::setExtent or setRangeScope.
  virtual void showSphereOptions(const SphereOptions& options) = 0;

  // Shows the units the pictures read U and V in as chosen, and the units
  // detected in the data (none without a shape or any U and V). Raises no
  // TextureCommands::setUvUnits.
  virtual void showUvUnits(UvUnitsChoice choice, std::optional<UvUnits> detected) = 0;

  // Shows what Go will do, its numbers written with `decimalSeparator`; no
  // summary when no shape is open. Where summary->classicOnNormalizedV, the
  // view says under it that the classic extent is made for texel units and
  // names the range extent.
  virtual void showSummary(const std::optional<ConversionSummary>& summary,
                           char decimalSeparator) = 0;

  // Both pictures are stale: the view asks TextureCommands::drawPictures
  // for them when it next shows them.
  virtual void redrawPictures() = 0;

  // Shows the options the pictures are drawn with (the view, the plane,
  // bilinear) as they are again after a cancelled drawing. Raises no
  // TextureCommands::setView or setBilinear.
  virtual void showDrawOptions(const TextureRenderOptions& options) { (void)options; }

  // Runs `work`, the drawing of the pictures, to its end and passes on what
  // it throws, as MainView::runLongStep does: possibly on another thread,
  // with `progress` shown once it takes long enough to notice and its
  // Cancel setting progress.watch.stopRequested. Nothing else may run
  // commands meanwhile. By default it runs here and now.
  virtual void runLongStep(StepProgress& progress, const std::function<void()>& work) {
    (void)progress;
    work();
  }
};

}  // namespace vemu::app
