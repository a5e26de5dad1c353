#pragma once

// The worker processes of a batch: the board they share with the parent,
// each worker's loop, and the pool the parent keeps of them.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/batch.h"
#include "batch/wire.h"
#include "core/language.h"

namespace vemu::cli::detail {

// What the parent and its workers share, in memory mapped before the first
// fork: the position of the next file in the order of work, who took each
// position, and the parent's request to start no new file. Workers take
// their files from it themselves, so none waits for the parent between
// files.
class SharedBoard {
 public:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                    std::atomic<int>::is_always_lock_free &&
                    std::atomic<pid_t>::is_always_lock_free,
                "atomics shared between processes must be lock-free");

  // Maps a board for `positions` positions; when the system refuses,
  // valid() is false.
  explicit SharedBoard(std::size_t positions);
  ~SharedBoard();
  SharedBoard(const SharedBoard&) = delete;
  SharedBoard& operator=(const SharedBoard&) = delete;

  bool valid() const { return memory_ != nullptr; }
  // Hands out positions in the order of work, each once, noting that
  // `taker` (a worker's pid; 0 for the parent) took it.
  std::uint64_t take(pid_t taker = 0) {
    const std::uint64_t position = memory_->next.fetch_add(1);
    if (position < positions_) owners_[position].store(taker);
    return position;
  }
  // Who took `position`: a worker's pid, or 0 when the parent took it, when
  // it is not taken, or when its worker was killed between taking it and
  // noting so.
  pid_t takenBy(std::uint64_t position) const {
    return valid() && position < positions_ ? owners_[position].load() : 0;
  }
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
  static_assert(sizeof(Layout) % alignof(std::atomic<pid_t>) == 0);
  std::size_t bytes() const { return sizeof(Layout) + positions_ * sizeof(std::atomic<pid_t>); }

  std::size_t positions_;
  Layout* memory_ = nullptr;
  std::atomic<pid_t>* owners_ = nullptr;  // one for each position, after the layout
};

struct Worker {
  pid_t pid = -1;
  int resultFd = -1;  // the parent reads results here
  ResultStream results;
};

// Starts workers that convert `items` in `order` with `convert`, each
// after `start` (when set) was given `coresShare`, and reaps them. The
// references must outlive the pool.
class WorkerPool {
 public:
  WorkerPool(SharedBoard& board, const std::vector<BatchItem>& items,
             const std::vector<std::size_t>& order, const ConvertFileFunction& convert,
             app::Language language, const FolderRoot* outputRoot, const CommitFunction& commit,
             const WorkerStartFunction& start, unsigned coresShare)
      : board_(board),
        items_(items),
        order_(order),
        convert_(convert),
        language_(language),
        outputRoot_(outputRoot),
        commit_(commit),
        start_(start),
        coresShare_(coresShare) {}
  // Stops every worker still running.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts a worker; false when the system refuses shared memory, a pipe or
  // a process.
  bool spawn();

  std::vector<Worker>& workers() { return workers_; }

  // Closes the worker's result pipe and reaps it. Returns how it ended, as
  // waitpid's status.
  static int stop(Worker& worker);

  // Forgets the workers stop() has reaped.
  void removeStopped();

 private:
  SharedBoard& board_;
  const std::vector<BatchItem>& items_;
  const std::vector<std::size_t>& order_;
  const ConvertFileFunction& convert_;
  app::Language language_;
  const FolderRoot* outputRoot_;  // may be null
  const CommitFunction& commit_;
  const WorkerStartFunction& start_;  // may be empty
  unsigned coresShare_;               // what start_ is given
  std::vector<Worker> workers_;
};

}  // namespace vemu::cli::detail
