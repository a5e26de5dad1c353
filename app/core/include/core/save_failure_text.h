#pragma once

// The user's text for a save that failed, from the cause SaveShape gives.

#include <string>

#include "zark/shape_save.h"

namespace vemu::app {

// The window's message for a failed save of `path` (UTF-8; the path and
// `why.folder` are inserted as their bytes are). The first line says that
// nothing was saved or converted; the second gives the cause; a third says
// that the existing file is untouched, only when there was one.
std::string saveFailureTextJa(const std::string& path, const SaveFailure& why);

// The same for vemu-cli, in English on one line, e.g. "cannot write the
// file: the disk is full; the existing file was left as it was". It does not
// name the file: the tool puts "<output>: " in front of it.
std::string saveFailureTextEn(const SaveFailure& why);

}  // namespace vemu::app
