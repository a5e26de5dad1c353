#pragma once

#include <string>

#include "core/picture_module.h"

namespace vemu::pictures {

// Finds and loads the picture module: first beside the running executable,
// then in ../lib/vemu/ from it (the installed layout). The module stays
// loaded until the process ends. Returns its entry, or null with the reason
// in `error`.
PreviewCreateFunction loadPreviewSheetEntry(std::string& error);

// The same module's picture reader and writer, the same way.
ImageFilesCreateFunction loadImageFilesEntry(std::string& error);

}  // namespace vemu::pictures
