#include "batch/convert_item.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

namespace vemu::cli::detail {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* inLanguage(app::Language language, const char* english, const char* japanese) {
  return language == app::Language::kJapanese ? japanese : english;
}

}  // namespace

ItemResult convertItem(const BatchItem& item, const ConvertFileFunction& convert,
                       app::Language language, KnownFolders& knownFolders) {
  const Clock::time_point start = Clock::now();
  ItemResult result;
  try {
    std::error_code ec;
    const std::size_t slash = item.output.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : item.output.substr(0, slash);
    // Two workers may make the same folder at once; the loser sees it made.
    if (!folder.empty() && !knownFolders.contains(folder) && !fs::create_directories(folder, ec) &&
        ec && !fs::is_directory(folder)) {
      result.outcome.subject = fs::path(item.output).parent_path().string();
      result.outcome.message =
          inLanguage(language, "cannot make the folder: ", "フォルダを作れません: ") + ec.message();
    } else {
      if (!folder.empty()) knownFolders.insert(folder);
      result.outcome = convert(item.input, item.output);
    }
  } catch (const std::exception& error) {
    result.outcome = {};
    result.outcome.subject = item.input;
    result.outcome.message = error.what();
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

}  // namespace vemu::cli::detail
