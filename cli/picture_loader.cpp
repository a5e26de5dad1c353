/*
 * Finds the picture module from the place of the running program, opens it with dlopen and returns
 * one named entry as a typed function pointer. The two public loaders differ in the entry they ask
 * for.
 */
#include "picture_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace vemu::pictures {

namespace {

void* loadModuleEntry(const char* entryName, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link leads to the real binary, so neither the current folder nor a symlink used to start
  // the program changes the search.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = "cannot find the program's folder: " + ec.message();
    return nullptr;
  }
  const fs::path folder = self.parent_path();
  const std::vector<fs::path> candidates = {
      folder / kPictureModuleFile,
      folder / ".." / "lib" / "vemu" / kPictureModuleFile,
  };
  std::string reasons;
  for (const fs::path& candidate : candidates) {
    if (!fs::exists(candidate, ec)) continue;
    // RTLD_NOW resolves the module's symbols at once, so a missing one fails here with a dlerror
    // text and not during drawing.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      reasons = reason != nullptr ? reason : candidate.string();
      continue;
    }
    void* entry = dlsym(handle, entryName);
    if (entry == nullptr) {
      reasons = candidate.string() + " has no entry " + entryName;
      dlclose(handle);
      continue;
    }
    // The handle is left open, since the entry points into the module.
    return entry;
  }
  // No reasons means that neither candidate was found; otherwise the text holds the last failure.
  error = reasons.empty() ? "the picture module " + std::string(kPictureModuleFile) +
                                " was found neither in " + candidates[0].parent_path().string() +
                                " nor in " + candidates[1].parent_path().lexically_normal().string()
                          : "cannot load the picture module: " + reasons;
  return nullptr;
}

}  // namespace

PreviewCreateFunction loadPreviewSheetEntry(std::string& error) {
  return reinterpret_cast<PreviewCreateFunction>(loadModuleEntry(kPreviewSheetEntry, error));
}

ImageFilesCreateFunction loadImageFilesEntry(std::string& error) {
  return reinterpret_cast<ImageFilesCreateFunction>(loadModuleEntry(kImageFilesEntry, error));
}

}  // namespace vemu::pictures
