#pragma once

// Pictures to lay on the shape in the texture check, read with Qt into the
// renderer's pixel buffer, for the window and for `vemu-cli texture` alike.

#include <QImage>
#include <QString>
#include <string>

#include "core/picture_problem.h"
#include "core/texture_view.h"

namespace vemu::app {

// Reads the picture at `path` (any format Qt reads) into `image` as
// 0xAARRGGBB pixels. Refuses, before decoding, a picture wider or taller
// than pictures::kMaxImageSide or taking more than pictures::kMaxImageBytes
// decoded. A file Qt decodes only in part (cut short, damaged data) is
// refused too, and Qt's own complaints are kept off the console. On failure
// returns false, leaves `image` as it was and says why in `problem`
// (core/messages.h's pictureProblemText puts it in words).
bool readTextureImage(const QString& path, PixelImage& image, pictures::PictureProblem& problem);

// A QImage that shows the pixels of `image` without copying them; valid while
// `image` lives unchanged.
QImage wrapPixels(const PixelImage& image);

}  // namespace vemu::app
