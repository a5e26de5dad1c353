/*
 * Makes the results of converted files final once their outputs are put in place, a group at a
 * time. PendingGroup gathers results and, on commit, pairs them with a job from the commit
 * callback. That job runs at once in the caller, or on the Committer's thread when there is one;
 * both ways end in runCommitJob. The Committer's queue, finished items and flags are shared
 * between threads under one mutex.
 */
#include "batch/commit.h"

#include <exception>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

namespace vemu::cli::detail {

namespace {

// What a commit says to the user itself, in one place.
namespace text {

const std::string kNotInPlace = "cannot put the file in place";

}  // namespace text

}  // namespace

void runCommitJob(GroupItems& items, const CommitJob& job) {
  std::vector<CommittedFile> committed;
  std::string error;
  if (job) {
    try {
      committed = job();
    } catch (const std::exception& thrown) {
      error = thrown.what();
    } catch (...) {
      error = text::kNotInPlace;
    }
  }
  std::unordered_map<std::size_t, const CommittedFile*> byIndex;
  byIndex.reserve(committed.size());
  // Should a job name an index twice, the first entry counts.
  for (const CommittedFile& file : committed) byIndex.emplace(file.index, &file);
  for (auto& [index, result] : items) {
    if (!result.pending) continue;
    result.pending = false;
    if (!job) continue;
    const auto found = byIndex.find(index);
    // Out of memory while reporting, say: say so rather than claim the file.
    const std::string* why = !error.empty()           ? &error
                             : found == byIndex.end() ? &text::kNotInPlace
                             : found->second->saved   ? nullptr
                                                      : &found->second->message;
    if (why != nullptr) {
      result = failedResult(kExitFailure, std::move(result.subject), *why, result.seconds);
    }
  }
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
  // An empty queue is not enough: the thread takes a group off before running its job, and `busy_`
  // covers that gap.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  return std::exchange(done_, {});
}

void Committer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    // Reached only when closing; groups still queued are committed first, one per turn of the
    // loop.
    if (queue_.empty()) return;
    auto [items, job] = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Unlocked while the job runs, so submit() and takeDone() need not wait for the disk.
    lock.unlock();
    runCommitJob(items, job);
    lock.lock();
    busy_ = false;
    done_.insert(done_.end(), std::make_move_iterator(items.begin()),
                 std::make_move_iterator(items.end()));
    idle_.notify_all();
  }
}

void PendingGroup::add(std::size_t index, FileResult result) {
  // The group's age counts from its first item, not its latest.
  if (items_.empty()) since_ = Clock::now();
  items_.emplace_back(index, std::move(result));
}

GroupItems PendingGroup::commit() {
  GroupItems items = std::exchange(items_, {});
  // Taken here even with a committer, before the caller can convert another file, so the job
  // covers this group's outputs.
  CommitJob job = commit_ ? commit_() : CommitJob();
  if (committer_ != nullptr) {
    committer_->submit(std::move(items), std::move(job));
    return {};
  }
  runCommitJob(items, job);
  return items;
}

}  // namespace vemu::cli::detail
