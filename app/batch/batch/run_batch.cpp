#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/commit.h"
#include "batch/convert_item.h"
#include "batch/report.h"
#include "batch/signals.h"
#include "batch/wire.h"
#include "batch/worker_pool.h"
#include "cli_support.h"
#include "core/texts.h"
#include "zark/parallel.h"

namespace vemu::cli {

namespace {

using app::Language;

// What the run says to the user itself, in one place.
namespace text {

// How a worker ended, `status` as waitpid gives it.
std::string workerStopped(Language language, int status) {
  const std::string how = WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                                              : app::text(app::TextId::kBatchExitStatus, language,
                                                          {std::to_string(WEXITSTATUS(status))});
  return app::text(app::TextId::kBatchWorkerStopped, language, {how});
}

}  // namespace text

// Largest first: the long files start early and the small ones fill the
// gaps at the end, so the workers finish close together. Entries the
// listing could not convert have no place in it.
std::vector<std::size_t> workOrder(const std::vector<BatchItem>& items) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
    return items[a].bytes > items[b].bytes;
  });
  std::erase_if(order, [&items](std::size_t index) { return !items[index].error.empty(); });
  return order;
}

FileResult listingFailure(const BatchItem& item) {
  return failedResult(kExitFailure, item.input, item.error);
}

// A file whose worker stopped before it reported the file's result.
FileResult lostResult(const BatchItem& item, int status, Language language) {
  return failedResult(kExitFailure, item.input, text::workerStopped(language, status));
}

// Hands the items out in the order of work, to worker processes or to this
// one, and passes each result to the report as it becomes final.
class Scheduler {
 public:
  Scheduler(const std::vector<BatchItem>& items, const std::vector<std::size_t>& order,
            const ConvertFileFunction& convert, const BatchSettings& settings,
            detail::RunReport& report)
      : items_(items),
        order_(order),
        convert_(convert),
        settings_(settings),
        report_(report),
        wantedWorkers_(wantedWorkers(settings, order.size())),
        board_(order.size()),
        stopForwarding_(settings.control.catchSignals ? board_.stopFlag() : nullptr),
        pool_(board_, items, order, convert, settings.language, settings.outputRoot.get(),
              settings.commit, settings.startWorker, coresShare(wantedWorkers_)) {
    // Converting here with no worker to come, commits can run on the side;
    // with workers wanted, a fork may still follow, so they run in line.
    if (wantedWorkers_ == 0) committer_.emplace();
    ownGroup_.emplace(settings.commit, committer_ ? &*committer_ : nullptr);
  }

  // Converts every item of the order, or stops early on a stop signal.
  void run() {
    for (;;) {
      if (!stopping_ && stopAsked()) {
        stopping_ = true;
        if (board_.valid()) board_.requestStop();
        if (settings_.onStop) settings_.onStop();
      }
      while (!stopping_ && started() < order_.size() && pool_.workers().size() < wantedWorkers_) {
        if (!pool_.spawn()) break;
      }
      if (pool_.workers().empty()) {
        // No worker, by choice or because the system would not start one.
        if (!convertNextHere()) break;
        continue;
      }
      collectFromWorkers();
      report_.showProgress(false);
      if (pool_.workers().empty() && (stopping_ || started() >= order_.size())) break;
    }
    for (detail::Worker& worker : pool_.workers()) reap(worker);
    // Files taken by a worker that died before reporting them: the one it
    // was converting and those waiting for its commit.
    for (std::size_t position = 0; position < started(); ++position) {
      const std::size_t index = order_[position];
      if (!report_.isFinished(index)) {
        report_.finish(index, lostResult(items_[index], endOfTaker(position), settings_.language));
      }
    }
  }

  bool interrupted() const { return stopping_; }
  // How many items of the order were handed out.
  std::size_t started() const {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(board_.valid() ? board_.taken() : ownNext_, order_.size()));
  }

 private:
  // One job without a progress line to keep moving runs right here; anything
  // more runs in worker processes, since the reader reads one file at a time
  // per process.
  // Workers share the machine's cores: each large file's remap and text
  // take a second thread only where a core is left for it.
  static unsigned coresShare(std::size_t workers) {
    return workers > 1 ? std::max(1U, usableCores() / static_cast<unsigned>(workers)) : 0;
  }

  static std::size_t wantedWorkers(const BatchSettings& settings, std::size_t files) {
    const unsigned jobs = std::max(1U, settings.jobs);
    return jobs > 1 || settings.showProgress ? std::min<std::size_t>(jobs, files) : 0;
  }

  // A stop signal, or a stop asked from within the process.
  bool stopAsked() const {
    const BatchControl& control = settings_.control;
    return (control.catchSignals && detail::stopRequested()) ||
           (control.stop && control.stop->requested());
  }

  std::uint64_t takeNext() { return board_.valid() ? board_.take() : ownNext_++; }

  void finishAll(detail::GroupItems&& done) {
    for (auto& [index, result] : done) report_.finish(index, std::move(result));
  }

  // Converts the next item in this process; false when none is left, once
  // every pending output is committed.
  bool convertNextHere() {
    const std::uint64_t position = stopping_ ? order_.size() : takeNext();
    if (position >= order_.size()) {
      if (!ownGroup_->empty()) finishAll(ownGroup_->commit());
      if (committer_) finishAll(committer_->finishAll());
      return false;
    }
    const std::size_t index = order_[position];
    FileResult result = detail::convertItem(items_[index], index, convert_, settings_.language,
                                            settings_.outputRoot.get(), folders_);
    if (!result.pending) {
      report_.finish(index, std::move(result));
    } else {
      ownGroup_->add(index, std::move(result));
      // A worker forked later must not inherit pending files.
      if (ownGroup_->isDue() || wantedWorkers_ > 0) finishAll(ownGroup_->commit());
    }
    if (committer_) finishAll(committer_->takeDone());
    return true;
  }

  // Waits a little for results from the workers and takes what came.
  void collectFromWorkers() {
    std::vector<pollfd> waiting;
    waiting.reserve(pool_.workers().size());
    for (const detail::Worker& worker : pool_.workers()) {
      waiting.push_back({worker.resultFd, POLLIN, 0});
    }
    // The timeout keeps the progress line moving and notices a stop request
    // that came just before the wait.
    const int ready = ::poll(waiting.data(), waiting.size(), 200);
    for (std::size_t w = 0; ready > 0 && w < waiting.size(); ++w) {
      if (waiting[w].revents == 0) continue;
      detail::Worker& worker = pool_.workers()[w];
      if (takeResults(worker)) continue;
      // The pipe's end: the worker is done, or it died. What it took and
      // did not report fails once every worker has ended.
      reap(worker);
    }
    pool_.removeStopped();
  }

  // Takes the worker's whole results in; false at the pipe's end, or when
  // the worker sent what no worker would.
  bool takeResults(detail::Worker& worker) {
    const bool open = worker.results.receive(worker.resultFd);
    for (;;) {
      std::size_t index = 0;
      FileResult result;
      const detail::ResultStream::Take took = worker.results.take(index, result);
      if (took == detail::ResultStream::Take::kNone) return open;
      if (took == detail::ResultStream::Take::kMalformed || index >= items_.size() ||
          report_.isFinished(index)) {
        return false;
      }
      report_.finish(index, std::move(result));
    }
  }

  void reap(detail::Worker& worker) {
    const pid_t pid = worker.pid;
    const int status = detail::WorkerPool::stop(worker);
    endedWith_[pid] = status;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lastFailedEnd_ = status;
  }

  // How the worker that took `position` ended, as waitpid's status. A
  // worker killed between taking a position and noting so left no name on
  // it: the last worker that failed stands in.
  int endOfTaker(std::uint64_t position) const {
    const auto found = endedWith_.find(board_.takenBy(position));
    return found != endedWith_.end() ? found->second : lastFailedEnd_;
  }

  const std::vector<BatchItem>& items_;
  const std::vector<std::size_t>& order_;
  const ConvertFileFunction& convert_;
  const BatchSettings& settings_;
  detail::RunReport& report_;
  const std::size_t wantedWorkers_;
  detail::SharedBoard board_;
  // Cleared before the board goes, on every way out.
  detail::StopForwarding stopForwarding_;
  detail::WorkerPool pool_;
  std::optional<detail::Committer> committer_;
  std::optional<detail::PendingGroup> ownGroup_;
  detail::KnownFolders folders_;
  std::uint64_t ownNext_ = 0;  // the order's position when the board could not be had
  bool stopping_ = false;
  std::unordered_map<pid_t, int> endedWith_;  // how each reaped worker ended, by its pid
  int lastFailedEnd_ = 0;                     // how the last worker that failed ended
};

}  // namespace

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
  // A program that runs the batch within itself keeps its own signals.
  std::optional<detail::SignalScope> signals;
  if (settings.control.catchSignals) {
    signals.emplace(std::string(kProgram) + ": " +
                    app::text(app::TextId::kBatchStoppedAtOnce, settings.language) + "\n");
  }
  detail::RunReport report(items, settings, err);
  const std::vector<std::size_t> order = workOrder(items);
  report.showProgress(true);
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (!items[index].error.empty()) report.finish(index, listingFailure(items[index]));
  }
  err.flush();
  Scheduler scheduler(items, order, convert, settings, report);
  scheduler.run();
  report.conclude(scheduler.interrupted(), order.size() - scheduler.started());
  if (scheduler.interrupted()) return kExitInterrupted;
  return report.failed() > 0 ? 1 : 0;
}

}  // namespace vemu::cli
