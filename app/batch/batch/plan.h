#pragma once

// What a batch will do, decided before anything is written: the inputs
// listed (folders walked) and paired with their outputs, and every plan
// refused that would overwrite an input.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/language.h"

namespace vemu::cli {

// One input of a batch. A non-empty `error` marks an entry found while
// listing that cannot be converted (an unreadable folder, a dangling link);
// it is reported as failed without calling the converter.
struct BatchItem {
  std::string input;
  std::string output;
  std::string error;
  std::uintmax_t bytes = 0;  // the input's size, for ordering and the time estimate
  // The input's identity, when the listing already looked at it.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool identified = false;
};

// Splits a list of inputs on `separator` ('\n' or '\0'); empty entries are
// skipped and every other byte is kept. Returns false when `in` fails while
// reading.
[[nodiscard]] bool readInputList(std::istream& in, char separator,
                                 std::vector<std::string>& inputs);

// What a batch converts: the inputs named on the command line and those
// read from a list.
struct BatchInputs {
  // Each file goes to outDir/<its file name>; each folder contributes every
  // "*.suf" under it (any case, recursively, symbolic links to folders not
  // followed) to outDir/<the same relative path>.
  std::vector<std::string> named;
  // Each keeps its path under outDir, as `tar -T` and `rsync --files-from`
  // keep it: "a/x.suf" goes to outDir/a/x.suf, and a folder's files go under
  // outDir/<the folder's path>/. "." parts and repeated slashes are dropped;
  // a path with a ".." part is refused, and so is an absolute one unless it
  // lies within `base`.
  std::vector<std::string> listed;
  // Empty, or the folder the listed paths are taken relative to: a relative
  // listed path is read under it, an absolute one must lie within it (as
  // written, after `base` is made absolute and normal; links are not
  // resolved), and either keeps its path relative to it under outDir.
  std::string base;
  // Empty, or the extension every output takes in place of its own (".glb":
  // "a/b.suf" goes to outDir/a/b.glb).
  std::string outputExtension;
};

// Plans the batch: the inputs paired with their outputs, named ones first,
// each in its order. Refuses, with a one-line reason in `refusal`, when
// outDir or the base is not an existing folder, when outDir lies inside (or
// is) an input folder, when a listed path has no place under outDir (see
// BatchInputs), when two inputs would be written to one output, or when an
// output or `reportPath` (may be empty) is an input file, whatever the
// spelling or link. Nothing is written. The refusal is English; the errors
// of entries are in `language`.
[[nodiscard]] bool planBatch(const BatchInputs& inputs, const std::string& outDir,
                             const std::string& reportPath, std::vector<BatchItem>& items,
                             std::string& refusal,
                             app::Language language = app::Language::kEnglish);

}  // namespace vemu::cli
