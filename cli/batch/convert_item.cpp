#include "batch/convert_item.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/texts.h"

namespace vemu::cli::detail {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What converting an item says to the user itself, in one place.
namespace text {

std::string cannotMakeFolder(app::Language language, const std::string& reason) {
  return app::text(app::TextId::kBatchCannotMakeFolder, language, {reason});
}

}  // namespace text

}  // namespace

FileResult convertItem(const BatchItem& item, std::size_t index, const ConvertFileFunction& convert,
                       app::Language language, KnownFolders& knownFolders) {
  const Clock::time_point start = Clock::now();
  FileResult result;
  try {
    std::error_code ec;
    const std::size_t slash = item.output.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : item.output.substr(0, slash);
    // Two workers may make the same folder at once; the loser sees it made.
    if (!folder.empty() && !knownFolders.contains(folder) && !fs::create_directories(folder, ec) &&
        ec && !fs::is_directory(folder)) {
      result = failedResult(kExitFailure, fs::path(item.output).parent_path().string(),
                            text::cannotMakeFolder(language, ec.message()));
    } else {
      if (!folder.empty()) knownFolders.insert(folder);
      result = convert(item.input, item.output, index);
    }
  } catch (const std::exception& error) {
    result = failedResult(kExitFailure, item.input, error.what());
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

}  // namespace vemu::cli::detail
