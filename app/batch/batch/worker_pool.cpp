#include "batch/worker_pool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "batch/commit.h"
#include "batch/convert_item.h"
#include "batch/signals.h"
#include "zark/descriptor_write.h"

namespace vemu::cli::detail {

namespace {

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
                             const ConvertFileFunction& convert, app::Language language,
                             const FolderRoot* outputRoot, const CommitFunction& commit) {
  ignoreStopSignals();
  const pid_t self = ::getpid();
  Committer committer;
  PendingGroup group(commit, &committer);
  KnownFolders knownFolders;
  bool orphaned = false;
  std::string outbox;
  const auto flush = [&] {
    if (!orphaned && !outbox.empty() && !vemu::writeAll(resultFd, outbox.data(), outbox.size())) {
      orphaned = true;
    }
    outbox.clear();
  };
  const auto postCommitted = [&outbox](const GroupItems& done) {
    for (const auto& [index, result] : done) outbox += encodeResult(index, result);
  };
  try {
    while (!orphaned && !board.stopRequested()) {
      const std::uint64_t position = board.take(self);
      if (position >= order.size()) break;
      const std::size_t index = order[position];
      FileResult result =
          convertItem(items[index], index, convert, language, outputRoot, knownFolders);
      if (result.pending) {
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

}  // namespace

SharedBoard::SharedBoard(std::size_t positions) : positions_(positions) {
  void* memory =
      ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  memory_ = new (memory) Layout();
  owners_ = reinterpret_cast<std::atomic<pid_t>*>(static_cast<char*>(memory) + sizeof(Layout));
  std::uninitialized_value_construct_n(owners_, positions_);
}

SharedBoard::~SharedBoard() {
  if (memory_ != nullptr) ::munmap(memory_, bytes());
}

WorkerPool::~WorkerPool() {
  for (Worker& worker : workers_) stop(worker);
}

bool WorkerPool::spawn() {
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
    try {
      if (start_) start_(coresShare_);
    } catch (...) {
      ::_exit(3);  // as workerMain ends when something escapes it
    }
    workerMain(board_, resultPipe[1], items_, order_, convert_, language_, outputRoot_, commit_);
  }
  ::close(resultPipe[1]);
  noteWorker(pid);
  Worker worker;
  worker.pid = pid;
  worker.resultFd = resultPipe[0];
  workers_.push_back(worker);
  return true;
}

int WorkerPool::stop(Worker& worker) {
  int status = 0;
  if (worker.resultFd >= 0) ::close(worker.resultFd);
  worker.resultFd = -1;
  if (worker.pid > 0) {
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    forgetWorker(worker.pid);
  }
  worker.pid = -1;
  return status;
}

void WorkerPool::removeStopped() {
  std::erase_if(workers_, [](const Worker& worker) { return worker.pid < 0; });
}

}  // namespace vemu::cli::detail
