#include "batch/plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <istream>
#include <map>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/texts.h"
#include "zark/errors.h"

namespace vemu::cli {

namespace fs = std::filesystem;

namespace {

using app::Language;

// What the plan says to the user, in one place: why an entry cannot be
// converted, in the language chosen; why a plan is refused, in English, as
// every usage error is.
namespace text {

std::string cannotReadFolder(Language language, int error) {
  return app::text(app::TextId::kBatchCannotReadFolder, language, {systemErrorText(error)});
}
std::string cannotRead(Language language, int error) {
  return app::text(app::TextId::kBatchCannotRead, language, {systemErrorText(error)});
}
std::string notRegularFile(Language language) {
  return app::text(app::TextId::kBatchNotRegularFile, language);
}
std::string linkLeadsNowhere(Language language) {
  return app::text(app::TextId::kBatchLinkLeadsNowhere, language);
}

std::string outDirMissing(const std::string& outDir) {
  return "--out-dir: '" + outDir + "' is not an existing folder";
}
std::string outDirInsideInput(const std::string& outDir, const std::string& input) {
  return "--out-dir '" + outDir + "' is inside the input folder '" + input +
         "', so inputs could be overwritten; nothing converted";
}
std::string baseMissing(const std::string& base) {
  return "--base: '" + base + "' is not an existing folder";
}
std::string listedIsAbsolute(const std::string& path) {
  return "listed path '" + path +
         "' is absolute, but a listed file keeps its path under --out-dir: list relative "
         "paths, or give --base FOLDER to keep their paths relative to FOLDER; nothing converted";
}
std::string listedGoesUp(const std::string& path) {
  return "listed path '" + path +
         "' has a '..' part, but a listed file keeps its path under --out-dir, where '..' "
         "would leave it; nothing converted";
}
std::string listedOutsideBase(const std::string& path, const std::string& base) {
  return "listed path '" + path + "' is not within --base '" + base + "'; nothing converted";
}
std::string notAFileName(const std::string& input) {
  return "'" + input + "' does not name a file";
}
std::string sameOutput(const std::string& first, const std::string& second,
                       const std::string& output) {
  return "'" + first + "' and '" + second + "' would both be written to '" + output +
         "'; nothing converted";
}
std::string outputIsInput(const std::string& output, const std::string& input) {
  return "output '" + output + "' is the input file '" + input + "'; nothing converted";
}
std::string reportIsInput(const std::string& report, const std::string& input) {
  return "--report: '" + report + "' is the input file '" + input + "'";
}
std::string reportIsOutput(const std::string& report, const std::string& input) {
  return "--report: '" + report + "' is the output of '" + input + "'; nothing converted";
}

}  // namespace text

// "*.suf" in any case; a name that is only the extension (".suf") is a
// hidden file without one, as std::filesystem sees it.
bool hasShapeExtension(std::string_view name) {
  if (name.size() <= 4) return false;
  const std::string_view extension = name.substr(name.size() - 4);
  return extension[0] == '.' && (extension[1] | 0x20) == 's' && (extension[2] | 0x20) == 'u' &&
         (extension[3] | 0x20) == 'f';
}

BatchItem listingFailure(const std::string& path, const std::string& error,
                         const std::string& output = {}) {
  BatchItem item;
  item.input = path;
  item.output = output;
  item.error = error;
  return item;
}

// `folder` and `name` joined as std::filesystem's operator/ joins a relative
// name, without building a path object for every file.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// One folder's listing, read from a descriptor opened on it, so that its
// entries are looked at through that descriptor; closed on the way out.
class FolderListing {
 public:
  explicit FolderListing(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    listing_ = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing_ == nullptr) {
      error_ = errno;
      if (fd >= 0) ::close(fd);
    }
  }
  ~FolderListing() {
    if (listing_ != nullptr) ::closedir(listing_);
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // 0 while the folder opened and reads; otherwise the errno that stopped it.
  int error() const { return error_; }
  int fd() const { return ::dirfd(listing_); }
  // The next entry; null at the end or on an error (see error()).
  const dirent* next() {
    errno = 0;
    const dirent* entry = ::readdir(listing_);
    if (entry == nullptr) error_ = errno;
    return entry;
  }

 private:
  DIR* listing_ = nullptr;
  int error_ = 0;
};

// What one folder of the walk gives: its shape files (or their failures)
// and its subfolders, relative to the root.
struct FolderContents {
  std::vector<BatchItem> items;
  std::vector<fs::path> subfolders;
};

// The folder being listed: its path below the root, and where it and its
// output lie.
struct WalkedFolder {
  fs::path relative;
  std::string path;
  std::string outPath;
  Language language;

  BatchItem failure(const std::string& name, const std::string& error, bool withOutput) const {
    return listingFailure(joined(path, name), error,
                          withOutput ? joined(outPath, name) : std::string());
  }
};

// An entry whose type the listing did not give, or a shape file (or a link
// to one), looked at through the folder's descriptor: its size and identity
// are what the plan needs.
void lookAtEntry(const WalkedFolder& folder, int folderFd, const std::string& name, bool shape,
                 FolderContents& contents) {
  const Language language = folder.language;
  struct stat own {};
  if (::fstatat(folderFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    contents.items.push_back(folder.failure(name, text::cannotRead(language, errno), false));
    return;
  }
  if (S_ISDIR(own.st_mode)) {
    contents.subfolders.push_back(folder.relative / name);
    return;
  }
  if (!shape) return;
  struct stat target = own;
  if (S_ISLNK(own.st_mode)) {
    if (::fstatat(folderFd, name.c_str(), &target, 0) != 0) {
      contents.items.push_back(folder.failure(name, text::linkLeadsNowhere(language), true));
      return;
    }
    if (S_ISDIR(target.st_mode)) return;
  }
  // A shape-named pipe or device would block the reader or never end.
  if (!S_ISREG(target.st_mode)) {
    contents.items.push_back(folder.failure(name, text::notRegularFile(language), true));
    return;
  }
  BatchItem item;
  item.input = joined(folder.path, name);
  item.output = joined(folder.outPath, name);
  item.bytes = static_cast<std::uintmax_t>(target.st_size);
  item.device = static_cast<std::uint64_t>(target.st_dev);
  item.inode = static_cast<std::uint64_t>(target.st_ino);
  item.identified = true;
  contents.items.push_back(std::move(item));
}

// Lists one folder of the walk into `contents`. The entry types come with
// the listing, so only the shape files cost a look at their inodes. False,
// with `error`, when the folder cannot be opened or read to its end.
bool listFolder(const WalkedFolder& folder, FolderContents& contents, int& error) {
  FolderListing listing(folder.path);
  if (listing.error() != 0) {
    error = listing.error();
    return false;
  }
  while (const dirent* entry = listing.next()) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const unsigned char type = entry->d_type;
    const bool shape = hasShapeExtension(name);
    if (type == DT_UNKNOWN || (shape && (type == DT_REG || type == DT_LNK))) {
      lookAtEntry(folder, listing.fd(), name, shape, contents);
    } else if (type == DT_DIR) {
      contents.subfolders.push_back(folder.relative / name);
    } else if (shape) {
      contents.items.push_back(folder.failure(name, text::notRegularFile(folder.language), true));
    }
    // Anything else that is not a shape file is not ours to look at.
  }
  error = listing.error();
  return error == 0;
}

// Walks `root` without following links to folders, so a loop of links
// cannot trap the walk and no file outside the tree is reached through one.
// Folders are read one at a time from an explicit stack: deep trees need no
// recursion.
void walkFolder(const fs::path& root, const fs::path& outDir, std::vector<BatchItem>& items,
                Language language) {
  std::vector<BatchItem> found;
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    WalkedFolder folder;
    folder.relative = std::move(pending.back());
    pending.pop_back();
    folder.path = (folder.relative.empty() ? root : root / folder.relative).string();
    folder.outPath = (outDir / folder.relative).string();
    folder.language = language;
    FolderContents contents;
    if (int error = 0; !listFolder(folder, contents, error)) {
      found.push_back(listingFailure(folder.path, text::cannotReadFolder(language, error)));
      continue;
    }
    found.insert(found.end(), std::make_move_iterator(contents.items.begin()),
                 std::make_move_iterator(contents.items.end()));
    pending.insert(pending.end(), std::make_move_iterator(contents.subfolders.begin()),
                   std::make_move_iterator(contents.subfolders.end()));
  }
  // The order of a folder's entries is the file system's; the bytes of the
  // names give the same order on every machine.
  std::sort(found.begin(), found.end(),
            [](const BatchItem& a, const BatchItem& b) { return a.input < b.input; });
  items.insert(items.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
}

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator<(const FileId& other) const {
    return std::tie(device, inode) < std::tie(other.device, other.inode);
  }
};

bool fileId(const std::string& path, FileId& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// The path as lexically_normal() writes it; paths that are normal already
// (the folder walk makes them so) are taken as they are, without the cost.
std::string lexicallyNormal(const std::string& path) {
  bool normal = !path.empty() && path.back() != '/';
  for (std::size_t start = 0; normal && start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    // An empty part other than the root's ("//", or a final "/"), "." and
    // ".." are what normalising changes.
    if ((part.empty() && start != 0) || part == "." || part == "..") normal = false;
    start = end + 1;
  }
  return normal ? path : fs::path(path).lexically_normal().string();
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing "" of "dir/"
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The parts of `path` between its slashes, without empty and "." parts:
// "./a//b.suf" has "a" and "b.suf". False when a part is "..", whose place
// depends on the links on the way.
bool normalParts(std::string_view path, std::vector<std::string_view>& parts) {
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return true;
}

// Where the listed files are read from and kept relative to.
struct ListBase {
  std::string given;                       // --base as given; empty: the current folder, as written
  std::vector<std::string> absoluteParts;  // of --base made absolute and normal
};

// Where the listed `path` is read (`input`) and the path it keeps under
// the output folder (`kept`, empty for the base itself). False, with the
// refusal, when it has no place there.
bool placeListed(const std::string& path, const ListBase& base, std::string& input,
                 std::string& kept, std::string& refusal) {
  std::vector<std::string_view> parts;
  if (!normalParts(path, parts)) {
    refusal = text::listedGoesUp(path);
    return false;
  }
  std::size_t keptFrom = 0;
  if (!path.empty() && path.front() == '/') {
    if (base.given.empty()) {
      refusal = text::listedIsAbsolute(path);
      return false;
    }
    const std::vector<std::string>& within = base.absoluteParts;
    if (parts.size() < within.size() || !std::equal(within.begin(), within.end(), parts.begin())) {
      refusal = text::listedOutsideBase(path, base.given);
      return false;
    }
    keptFrom = within.size();
    input = path;
  } else {
    // A file named "-" in the list is a file, not standard input.
    input = base.given.empty() ? (path == "-" ? "./-" : path) : joined(base.given, path);
  }
  kept.clear();
  for (std::size_t p = keptFrom; p < parts.size(); ++p) {
    if (!kept.empty()) kept += '/';
    kept += parts[p];
  }
  return true;
}

// Adds `input` read at `input` and written at `output`: a folder's shape
// files under `output` at their paths relative to it, a file at `output`.
bool addInput(const std::string& input, const std::string& output, const fs::path& outCanonical,
              const std::string& outDir, std::vector<BatchItem>& items, std::string& refusal,
              Language language) {
  std::error_code ec;
  if (fs::is_directory(input, ec)) {
    const fs::path inCanonical = fs::canonical(input, ec);
    if (!ec && isWithin(outCanonical, inCanonical)) {
      refusal = text::outDirInsideInput(outDir, input);
      return false;
    }
    walkFolder(input, output, items, language);
    return true;
  }
  // As the folder walk does: a link that leads nowhere is said to be one, and
  // a pipe or a device is never opened (a pipe would hold the reader for
  // good).
  struct stat own {};
  struct stat target {};
  if (::lstat(input.c_str(), &own) == 0) {
    const bool reached = ::stat(input.c_str(), &target) == 0;
    if (!reached && S_ISLNK(own.st_mode) && errno == ENOENT) {
      items.push_back(listingFailure(input, text::linkLeadsNowhere(language), output));
      return true;
    }
    if (reached && !S_ISREG(target.st_mode)) {
      items.push_back(listingFailure(input, text::notRegularFile(language), output));
      return true;
    }
  }
  BatchItem item;
  item.input = input;
  item.output = output;
  item.bytes = fs::file_size(input, ec);
  if (ec) item.bytes = 0;
  items.push_back(std::move(item));
  return true;
}

// Lists what `inputs` name: each named file to outDir/<its name>, each named
// folder's shape files to the same relative paths under outDir, each listed
// path to the same path under outDir.
bool listInputs(const BatchInputs& inputs, const std::string& outDir, std::vector<BatchItem>& items,
                std::string& refusal, Language language) {
  std::error_code ec;
  if (!fs::is_directory(outDir, ec)) {
    refusal = text::outDirMissing(outDir);
    return false;
  }
  const fs::path outCanonical = fs::canonical(outDir, ec);
  for (const std::string& input : inputs.named) {
    if (fs::is_directory(input, ec)) {
      if (!addInput(input, outDir, outCanonical, outDir, items, refusal, language)) return false;
      continue;
    }
    const fs::path name = fs::path(input).filename();
    if (name.empty() || name == "." || name == "..") {
      refusal = text::notAFileName(input);
      return false;
    }
    if (!addInput(input, joined(outDir, name.string()), outCanonical, outDir, items, refusal,
                  language)) {
      return false;
    }
  }
  if (inputs.listed.empty()) return true;
  ListBase base;
  base.given = inputs.base;
  if (!base.given.empty()) {
    if (!fs::is_directory(base.given, ec)) {
      refusal = text::baseMissing(base.given);
      return false;
    }
    const std::string absolute = fs::absolute(base.given, ec).lexically_normal().string();
    std::vector<std::string_view> parts;
    normalParts(absolute, parts);  // made normal, it holds no ".."
    base.absoluteParts.assign(parts.begin(), parts.end());
  }
  std::string input, kept;
  for (const std::string& path : inputs.listed) {
    if (!placeListed(path, base, input, kept, refusal)) return false;
    const std::string output = kept.empty() ? outDir : joined(outDir, kept);
    if (!addInput(input, output, outCanonical, outDir, items, refusal, language)) return false;
  }
  return true;
}

// A file named twice (itself and through its folder, say) is converted
// once; two different files for one output are refused.
bool dropDuplicates(std::vector<BatchItem>& items, std::string& refusal) {
  std::unordered_map<std::string, std::string> inputByOutput;
  inputByOutput.reserve(items.size());
  std::erase_if(items, [&](const BatchItem& item) {
    if (!item.error.empty() || !refusal.empty()) return false;
    std::string input = lexicallyNormal(item.input);
    const auto [at, isNew] = inputByOutput.emplace(lexicallyNormal(item.output), input);
    if (isNew) return false;
    if (at->second == input) return true;
    refusal = text::sameOutput(at->second, input, item.output);
    return false;
  });
  return refusal.empty();
}

// Refuses a plan whose outputs or report would replace an input, or whose
// report and an output would replace each other, whatever the spelling or
// link: inputs are compared by identity.
bool refuseOverwrites(const std::vector<BatchItem>& items, const std::string& reportPath,
                      std::string& refusal) {
  std::map<FileId, const BatchItem*> byInput;
  for (const BatchItem& item : items) {
    if (!item.error.empty()) continue;
    FileId id{};
    if (item.identified) {
      id = {static_cast<dev_t>(item.device), static_cast<ino_t>(item.inode)};
    } else if (!fileId(item.input, id)) {
      continue;
    }
    byInput.emplace(id, &item);
  }
  // A file that does not exist yet cannot be an input; one that does is
  // compared by identity, which sees through links and other spellings.
  const auto isInput = [&byInput](const std::string& path) -> const BatchItem* {
    FileId id{};
    if (!fileId(path, id)) return nullptr;
    const auto found = byInput.find(id);
    return found == byInput.end() ? nullptr : found->second;
  };
  // Nothing exists in a folder that does not: a fresh output tree costs a
  // look per folder, not per file.
  std::unordered_map<std::string, bool> folderExists;
  for (const BatchItem& item : items) {
    if (!item.error.empty()) continue;
    const std::size_t slash = item.output.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      const auto [at, isNew] = folderExists.emplace(item.output.substr(0, slash), true);
      if (isNew) {
        struct stat st {};
        at->second = ::stat(at->first.c_str(), &st) == 0 || errno != ENOENT;
      }
      if (!at->second) continue;
    }
    if (const BatchItem* input = isInput(item.output)) {
      refusal = text::outputIsInput(item.output, input->input);
      return false;
    }
  }
  if (reportPath.empty()) return true;
  if (const BatchItem* input = isInput(reportPath)) {
    refusal = text::reportIsInput(reportPath, input->input);
    return false;
  }
  // The report written over an output, or an output over the report, loses
  // one of them. Only outputs whose names end as the report's does need a
  // closer look.
  std::error_code ec;
  const fs::path report = fs::weakly_canonical(reportPath, ec);
  const std::string reportName = fs::path(reportPath).filename().string();
  for (const BatchItem& item : items) {
    if (!item.error.empty() || !item.output.ends_with(reportName)) continue;
    const fs::path output = fs::weakly_canonical(item.output, ec);
    if (!ec && output == report) {
      refusal = text::reportIsOutput(reportPath, item.input);
      return false;
    }
  }
  return true;
}

}  // namespace

bool readInputList(std::istream& in, char separator, std::vector<std::string>& inputs) {
  std::string entry;
  while (std::getline(in, entry, separator)) {
    if (!entry.empty()) inputs.push_back(entry);
  }
  return in.eof() && !in.bad();
}

bool planBatch(const BatchInputs& inputs, const std::string& outDir, const std::string& reportPath,
               std::vector<BatchItem>& items, std::string& refusal, Language language) {
  if (!listInputs(inputs, outDir, items, refusal, language)) return false;
  // Before the checks, so that two inputs meeting in one output only once
  // renamed ("a.suf" and "a.SUF" to "a.glb") are refused too.
  if (!inputs.outputExtension.empty()) {
    for (BatchItem& item : items) {
      item.output = fs::path(item.output).replace_extension(inputs.outputExtension).string();
    }
  }
  return dropDuplicates(items, refusal) && refuseOverwrites(items, reportPath, refusal);
}

}  // namespace vemu::cli
