#pragma once

// What a failed save tells its caller: the cause a system error stands for,
// and the folder as the user should read it.

#include <string>

#include "zark/shape_save.h"

namespace vemu::detail {

// The folder as the user should read it: no final '/', and the current
// folder's path for a bare file name.
std::string shownFolder(const std::string& folder);

// What a system error means when creating, writing or renaming a file in a
// folder.
SaveFailureCause causeOf(int errnoValue) noexcept;

// Fills `why` (cause, errno, shown folder) and returns false.
bool failSave(SaveFailure& why, const std::string& folder, SaveFailureCause cause, int errnoValue);

}  // namespace vemu::detail
