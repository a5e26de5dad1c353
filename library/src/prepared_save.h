#pragma once

// The first half of every save: the target checked and the whole text
// written to a temporary file beside it, not yet synced nor in place. The
// single save (shape_save.cpp) and the group (save_group.cpp) finish it.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "save_temp.h"
#include "zark/below_folder.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"
#include "zark/shape_writer.h"
#include "zark/text_sink.h"

namespace vemu::detail {

// A save whose temporary file is completely written, waiting to be put in
// place. Until then the temporary file is removed on every way out.
struct PreparedSave {
  std::string target;
  std::string folder;
  // Below a root: the folder open, in which `target` and the temporary
  // file are names.
  std::shared_ptr<const FolderFd> at;
  std::string below;  // the path of that folder below the root
  std::uint64_t targetInode = 0;
  bool targetExisted = false;
  TempFile temp;
};

// Checks the file found at the target (`exists`, `old`), then writes the
// whole text to a temporary file beside it, not yet synced. The target is
// save.target, taken relative to `at`; the temporary file's name begins
// with `tempFolder`. On failure `why` tells why and nothing is left behind.
bool writeBesideTarget(int at, const std::string& tempFolder, std::string_view name, bool exists,
                       const struct stat& old, TextProducer& text, SaveFailure& why,
                       PreparedSave& save);

// Checks the target and writes the whole text to a temporary file beside
// it, not yet synced. On failure `why` tells why and nothing is left behind.
bool prepareSave(const std::string& fileName, TextProducer& text, SaveFailure& why,
                 PreparedSave& save);

// prepareSave for `fileName` below `root` (save_below.cpp): its folder
// reached from the root's descriptor (the one of the last save when it is
// the same folder) and its file looked at, without following a link.
bool prepareSaveBelow(const FolderRoot& root, const std::string& fileName, TextProducer& text,
                      SaveFailure& why, PreparedSave& save, std::string& lastFolder,
                      std::shared_ptr<const FolderFd>& lastFolderFd);

// The model's canonical text.
class CanonicalText final : public TextProducer {
 public:
  explicit CanonicalText(const TZARK_Object* shape) noexcept : shape_(shape) {}
  bool produce(TextSink& sink) override { return writeShapeText(shape_, sink); }

 private:
  const TZARK_Object* shape_;
};

}  // namespace vemu::detail
