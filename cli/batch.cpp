#include "batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <istream>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "zark/errors.h"

namespace vemu::cli {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kProgram = "vemu-cli";

using app::Language;

// The engine's own texts, in the language chosen.
const char* inLanguage(Language language, const char* english, const char* japanese) {
  return language == Language::kJapanese ? japanese : english;
}

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// ---------------------------------------------------------------- listing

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

// Walks `root` without following links to folders, so a loop of links
// cannot trap the walk and no file outside the tree is reached through one.
// Folders are read one at a time from an explicit stack: deep trees need no
// recursion. The entry types come with the listing, so only the shape files
// cost a look at their inodes (for their size and identity).
void walkFolder(const fs::path& root, const fs::path& outDir, std::vector<BatchItem>& items,
                Language language) {
  std::vector<BatchItem> found;
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    const fs::path relative = std::move(pending.back());
    pending.pop_back();
    const fs::path folderPath = relative.empty() ? root : root / relative;
    const std::string folder = folderPath.string();
    const std::string outFolder = (outDir / relative).string();
    const auto unreadableFolder = [&](int error) {
      found.push_back(listingFailure(
          folder, inLanguage(language, "cannot read the folder: ", "フォルダを読めません: ") +
                      systemErrorText(error)));
    };
    // A shape-named pipe or device would block the reader or never end.
    const auto notRegular = [&](const std::string& name) {
      return listingFailure(
          joined(folder, name),
          inLanguage(language, "not a regular file", "通常のファイルではありません"),
          joined(outFolder, name));
    };
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const listing = folderFd >= 0 ? ::fdopendir(folderFd) : nullptr;
    if (listing == nullptr) {
      const int error = errno;
      if (folderFd >= 0) ::close(folderFd);
      unreadableFolder(error);
      continue;
    }
    std::vector<BatchItem> here;
    std::vector<fs::path> subfolders;
    int readError = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing);
      if (entry == nullptr) {
        readError = errno;
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      const bool shape = hasShapeExtension(name);
      if (type == DT_UNKNOWN || (shape && (type == DT_REG || type == DT_LNK))) {
        struct stat own {};
        if (::fstatat(folderFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
          const int error = errno;
          here.push_back(listingFailure(
              joined(folder, name),
              inLanguage(language, "cannot read: ", "読めません: ") + systemErrorText(error)));
          continue;
        }
        type = S_ISDIR(own.st_mode)   ? DT_DIR
               : S_ISLNK(own.st_mode) ? DT_LNK
               : S_ISREG(own.st_mode) ? DT_REG
                                      : DT_UNKNOWN;
        if (type == DT_DIR) {
          subfolders.push_back(relative / name);
          continue;
        }
        if (!shape) continue;
        struct stat target = own;
        if (type == DT_LNK) {
          if (::fstatat(folderFd, name.c_str(), &target, 0) != 0) {
            here.push_back(listingFailure(joined(folder, name),
                                          inLanguage(language, "the link leads to no file",
                                                     "リンクの先にファイルがありません"),
                                          joined(outFolder, name)));
            continue;
          }
          if (S_ISDIR(target.st_mode)) continue;
        }
        if (!S_ISREG(target.st_mode)) {
          here.push_back(notRegular(name));
          continue;
        }
        BatchItem item;
        item.input = joined(folder, name);
        item.output = joined(outFolder, name);
        item.bytes = static_cast<std::uintmax_t>(target.st_size);
        item.device = static_cast<std::uint64_t>(target.st_dev);
        item.inode = static_cast<std::uint64_t>(target.st_ino);
        item.identified = true;
        here.push_back(std::move(item));
        continue;
      }
      // Anything else that is not a shape file is not ours to look at.
      if (type == DT_DIR) {
        subfolders.push_back(relative / name);
      } else if (shape) {
        here.push_back(notRegular(name));
      }
    }
    ::closedir(listing);
    if (readError != 0) {
      unreadableFolder(readError);
      continue;
    }
    found.insert(found.end(), std::make_move_iterator(here.begin()),
                 std::make_move_iterator(here.end()));
    pending.insert(pending.end(), std::make_move_iterator(subfolders.begin()),
                   std::make_move_iterator(subfolders.end()));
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

// ---------------------------------------------------------------- pipes

bool writeAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// What comes back for one item, over a pipe as a length-prefixed record.
struct ItemResult {
  FileOutcome outcome;
  double seconds = 0;
};

template <typename T>
void putValue(std::string& record, const T& value) {
  record.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& record, const std::string& text) {
  putValue(record, static_cast<std::uint64_t>(text.size()));
  record += text;
}

std::string encodeResult(std::uint32_t index, const ItemResult& result) {
  std::string record(sizeof(std::uint64_t), '\0');
  putValue(record, index);
  putValue(record, static_cast<std::uint8_t>(result.outcome.converted ? 1 : 0));
  putValue(record, result.outcome.objects);
  putValue(record, result.outcome.primitives);
  putValue(record, result.outcome.vertices);
  putValue(record, result.seconds);
  putText(record, result.outcome.subject);
  putText(record, result.outcome.message);
  putText(record, result.outcome.summary);
  const std::uint64_t length = record.size() - sizeof(std::uint64_t);
  std::memcpy(record.data(), &length, sizeof length);
  return record;
}

class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool value(T& value) {
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool text(std::string& text) {
    std::uint64_t size = 0;
    if (!value(size) || bytes_.size() - at_ < size) return false;
    text.assign(bytes_.substr(at_, static_cast<std::size_t>(size)));
    at_ += static_cast<std::size_t>(size);
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

bool decodeResult(std::string_view record, std::uint32_t& index, ItemResult& result) {
  RecordReader reader(record);
  std::uint8_t converted = 0;
  const bool ok = reader.value(index) && reader.value(converted) &&
                  reader.value(result.outcome.objects) && reader.value(result.outcome.primitives) &&
                  reader.value(result.outcome.vertices) && reader.value(result.seconds) &&
                  reader.text(result.outcome.subject) && reader.text(result.outcome.message) &&
                  reader.text(result.outcome.summary);
  result.outcome.converted = (converted & 1) != 0;
  return ok;
}

// The records a worker has sent and the parent not yet taken. A worker
// writes a committed group in one go, so one read takes in the whole group
// rather than a read for each record's length and another for its body.
class ResultStream {
 public:
  enum class Take { kNone, kRecord, kMalformed };

  // Reads what the pipe holds (poll said it would not block). False at its
  // end or on an error.
  bool receive(int fd) {
    bytes_.erase(0, at_);
    at_ = 0;
    const std::size_t had = bytes_.size();
    bytes_.resize(had + kReadSize);
    ssize_t n = 0;
    do {
      n = ::read(fd, bytes_.data() + had, kReadSize);
    } while (n < 0 && errno == EINTR);
    bytes_.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
    return n > 0;
  }
  // The next whole record, if one has come in.
  Take take(std::uint32_t& index, ItemResult& result) {
    std::uint64_t length = 0;
    if (bytes_.size() - at_ < sizeof length) return Take::kNone;
    std::memcpy(&length, bytes_.data() + at_, sizeof length);
    if (length > kMaxRecord) return Take::kMalformed;
    if (bytes_.size() - at_ - sizeof length < length) return Take::kNone;
    const std::string_view record =
        std::string_view(bytes_).substr(at_ + sizeof length, static_cast<std::size_t>(length));
    at_ += sizeof length + static_cast<std::size_t>(length);
    return decodeResult(record, index, result) ? Take::kRecord : Take::kMalformed;
  }

 private:
  static constexpr std::size_t kReadSize = std::size_t{64} << 10;
  static constexpr std::uint64_t kMaxRecord = std::uint64_t{1} << 30;
  std::string bytes_;
  std::size_t at_ = 0;  // where the records not yet taken start
};

// ---------------------------------------------------------------- one item

// The output folders a process of the run made or found: a tree's files
// share a few, and each costs a look or two at the disk.
using KnownFolders = std::unordered_set<std::string>;

ItemResult convertItem(const BatchItem& item, const ConvertFileFunction& convert, Language language,
                       KnownFolders& knownFolders) {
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

using GroupItems = std::vector<std::pair<std::uint32_t, ItemResult>>;

// Runs a group's commit job and clears the items' pending marks.
void runCommitJob(GroupItems& items, const CommitJob& job) {
  std::vector<FileOutcome*> outcomes;
  outcomes.reserve(items.size());
  for (auto& item : items) outcomes.push_back(&item.second.outcome);
  if (job) {
    std::string error;
    try {
      job(outcomes);
    } catch (const std::exception& thrown) {
      error = thrown.what();
    } catch (...) {
      error = "cannot put the file in place";
    }
    // Out of memory while reporting, say: say so rather than claim the files.
    for (FileOutcome* outcome : outcomes) {
      if (error.empty() || !outcome->pending) continue;
      outcome->converted = false;
      outcome->message = error;
    }
  }
  for (FileOutcome* outcome : outcomes) outcome->pending = false;
}

// Commits groups on a thread of its own, in the order they come, so that
// waiting for the disk overlaps converting the next files. Only for a
// process that forks no more: a child forked while the thread runs could
// inherit a lock it holds.
class Committer {
 public:
  Committer() : thread_([this] { run(); }) {}
  ~Committer() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  void submit(GroupItems items, CommitJob job) {
    {
      const std::lock_guard lock(mutex_);
      queue_.emplace_back(std::move(items), std::move(job));
    }
    wake_.notify_all();
  }
  // The items of the groups committed so far, in order.
  GroupItems takeDone() {
    const std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
  }
  // Waits for every group submitted and returns the items not yet taken.
  GroupItems finishAll() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return std::exchange(done_, {});
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto [items, job] = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      runCommitJob(items, job);
      lock.lock();
      busy_ = false;
      done_.insert(done_.end(), std::make_move_iterator(items.begin()),
                   std::make_move_iterator(items.end()));
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::pair<GroupItems, CommitJob>> queue_;
  GroupItems done_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

// Converted files whose outputs wait to be put in place together: one sync
// for the group costs a fraction of one per file. The group is committed
// once it is large or old enough that the progress and the report would lag.
class PendingGroup {
 public:
  // With a `committer`, commits run there and their items come back from it.
  explicit PendingGroup(const CommitFunction& commit, Committer* committer = nullptr)
      : commit_(commit), committer_(committer) {}

  bool empty() const { return items_.empty(); }
  void add(std::uint32_t index, ItemResult result) {
    if (items_.empty()) since_ = Clock::now();
    items_.emplace_back(index, std::move(result));
  }
  bool isDue() const { return items_.size() >= kMaxFiles || Clock::now() - since_ >= maxAge(); }
  // Commits the group. Without a committer, hands back its items with their
  // final outcomes; with one, hands the work over and returns nothing.
  GroupItems commit() {
    GroupItems items = std::exchange(items_, {});
    CommitJob job = commit_ ? commit_() : CommitJob();
    if (committer_ != nullptr) {
      committer_->submit(std::move(items), std::move(job));
      return {};
    }
    runCommitJob(items, job);
    return items;
  }

 private:
  static constexpr std::size_t kMaxFiles = 256;
  // A commit on the side costs no waiting, so groups can be short: the last
  // one, which the run does wait for, then holds little.
  std::chrono::milliseconds maxAge() const {
    return std::chrono::milliseconds(committer_ != nullptr ? 50 : 200);
  }
  const CommitFunction& commit_;
  Committer* committer_;
  GroupItems items_;
  Clock::time_point since_{};
};

// ---------------------------------------------------------------- signals

volatile std::sig_atomic_t stopRequested = 0;
// The workers' stop flag while a run has workers: set right in the handler,
// since workers take their next file without waiting for the parent.
std::atomic<std::atomic<int>*> workersStopFlag{nullptr};

extern "C" void onStopSignal(int) {
  stopRequested = 1;
  if (std::atomic<int>* flag = workersStopFlag.load()) flag->store(1);
}

// Catches SIGINT and SIGTERM for the run, and ignores SIGPIPE so that a
// worker that died makes a write fail instead of ending the program.
class SignalScope {
 public:
  SignalScope() {
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &oldPipe_);
  }
  ~SignalScope() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGPIPE, &oldPipe_, nullptr);
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldPipe_ {};
};

// ---------------------------------------------------------------- workers

// What the parent and its workers share, in memory mapped before the first
// fork: the position of the next file in the order of work, and the
// parent's request to start no new file. Workers take their files from it
// themselves, so none waits for the parent between files.
class SharedBoard {
 public:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                    std::atomic<int>::is_always_lock_free,
                "atomics shared between processes must be lock-free");

  SharedBoard() {
    void* memory =
        ::mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    memory_ = new (memory) Layout();
  }
  ~SharedBoard() {
    if (memory_ != nullptr) ::munmap(memory_, sizeof(Layout));
  }
  SharedBoard(const SharedBoard&) = delete;
  SharedBoard& operator=(const SharedBoard&) = delete;

  bool valid() const { return memory_ != nullptr; }
  // Hands out positions in the order of work, each once.
  std::uint64_t take() { return memory_->next.fetch_add(1); }
  // How many positions have been handed out (may run past the end).
  std::uint64_t taken() const { return memory_->next.load(); }
  void requestStop() { memory_->stop.store(1); }
  bool stopRequested() const { return memory_->stop.load() != 0; }
  std::atomic<int>* stopFlag() { return valid() ? &memory_->stop : nullptr; }

 private:
  struct Layout {
    std::atomic<std::uint64_t> next{0};
    std::atomic<int> stop{0};
  };
  Layout* memory_ = nullptr;
};

struct Worker {
  pid_t pid = -1;
  int resultFd = -1;  // the parent reads results here
  ResultStream results;
};

// A worker takes files from the board and converts them until none is left
// or the parent asks for no new file, then commits what it left pending and
// ends. It reports each file once, when its result is final: a failure at
// once, a converted file when its group is committed, a group's files in one
// write, so the parent wakes once a group rather than once a file. A file it
// took and never reported is one it was converting or had not committed
// when it died.
// It ignores SIGINT and SIGTERM: a terminal sends Ctrl-C to the whole
// process group, and the parent decides what stops; the file under way is
// finished, so no temporary file is left. Should the parent go away, it
// starts no new file either. It ends with _exit, so the caller's atexit
// handlers and stream buffers (a test runner's) stay the parent's.
[[noreturn]] void workerMain(SharedBoard& board, int resultFd, const std::vector<BatchItem>& items,
                             const std::vector<std::size_t>& order,
                             const ConvertFileFunction& convert, Language language,
                             const CommitFunction& commit) {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  Committer committer;
  PendingGroup group(commit, &committer);
  KnownFolders knownFolders;
  bool orphaned = false;
  std::string outbox;
  const auto flush = [&] {
    if (!orphaned && !outbox.empty() && !writeAll(resultFd, outbox.data(), outbox.size())) {
      orphaned = true;
    }
    outbox.clear();
  };
  const auto postCommitted = [&outbox](const GroupItems& done) {
    for (const auto& [index, result] : done) outbox += encodeResult(index, result);
  };
  try {
    while (!orphaned && !board.stopRequested()) {
      const std::uint64_t position = board.take();
      if (position >= order.size()) break;
      const auto index = static_cast<std::uint32_t>(order[position]);
      ItemResult result = convertItem(items[index], convert, language, knownFolders);
      if (result.outcome.pending) {
        group.add(index, std::move(result));
        if (group.isDue()) (void)group.commit();
      } else {
        outbox += encodeResult(index, result);
      }
      postCommitted(committer.takeDone());
      flush();
    }
    // No temporary file may stay behind, whoever is left to hear of it.
    if (!group.empty()) (void)group.commit();
    postCommitted(committer.finishAll());
    flush();
    ::_exit(0);
  } catch (...) {
    // Nothing may unwind out of a forked child into the caller's frames; the
    // parent reports the item as failed when the result does not come.
    ::_exit(3);
  }
}

class WorkerPool {
 public:
  WorkerPool(SharedBoard& board, const std::vector<BatchItem>& items,
             const std::vector<std::size_t>& order, const ConvertFileFunction& convert,
             Language language, const CommitFunction& commit)
      : board_(board),
        items_(items),
        order_(order),
        convert_(convert),
        language_(language),
        commit_(commit) {}
  ~WorkerPool() {
    for (Worker& worker : workers_) stop(worker);
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts a worker; false when the system refuses shared memory, a pipe or
  // a process.
  bool spawn() {
    if (!board_.valid()) return false;
    int resultPipe[2];
    if (::pipe2(resultPipe, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(resultPipe[0]);
      ::close(resultPipe[1]);
      return false;
    }
    if (pid == 0) {
      // The other workers' pipe ends must close here, or the parent would
      // never see the end of theirs.
      for (const Worker& other : workers_) {
        if (other.resultFd >= 0) ::close(other.resultFd);
      }
      ::close(resultPipe[0]);
      workerMain(board_, resultPipe[1], items_, order_, convert_, language_, commit_);
    }
    ::close(resultPipe[1]);
    Worker worker;
    worker.pid = pid;
    worker.resultFd = resultPipe[0];
    workers_.push_back(worker);
    return true;
  }

  std::vector<Worker>& workers() { return workers_; }

  // Closes the worker's result pipe and reaps it. Returns how it ended, as
  // waitpid's status.
  static int stop(Worker& worker) {
    int status = 0;
    if (worker.resultFd >= 0) ::close(worker.resultFd);
    worker.resultFd = -1;
    if (worker.pid > 0) {
      while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    worker.pid = -1;
    return status;
  }

  void removeStopped() {
    std::erase_if(workers_, [](const Worker& worker) { return worker.pid < 0; });
  }

 private:
  SharedBoard& board_;
  const std::vector<BatchItem>& items_;
  const std::vector<std::size_t>& order_;
  const ConvertFileFunction& convert_;
  Language language_;
  const CommitFunction& commit_;
  std::vector<Worker> workers_;
};

// ---------------------------------------------------------------- progress

std::string clockText(double seconds) {
  const long long total = std::llround(seconds);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

class Progress {
 public:
  Progress(std::ostream& err, bool enabled, std::size_t total, std::uintmax_t totalBytes,
           Language language)
      : err_(err),
        enabled_(enabled),
        total_(total),
        totalBytes_(totalBytes),
        japanese_(language == Language::kJapanese) {}

  void fileDone(bool failed, std::uintmax_t bytes) {
    ++done_;
    if (failed) ++failed_;
    doneBytes_ += bytes;
  }

  // Redraws the line when it is due (a few times a second) or `now` is set.
  void show(bool now) {
    if (!enabled_) return;
    const Clock::time_point time = Clock::now();
    if (!now && shown_ && time - lastShown_ < std::chrono::milliseconds(250)) return;
    lastShown_ = time;
    shown_ = true;
    const double elapsed = std::chrono::duration<double>(time - start_).count();
    std::string line = std::string(kProgram) + ": " + std::to_string(done_) + "/" +
                       std::to_string(total_) + (japanese_ ? " ファイル、失敗 " : " files, ") +
                       std::to_string(failed_) + (japanese_ ? " 件、経過 " : " failed, ") +
                       clockText(elapsed) + (japanese_ ? "" : " elapsed");
    // The estimate goes by bytes: in an archive of mixed sizes the count of
    // files says little about the time.
    if (doneBytes_ > 0 && doneBytes_ < totalBytes_ && elapsed > 1.0) {
      const double left =
          elapsed * static_cast<double>(totalBytes_ - doneBytes_) / static_cast<double>(doneBytes_);
      line += (japanese_ ? "、残り約 " : ", about ") + clockText(left) + (japanese_ ? "" : " left");
    }
    err_ << '\r' << line << "\x1b[K" << std::flush;
  }

  // Takes the line away, so that a message or the summary starts clean.
  void clear() {
    if (!enabled_ || !shown_) return;
    err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& err_;
  bool enabled_;
  std::size_t total_;
  std::uintmax_t totalBytes_;
  bool japanese_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  std::uintmax_t doneBytes_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_{};
  bool shown_ = false;
};

// ---------------------------------------------------------------- report

enum class Result { kPending, kConverted, kFailed };

struct Record {
  Result result = Result::kPending;
  ItemResult item;
};

constexpr const char* kNotStarted = "not converted: interrupted";

void writeReport(std::ostream& out, ReportFormat format, const std::vector<BatchItem>& items,
                 const std::vector<Record>& records) {
  using detail::csvField;
  using detail::jsonString;
  if (format == ReportFormat::kCsv) {
    out << "input,output,result,message,objects,primitives,vertices,seconds\r\n";
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FileOutcome& outcome = records[i].item.outcome;
    const bool converted = records[i].result == Result::kConverted;
    const std::string message = records[i].result == Result::kPending ? kNotStarted
                                : converted                           ? std::string()
                                                                      : outcome.message;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", records[i].item.seconds);
    if (format == ReportFormat::kCsv) {
      out << csvField(items[i].input) << ',' << csvField(items[i].output) << ','
          << (converted ? "converted" : "failed") << ',' << csvField(message) << ','
          << outcome.objects << ',' << outcome.primitives << ',' << outcome.vertices << ','
          << seconds << "\r\n";
    } else {
      out << "{\"input\":" << jsonString(items[i].input)
          << ",\"output\":" << jsonString(items[i].output) << ",\"result\":\""
          << (converted ? "converted" : "failed") << "\",\"message\":" << jsonString(message)
          << ",\"objects\":" << outcome.objects << ",\"primitives\":" << outcome.primitives
          << ",\"vertices\":" << outcome.vertices << ",\"seconds\":" << seconds << "}\n";
    }
  }
  out.flush();
}

}  // namespace

// ---------------------------------------------------------------- public

bool readInputList(std::istream& in, char separator, std::vector<std::string>& inputs) {
  std::string entry;
  while (std::getline(in, entry, separator)) {
    if (!entry.empty()) inputs.push_back(entry);
  }
  return in.eof() && !in.bad();
}

bool planBatch(const std::vector<std::string>& inputs, const std::string& outDir,
               const std::string& reportPath, std::vector<BatchItem>& items, std::string& refusal,
               Language language) {
  std::error_code ec;
  if (!fs::is_directory(outDir, ec)) {
    refusal = "--out-dir: '" + outDir + "' is not an existing folder";
    return false;
  }
  const fs::path outCanonical = fs::canonical(outDir, ec);
  for (const std::string& input : inputs) {
    if (fs::is_directory(input, ec)) {
      const fs::path inCanonical = fs::canonical(input, ec);
      if (!ec && isWithin(outCanonical, inCanonical)) {
        refusal = "--out-dir '";
        refusal += outDir;
        refusal += "' is inside the input folder '";
        refusal += input;
        refusal += "', so inputs could be overwritten; nothing converted";
        return false;
      }
      walkFolder(input, outDir, items, language);
      continue;
    }
    const fs::path name = fs::path(input).filename();
    if (name.empty() || name == "." || name == "..") {
      refusal = "'" + input + "' does not name a file";
      return false;
    }
    BatchItem item;
    item.input = input;
    item.output = (fs::path(outDir) / name).string();
    item.bytes = fs::file_size(input, ec);
    if (ec) item.bytes = 0;
    items.push_back(std::move(item));
  }

  // A file named twice (itself and through its folder, say) is converted
  // once; two different files for one output are refused.
  std::unordered_map<std::string, std::string> inputByOutput;
  inputByOutput.reserve(items.size());
  std::erase_if(items, [&](const BatchItem& item) {
    if (!item.error.empty() || !refusal.empty()) return false;
    std::string input = lexicallyNormal(item.input);
    const auto [at, isNew] = inputByOutput.emplace(lexicallyNormal(item.output), input);
    if (isNew) return false;
    if (at->second == input) return true;
    refusal = "'" + at->second + "' and '" + input + "' would both be written to '" + item.output +
              "'; nothing converted";
    return false;
  });
  if (!refusal.empty()) return false;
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
      refusal = "output '" + item.output + "' is the input file '" + input->input +
                "'; nothing converted";
      return false;
    }
  }
  if (!reportPath.empty()) {
    if (const BatchItem* input = isInput(reportPath)) {
      refusal = "--report: '" + reportPath + "' is the input file '" + input->input + "'";
      return false;
    }
    // The report written over an output, or an output over the report, loses
    // one of them. Only outputs whose names end as the report's does need a
    // closer look.
    const fs::path report = fs::weakly_canonical(reportPath, ec);
    const std::string reportName = fs::path(reportPath).filename().string();
    for (const BatchItem& item : items) {
      if (!item.error.empty() || !item.output.ends_with(reportName)) continue;
      const fs::path output = fs::weakly_canonical(item.output, ec);
      if (!ec && output == report) {
        refusal = "--report: '" + reportPath + "' is the output of '" + item.input +
                  "'; nothing converted";
        return false;
      }
    }
  }
  return true;
}

unsigned availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1U;
}

int runBatch(const std::vector<BatchItem>& items, const ConvertFileFunction& convert,
             const BatchSettings& settings, std::ostream& err) {
  const SignalScope signals;
  std::vector<Record> records(items.size());
  const std::uintmax_t totalBytes =
      std::accumulate(items.begin(), items.end(), std::uintmax_t{0},
                      [](std::uintmax_t sum, const BatchItem& item) { return sum + item.bytes; });
  Progress progress(err, settings.showProgress && !settings.quiet, items.size(), totalBytes,
                    settings.language);
  std::size_t converted = 0, failed = 0;

  const auto finish = [&](std::size_t index, ItemResult result) {
    const bool ok = result.outcome.converted;
    records[index].result = ok ? Result::kConverted : Result::kFailed;
    if (ok) {
      ++converted;
      if (!result.outcome.summary.empty()) {
        progress.clear();
        err << kProgram << ": " << oneLine(items[index].input) << ": "
            << oneLine(result.outcome.summary) << '\n';
      }
    } else {
      ++failed;
      progress.clear();
      const std::string& subject =
          result.outcome.subject.empty() ? items[index].input : result.outcome.subject;
      err << kProgram << ": " << oneLine(subject) << ": " << oneLine(result.outcome.message)
          << '\n';
    }
    records[index].item = std::move(result);
    progress.fileDone(!ok, items[index].bytes);
    progress.show(!ok);
  };
  // A file whose worker stopped before it reported the file's result.
  const auto lostResult = [&items, &settings](auto index, int status) {
    ItemResult lost;
    lost.outcome.subject = items[static_cast<std::size_t>(index)].input;
    const bool japanese = settings.language == Language::kJapanese;
    lost.outcome.message = (japanese ? "変換していたプロセスが止まりました ("
                                     : "the process converting it stopped (") +
                           (WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                                                : (japanese ? "終了ステータス " : "exit status ") +
                                                      std::to_string(WEXITSTATUS(status))) +
                           ")";
    return lost;
  };
  const auto listingFailed = [&](std::size_t index) {
    ItemResult result;
    result.outcome.subject = items[index].input;
    result.outcome.message = items[index].error;
    finish(index, std::move(result));
  };

  // Largest first: the long files start early and the small ones fill the
  // gaps at the end, so the workers finish close together.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
    return items[a].bytes > items[b].bytes;
  });
  std::erase_if(order, [&items](std::size_t index) { return !items[index].error.empty(); });
  progress.show(true);
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (!items[index].error.empty()) listingFailed(index);
  }

  // One job without a progress line to keep moving runs right here; anything
  // more runs in worker processes, since the reader reads one file at a time
  // per process.
  const unsigned jobs = std::max(1U, settings.jobs);
  const std::size_t wantedWorkers =
      jobs > 1 || settings.showProgress ? std::min<std::size_t>(jobs, order.size()) : 0;
  err.flush();
  SharedBoard board;
  // Cleared before the board goes, on every way out.
  struct StopFlagScope {
    explicit StopFlagScope(std::atomic<int>* flag) { workersStopFlag.store(flag); }
    ~StopFlagScope() { workersStopFlag.store(nullptr); }
    StopFlagScope(const StopFlagScope&) = delete;
    StopFlagScope& operator=(const StopFlagScope&) = delete;
  } stopFlagScope(board.stopFlag());
  std::uint64_t ownNext = 0;  // the order's position when the board could not be had
  const auto takeNext = [&]() -> std::uint64_t { return board.valid() ? board.take() : ownNext++; };
  const auto started = [&]() -> std::size_t {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(board.valid() ? board.taken() : ownNext, order.size()));
  };
  WorkerPool pool(board, items, order, convert, settings.language, settings.commit);
  // Converting here with no worker to come, commits can run on the side;
  // with workers wanted, a fork may still follow, so they run in line.
  std::optional<Committer> committer;
  if (wantedWorkers == 0) committer.emplace();
  PendingGroup ownGroup(settings.commit, committer ? &*committer : nullptr);
  KnownFolders knownFolders;
  const auto finishAll = [&](GroupItems&& done) {
    for (auto& [index, result] : done) finish(index, std::move(result));
  };
  const auto commitOwnGroup = [&] { finishAll(ownGroup.commit()); };
  bool stopping = false;
  int lostStatus = 0;  // how the last worker that died ended
  for (;;) {
    if (stopRequested != 0 && !stopping) {
      stopping = true;
      if (board.valid()) board.requestStop();
    }
    while (!stopping && started() < order.size() && pool.workers().size() < wantedWorkers) {
      if (!pool.spawn()) break;
    }
    if (pool.workers().empty()) {
      // No worker, by choice or because the system would not start one.
      const std::uint64_t position = stopping ? order.size() : takeNext();
      if (position >= order.size()) {
        if (!ownGroup.empty()) commitOwnGroup();
        if (committer) finishAll(committer->finishAll());
        break;
      }
      const std::size_t index = order[position];
      ItemResult result = convertItem(items[index], convert, settings.language, knownFolders);
      if (!result.outcome.pending) {
        finish(index, std::move(result));
      } else {
        ownGroup.add(static_cast<std::uint32_t>(index), std::move(result));
        // A worker forked later must not inherit pending files.
        if (ownGroup.isDue() || wantedWorkers > 0) commitOwnGroup();
      }
      if (committer) finishAll(committer->takeDone());
      continue;
    }

    std::vector<pollfd> waiting;
    waiting.reserve(pool.workers().size());
    for (const Worker& worker : pool.workers()) waiting.push_back({worker.resultFd, POLLIN, 0});
    // The timeout keeps the progress line moving and notices a stop request
    // that came just before the wait.
    const int ready = ::poll(waiting.data(), waiting.size(), 200);
    for (std::size_t w = 0; ready > 0 && w < waiting.size(); ++w) {
      if (waiting[w].revents == 0) continue;
      Worker& worker = pool.workers()[w];
      bool open = worker.results.receive(worker.resultFd);
      for (;;) {
        std::uint32_t index = 0;
        ItemResult result;
        const ResultStream::Take took = worker.results.take(index, result);
        if (took == ResultStream::Take::kNone) break;
        if (took == ResultStream::Take::kMalformed || index >= items.size() ||
            records[index].result != Result::kPending) {
          open = false;
          break;
        }
        finish(index, std::move(result));
      }
      if (open) continue;
      // The pipe's end: the worker is done, or it died. What it took and
      // did not report fails once every worker has ended.
      const int status = WorkerPool::stop(worker);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lostStatus = status;
    }
    pool.removeStopped();
    progress.show(false);
    if (pool.workers().empty() && (stopping || started() >= order.size())) break;
  }
  for (Worker& worker : pool.workers()) {
    const int status = WorkerPool::stop(worker);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lostStatus = status;
  }
  // Files taken by a worker that died before reporting them: the one it was
  // converting and those waiting for its commit.
  for (std::size_t position = 0; position < started(); ++position) {
    const std::size_t index = order[position];
    if (records[index].result == Result::kPending) finish(index, lostResult(index, lostStatus));
  }

  progress.clear();
  const std::size_t notStarted = order.size() - started();
  if (!settings.quiet) {
    err << kProgram << ": ";
    if (settings.language == Language::kJapanese) {
      err << "変換 " << converted << " 件、失敗 " << failed << " 件";
      if (stopping && notStarted > 0) err << "、中断のため未着手 " << notStarted << " 件";
    } else {
      err << converted << " converted, " << failed << " failed";
      if (stopping && notStarted > 0) err << ", " << notStarted << " not started (interrupted)";
    }
    err << '\n';
  }
  if (settings.report != nullptr && settings.reportFormat != ReportFormat::kNone) {
    writeReport(*settings.report, settings.reportFormat, items, records);
  }
  if (stopping) return kExitInterrupted;
  return failed > 0 ? 1 : 0;
}

namespace detail {

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned min = 0, value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, value = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(at + i) & 0x3Fu);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string json = "\"";
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      if (length > 0) {
        json.append(text, i, length);
        i += length;
      } else {
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        json += escape;
        ++i;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    } else {
      json += static_cast<char>(c);
    }
    ++i;
  }
  return json + '"';
}

}  // namespace detail

}  // namespace vemu::cli
