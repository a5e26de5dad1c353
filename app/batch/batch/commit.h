#pragma once

// The group commit: converted files whose outputs wait to be put in place
// together, and the thread that puts them there while the next files convert.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "file_result.h"

namespace vemu::cli::detail {

// The results of a group's items, each with its index in the plan.
using GroupItems = std::vector<std::pair<std::size_t, FileResult>>;

// Runs a group's commit job and makes each pending item's result final, by
// its index: converted when the job put its output in place; failed (with
// the job's reason, the output its subject) when it did not, when the job
// does not name it, or when the job threw. With no job, a pending item
// counts as converted.
void runCommitJob(GroupItems& items, const CommitJob& job);

// Commits groups on a thread of its own, in the order they come, so that
// waiting for the disk overlaps converting the next files. Only for a
// process that forks no more: a child forked while the thread runs could
// inherit a lock it holds.
class Committer {
 public:
  Committer();
  // Commits what was submitted, then ends the thread.
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  void submit(GroupItems items, CommitJob job);
  // The items of the groups committed so far, in order.
  GroupItems takeDone();
  // Waits for every group submitted and returns the items not yet taken.
  GroupItems finishAll();

 private:
  void run();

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
  using Clock = std::chrono::steady_clock;

  // With a `committer`, commits run there and their items come back from it.
  explicit PendingGroup(const CommitFunction& commit, Committer* committer = nullptr)
      : commit_(commit), committer_(committer) {}

  bool empty() const { return items_.empty(); }
  void add(std::size_t index, FileResult result);
  bool isDue() const { return items_.size() >= kMaxFiles || Clock::now() - since_ >= maxAge(); }
  // Commits the group. Without a committer, hands back its items with their
  // final results; with one, hands the work over and returns nothing.
  GroupItems commit();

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

}  // namespace vemu::cli::detail
