#pragma once

// `vemu-cli preview` and `texture` draw, read and write pictures through Qt,
// which the command-line tool does not link: loading Qt's libraries costs
// every run many megabytes of memory. The pictures come from a module loaded
// only by those two commands.
//
// The tool runs the previews' geometry itself (RenderViews) on canvases the
// module lends it, then asks the module to write the picture; the texture
// check reads its texture and writes its picture through the module's image
// files. Both sides are built from one source tree; kPictureModuleVersion
// guards against a module of another build. The module says what went wrong
// as data (PictureProblem), which the tool puts in its user's language.

#include <memory>
#include <string>

#include "core/canvas.h"
#include "core/picture_problem.h"
#include "core/preview.h"
#include "core/texture_view.h"

namespace vemu::pictures {

inline constexpr int kPictureModuleVersion = 5;
inline constexpr const char* kPictureModuleFile = "vemu-pictures.so";
inline constexpr const char* kPreviewSheetEntry = "vemu_preview_create";
inline constexpr const char* kImageFilesEntry = "vemu_image_files_create";

// The largest texture read: beyond either, a picture is refused before it is
// decoded, so a huge or hostile file cannot exhaust memory.
inline constexpr int kMaxImageSide = 16384;
inline constexpr long long kMaxImageBytes = 256LL * 1024 * 1024;

// The three views on one picture, laid out as in the window: ViewXY at
// (8, 8), ViewXZ at (8, 272), ViewYZ at (272, 272), each 256 x 256, on a
// black 532 x 535 picture (the window's client area).
class PreviewSheet {
 public:
  virtual ~PreviewSheet() = default;

  // The bitmap behind one view, black until drawn.
  virtual app::Canvas& viewCanvas(app::TViewKind kind) = 0;

  // Writes the picture to `path` (bytes, as given) in the format its
  // extension names (see ImageFiles::canWrite), replacing a file there only
  // once the whole picture is written. On failure returns false and says why
  // in `problem`.
  virtual bool saveImage(const std::string& path, PictureProblem& problem) = 0;
};

// Reading and writing pictures for `vemu-cli texture`.
class ImageFiles {
 public:
  virtual ~ImageFiles() = default;

  // Reads the picture at `path` (bytes, as given; any format Qt reads) into
  // `image` as 0xAARRGGBB pixels. A picture wider or taller than
  // kMaxImageSide, or taking more than kMaxImageBytes decoded, is refused
  // before decoding. On failure (missing, not a picture, truncated, empty,
  // too large) returns false, leaves `image` as it was and says why in
  // `problem`.
  virtual bool loadImage(const std::string& path, app::PixelImage& image,
                         PictureProblem& problem) = 0;

  // Whether saveImage can write `path`: its extension, in any case, names a
  // picture format Qt writes here ("png", "jpg", "bmp", ...); a name without
  // extension is written as PNG. When not, returns false with a
  // kCannotWriteType problem that lists the extensions that would do.
  virtual bool canWrite(const std::string& path, PictureProblem& problem) = 0;

  // Writes `image` to `path` in the format its extension names (see
  // canWrite), replacing a file there only once the whole picture is
  // written. On failure returns false and says why in `problem`.
  virtual bool saveImage(const std::string& path, const app::PixelImage& image,
                         PictureProblem& problem) = 0;
};

// The module's entries: a new sheet, or new image files, or null when
// `version` is not the module's own.
using PreviewCreateFunction = PreviewSheet* (*)(int version);
using ImageFilesCreateFunction = ImageFiles* (*)(int version);

}  // namespace vemu::pictures

// The entries the module exports under kPreviewSheetEntry and kImageFilesEntry.
extern "C" vemu::pictures::PreviewSheet* vemu_preview_create(int version);
extern "C" vemu::pictures::ImageFiles* vemu_image_files_create(int version);
