#pragma once

// SaveShape: writes a model in the canonical layout (CR LF line ends).

#include <string>

#include "zark/shape_model.h"

namespace vemu {

// Writes the model whose first object is `Shape` (null: an empty file) to
// `FileName`, used unchanged. Returns true when every byte was written and
// the file is in place. Never throws and never destroys an existing file:
// the text goes to a temporary file in the same folder, which replaces the
// target only once it was completely written, flushed and closed. On any
// failure (missing folder, no permission, a folder or read-only file at the
// path, a full disk, a failing close) the result is false, the old file is
// untouched and no temporary file remains. ZarkMessage is empty afterwards.
[[nodiscard]] bool SaveShape(const std::string& FileName, const TZARK_Object* Shape) noexcept;

}  // namespace vemu
