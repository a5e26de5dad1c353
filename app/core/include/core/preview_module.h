#pragma once

// `vemu-cli preview` draws through Qt, which the command-line tool does not
// link: loading Qt's libraries costs every run about 13 MiB of memory. The
// pictures come from a module loaded only when a preview is asked for.
//
// The tool runs the previews' geometry itself (RenderView) on canvases the
// module lends it, then asks the module to write the picture. Both sides
// are built from one source tree; kPreviewModuleVersion guards against a
// module of another build.

#include <memory>
#include <string>

#include "core/canvas.h"
#include "core/preview.h"

namespace vemu::preview {

inline constexpr int kPreviewModuleVersion = 1;
inline constexpr const char* kPreviewModuleFile = "vemu-preview.so";
inline constexpr const char* kPreviewModuleEntry = "vemu_preview_create";

// The three views on one picture, laid out as in the window: ViewXY at
// (8, 8), ViewXZ at (8, 272), ViewYZ at (272, 272), each 256 x 256, on a
// black 532 x 535 picture (the window's client area).
class PreviewSheet {
 public:
  virtual ~PreviewSheet() = default;

  // The bitmap behind one view, black until drawn.
  virtual app::Canvas& viewCanvas(app::TViewKind kind) = 0;

  // Writes the picture as PNG to `path` (bytes, as given), replacing a file
  // there only once the whole picture is written. On failure returns false
  // and puts the reason in `error`.
  virtual bool savePng(const std::string& path, std::string& error) = 0;
};

// The module's one entry: a new sheet, or null when `version` is not the
// module's own.
using PreviewCreateFunction = PreviewSheet* (*)(int version);

}  // namespace vemu::preview

// The entry the module exports under kPreviewModuleEntry.
extern "C" vemu::preview::PreviewSheet* vemu_preview_create(int version);
