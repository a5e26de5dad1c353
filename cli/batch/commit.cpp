/*
 * Puts converted outputs in place group by group, on the calling thread or on one background
 * thread. A PendingGroup gathers results until commit() pairs them with a job; with a Committer
 * the pair is queued and the results come back later through takeDone or finishAll, otherwise
 * commit() returns them itself. The mutex guards the queue, the flags and the finished list, and
 * is released while a job runs.
 */
#include "batch/commit.h"

#include <exception>
#include <iterator>
#include <string>

namespace vemu::cli::detail {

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
      // A job that threw midway may have settled some outcomes and cleared their pending; those
      // keep their verdict.
      if (error.empty() || !outcome->pending) continue;
      outcome->converted = false;
      outcome->message = error;
    }
  }
  for (FileOutcome* outcome : outcomes) outcome->pending = false;
}

Committer::Committer() : thread_([this] { run(); }) {}

Committer::~Committer() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Committer::submit(GroupItems items, CommitJob job) {
  {
    const std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(items), std::move(job));
  }
  wake_.notify_all();
}

GroupItems Committer::takeDone() {
  const std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

GroupItems Committer::finishAll() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last group leaves it before its job runs, and busy_ covers
  // that gap.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  return std::exchange(done_, {});
}

void Committer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    // Tests the queue, not closing_, so groups submitted before the destructor are still
    // committed.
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

void PendingGroup::add(std::uint32_t index, ItemResult result) {
  if (items_.empty()) since_ = Clock::now();
  items_.emplace_back(index, std::move(result));
}

GroupItems PendingGroup::commit() {
  GroupItems items = std::exchange(items_, {});
  CommitJob job = commit_ ? commit_() : CommitJob();
  if (committer_ != nullptr) {
    committer_->submit(std::move(items), std::move(job));
    return {};
  }
  runCommitJob(items, job);
  return items;
}

}  // namespace vemu::cli::detail
