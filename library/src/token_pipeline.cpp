/*
 * A helper thread fills a ring of batches with tokens while the calling thread drains them in the
 * same order. Two counters, changed only under the mutex, say who owns a slot: the helper fills
 * slot filled_ unlocked, and the caller reads slot consumed_ unlocked. The last batch also carries
 * the reader's closing state or its exception, which the caller applies only after that batch's
 * tokens.
 */
#include "token_pipeline.h"

#include <limits>
#include <utility>

namespace vemu::detail {

TokenPipeline::TokenPipeline(const std::string& fileName, bool spans, Parsing parsing)
    : fileName_(fileName), spans_(spans), parsing_(parsing) {
  // Every buffer is made here, so the helper allocates nothing but what an
  // unusually long token needs.
  for (Batch& batch : batches_) {
    batch.ends.resize(kTokensPerBatch);
    batch.lines.resize(kTokensPerBatch);
    batch.values.resize(kTokensPerBatch);
    if (spans_) batch.spans.resize(kTokensPerBatch);
    batch.text.reserve(kTextPerBatch);
  }
  thread_ = std::thread(&TokenPipeline::run, this);
}

TokenPipeline::~TokenPipeline() { stop(); }

void TokenPipeline::stop() noexcept {
  {
    // Setting the flag under the lock keeps a helper about to wait from missing the wake-up. The
    // helper sees it only in takeEmpty(), so it finishes its current batch first.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

TokenPipeline::Batch* TokenPipeline::takeEmpty(bool& ahead) {
  std::unique_lock lock(mutex_);
  // With consumed_ at 2, batches 2 to 5 may be filled; batch 6 would reuse slot 2, which the
  // caller still holds.
  changed_.wait(lock, [this] { return stopping_ || filled_ < consumed_ + kBatches; });
  if (stopping_) return nullptr;
  // The caller holds batch `consumed_` while it is at work on it; any
  // batch beyond that one waits for it.
  ahead =
      parsing_ == Parsing::kHelper || (parsing_ == Parsing::kBalanced && filled_ > consumed_ + 1);
  Batch& batch = batches_[filled_ % kBatches];
  lock.unlock();
  batch.count = 0;
  batch.text.clear();
  batch.last = false;
  batch.failure = nullptr;
  return &batch;
}

void TokenPipeline::handOver() {
  {
    const std::lock_guard lock(mutex_);
    ++filled_;
  }
  changed_.notify_all();
}

void TokenPipeline::run() noexcept {
  constexpr double kLeftToCaller = std::numeric_limits<double>::quiet_NaN();
  bool parse = false;
  Batch* batch = takeEmpty(parse);
  if (batch == nullptr) return;
  try {
    for (;;) {
      const std::string_view token = reader_.next(fileName_);
      if (token.empty()) break;
      // An oversized token still enters an empty batch, whose text then grows.
      if (batch->count == kTokensPerBatch ||
          (batch->count > 0 && batch->text.size() + token.size() > kTextPerBatch)) {
        handOver();
        batch = takeEmpty(parse);
        if (batch == nullptr) return;
      }
      double value = kLeftToCaller;
      if (parse && tryParseNumber(token, value) != NumberStatus::kOk) value = kLeftToCaller;
      batch->values[batch->count] = value;
      if (spans_) batch->spans[batch->count] = reader_.span(token);
      batch->text.append(token);
      // Tokens "ab" and "cde" give ends 2 and 5, so next() cuts the second from [2, 5).
      batch->ends[batch->count] = batch->text.size();
      batch->lines[batch->count] = reader_.lineCount();
      ++batch->count;
    }
  } catch (...) {
    batch->failure = std::current_exception();
  }
  batch->last = true;
  batch->lineAtEnd = reader_.lineCount();
  batch->inCommentAtEnd = reader_.inComment();
  batch->openAtEnd = reader_.fileOpen();
  handOver();
}

std::string_view TokenPipeline::nextBatch() {
  for (;;) {
    if (ended_) return {};
    if (current_->last) {
      // Every token before the end is taken: the file ends here, or the
      // reading failed here.
      ZarkSourceState& s = zarkSource();
      s.LineCount = current_->lineAtEnd;
      // ended_ is still false here, so another call throws the same failure again.
      if (current_->failure) std::rethrow_exception(current_->failure);
      ended_ = true;
      markTokenReaderEnded();
      s.InComment = current_->inCommentAtEnd;
      s.ShapeFileOpen = current_->openAtEnd;
      return {};
    }
    {
      std::unique_lock lock(mutex_);
      // The placeholder batch is not in the ring, so leaving it frees no slot.
      if (current_ != &empty_) ++consumed_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return filled_ > consumed_; });
      current_ = &batches_[consumed_ % kBatches];
    }
    index_ = 0;
    if (current_->count > 0) return next();
  }
}

}  // namespace vemu::detail
