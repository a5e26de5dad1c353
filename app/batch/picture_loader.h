#pragma once

#include <string>

#include "core/language.h"
#include "core/picture_module.h"

namespace vemu::pictures {

// Why the picture module could not be had.
struct ModuleFailure {
  enum class Kind {
    kNoProgramFolder,  // the running executable's folder is unknown; `detail` says why
    kNotFound,         // in neither folder searched
    kCannotLoad,       // found, but not loadable or without the entry; `detail` says why
  };
  Kind kind = Kind::kNotFound;
  std::string detail;        // the system's or the dynamic loader's words, as they come
  std::string besideFolder;  // the folders searched, in order
  std::string installedFolder;
};

// The one line telling `failure`, in `language`, naming the module's file
// and, when it was not found, both folders searched.
std::string moduleFailureText(const ModuleFailure& failure, app::Language language);

// Finds and loads the picture module: first beside the running executable,
// then in ../lib/vemu/ from it (the installed layout). The module stays
// loaded until the process ends. Returns its preview-sheet entry, or null
// with the reason in `error` (moduleFailureText in `language`).
PreviewCreateFunction loadPreviewSheetEntry(app::Language language, std::string& error);

// The same module's picture reader and writer, the same way.
ImageFilesCreateFunction loadImageFilesEntry(app::Language language, std::string& error);

}  // namespace vemu::pictures
