#pragma once

// One item of a batch converted in the process at hand: its output folder
// made, the caller's converter run, the time it took measured.

#include <cstddef>
#include <string>
#include <unordered_set>

#include "batch/batch.h"
#include "core/language.h"
#include "zark/below_folder.h"

namespace vemu::cli::detail {

// The output folders a process of the run made or found: a tree's files
// share a few, and each costs a look or two at the disk.
using KnownFolders = std::unordered_set<std::string>;

// Makes the output folder of item `index` (unless `knownFolders` has it) and
// converts the item with `convert`, timing it. With a `root`, the folders
// below it are made from its descriptor without following a link: a link
// where one of them should be fails the item. A folder that cannot be made,
// or an exception out of the converter, is a failed result; nothing is
// thrown.
FileResult convertItem(const BatchItem& item, std::size_t index, const ConvertFileFunction& convert,
                       app::Language language, const FolderRoot* root, KnownFolders& knownFolders);

}  // namespace vemu::cli::detail
