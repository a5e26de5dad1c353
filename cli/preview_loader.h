#pragma once

#include <string>

#include "core/preview_module.h"

namespace vemu::preview {

// Finds and loads the preview module: first beside the running executable,
// then in ../lib/vemu/ from it (the installed layout). The module stays
// loaded until the process ends. Returns its entry, or null with the reason
// in `error`.
PreviewCreateFunction loadPreviewModule(std::string& error);

// The same module's picture reader and writer (see LoadPreviewModule).
ImageFilesCreateFunction loadImageFilesModule(std::string& error);

}  // namespace vemu::preview
