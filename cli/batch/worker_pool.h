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
// fork: the position of the next file in the order of work, and the
// parent's request to start no new file. Workers take their files from it
// themselves, so none waits for the parent between files.
class SharedBoard {
 public:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                    std::atomic<int>::is_always_lock_free,
                "atomics shared between processes must be lock-free");

  // Maps the board; when the system refuses, valid() is false.
  SharedBoard();
  ~SharedBoard();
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

// Starts workers that convert `items` in `order` with `convert`, and reaps
// them. The references must outlive the pool.
class WorkerPool {
 public:
  WorkerPool(SharedBoard& board, const std::vector<BatchItem>& items,
             const std::vector<std::size_t>& order, const ConvertFileFunction& convert,
             app::Language language, const CommitFunction& commit)
      : board_(board),
        items_(items),
        order_(order),
        convert_(convert),
        language_(language),
        commit_(commit) {}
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
  const CommitFunction& commit_;
  std::vector<Worker> workers_;
};

}  // namespace vemu::cli::detail
