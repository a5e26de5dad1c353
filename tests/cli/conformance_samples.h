#pragma once

// The conformance samples: shape files with the exact bytes a correct
// convert (passes 0, 1, 2) and info give for them.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vemu::cli::testing {

inline const std::filesystem::path kConformance =
    std::filesystem::path(VEMU_TEST_DATA_DIR) / "conformance";

// The samples' names (their inputs' stems), sorted.
inline std::vector<std::string> sampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kConformance / "inputs")) {
    if (entry.path().extension() == ".suf") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vemu::cli::testing
