/*
 * Finds the picture module near the running program, loads it and hands out its entry functions by
 * name. Both public loaders go through loadEntry, which turns a ModuleFailure into a message in
 * the user's language.
 */
#include "picture_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/texts.h"

namespace vemu::pictures {

namespace {

void* loadModuleEntry(const char* entryName, ModuleFailure& failure) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link leads to the executable itself, so the search depends neither on the working
  // directory nor on PATH.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    failure.kind = ModuleFailure::Kind::kNoProgramFolder;
    failure.detail = ec.message();
    return nullptr;
  }
  const fs::path folder = self.parent_path();
  // For /usr/bin/vemu-cli these are /usr/bin, then /usr/bin/../lib/vemu, which the failure shows
  // as /usr/lib/vemu.
  const std::vector<fs::path> candidates = {
      folder / kPictureModuleFile,
      folder / ".." / "lib" / "vemu" / kPictureModuleFile,
  };
  std::string reasons;
  for (const fs::path& candidate : candidates) {
    if (!fs::exists(candidate, ec)) continue;
    // RTLD_NOW makes a missing symbol fail here, where the next candidate can still be tried, and
    // not at a later call.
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
    // The handle stays open on purpose: closing it could unmap the code the entry points to.
    return entry;
  }
  // `reasons` stays empty only when no candidate existed; otherwise it holds the last one's
  // failure.
  failure.kind =
      reasons.empty() ? ModuleFailure::Kind::kNotFound : ModuleFailure::Kind::kCannotLoad;
  failure.detail = reasons;
  failure.besideFolder = candidates[0].parent_path().string();
  failure.installedFolder = candidates[1].parent_path().lexically_normal().string();
  return nullptr;
}

// `error` is written only on failure.
void* loadEntry(const char* entryName, app::Language language, std::string& error) {
  ModuleFailure failure;
  void* entry = loadModuleEntry(entryName, failure);
  if (entry == nullptr) error = moduleFailureText(failure, language);
  return entry;
}

}  // namespace

std::string moduleFailureText(const ModuleFailure& failure, app::Language language) {
  switch (failure.kind) {
    case ModuleFailure::Kind::kNoProgramFolder:
      return app::text(app::TextId::kCliNoProgramFolder, language, {failure.detail});
    case ModuleFailure::Kind::kNotFound:
      return app::text(app::TextId::kCliModuleNotFound, language,
                       {kPictureModuleFile, failure.besideFolder, failure.installedFolder});
    case ModuleFailure::Kind::kCannotLoad:
      return app::text(app::TextId::kCliModuleCannotLoad, language, {failure.detail});
  }
  return {};
}

PreviewCreateFunction loadPreviewSheetEntry(app::Language language, std::string& error) {
  return reinterpret_cast<PreviewCreateFunction>(loadEntry(kPreviewSheetEntry, language, error));
}

ImageFilesCreateFunction loadImageFilesEntry(app::Language language, std::string& error) {
  return reinterpret_cast<ImageFilesCreateFunction>(loadEntry(kImageFilesEntry, language, error));
}

}  // namespace vemu::pictures
