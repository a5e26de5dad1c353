#pragma once

// One item of a batch converted in the process at hand: its output folder
// made, the caller's converter run, the time it took measured.

#include <string>
#include <unordered_set>

#include "batch/batch.h"
#include "core/language.h"

namespace vemu::cli::detail {

// What came of one item, as it travels from a worker to the report.
struct ItemResult {
  FileOutcome outcome;
  double seconds = 0;
};

// The output folders a process of the run made or found: a tree's files
// share a few, and each costs a look or two at the disk.
using KnownFolders = std::unordered_set<std::string>;

// Makes the item's output folder (unless `knownFolders` has it) and converts
// the item with `convert`. A folder that cannot be made, or an exception out
// of the converter, is a failed outcome; nothing is thrown.
ItemResult convertItem(const BatchItem& item, const ConvertFileFunction& convert,
                       app::Language language, KnownFolders& knownFolders);

}  // namespace vemu::cli::detail
