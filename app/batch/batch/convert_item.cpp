#include "batch/convert_item.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/messages.h"
#include "core/texts.h"
#include "zark/errors.h"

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

// Makes `folder` below `root` without following a link on the way: an
// output that a link would carry out of the output folder fails instead.
// Returns a failed result, or nothing (kExitOk) when the folder is there.
FileResult makeFolderBelow(const FolderRoot& root, const std::string& folder, const BatchItem& item,
                           app::Language language) {
  std::string_view relative;
  // A folder that is the root itself, or lies elsewhere, is not made here;
  // the save below the root refuses the latter.
  if (!root.relativeOf(folder, relative)) return {};
  BelowFailure failure;
  if (openFolderBelow(root.fd(), relative, true, failure).isOpen()) return {};
  if (failure.errnoValue == ELOOP) {
    SaveFailure why;
    why.cause = SaveFailureCause::kFolderIsLink;
    why.errnoValue = ELOOP;
    why.folder = folder.substr(0, folder.size() - relative.size()) +
                 std::string(relative.substr(0, failure.partEnd));
    return failedResult(kExitFailure, item.output, app::saveFailureTextForCli(why, language));
  }
  return failedResult(kExitFailure, folder,
                      text::cannotMakeFolder(language, systemErrorText(failure.errnoValue)));
}

}  // namespace

FileResult convertItem(const BatchItem& item, std::size_t index, const ConvertFileFunction& convert,
                       app::Language language, const FolderRoot* root, KnownFolders& knownFolders) {
  const Clock::time_point start = Clock::now();
  FileResult result;
  try {
    std::error_code ec;
    const std::size_t slash = item.output.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : item.output.substr(0, slash);
    if (!folder.empty() && !knownFolders.contains(folder)) {
      if (root != nullptr) {
        result = makeFolderBelow(*root, folder, item, language);
      } else if (!fs::create_directories(folder, ec) && ec && !fs::is_directory(folder)) {
        // Two workers may make the same folder at once; the loser sees it made.
        result = failedResult(kExitFailure, fs::path(item.output).parent_path().string(),
                              text::cannotMakeFolder(language, ec.message()));
      }
    }
    if (result.code == kExitOk) {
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
