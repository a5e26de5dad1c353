#pragma once

// Reading a large file on two threads: a helper thread reads the file and
// cuts it into tokens (an OwnTokenReader), the calling thread takes them in
// order, parses and builds. The tokens travel in a few batches that are
// handed back and forth, so the memory in flight stays small whatever the
// file's size.
//
// The helper also parses the numbers of a batch when it is ahead of the
// caller (a batch already waits), so the work balances itself between the
// two threads whichever is faster on the machine.
//
// Everything the program can see happens on the calling thread, in the order
// a single-threaded load gives: next() sets LineCount to the line each token
// came from, ends the file as the program's reader would, and throws the
// helper's failure (an input/output error, exhausted memory) at the token
// where the helper met it.

#include <array>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "own_token_reader.h"
#include "zark/number_parse.h"
#include "zark/zark_source.h"

namespace vemu::detail {

class TokenPipeline {
 public:
  // Who parses the numbers: the helper when it is ahead, or (for tests)
  // always the helper or always the caller.
  enum class Parsing { kBalanced, kHelper, kCaller };

  // Starts the helper thread on `fileName`; throws std::system_error when
  // no thread can be started, and std::bad_alloc.
  // With `spans`, span() tells where each token stands in the file.
  TokenPipeline(const std::string& fileName, bool spans, Parsing parsing = Parsing::kBalanced);
  // Stops the helper, wherever it is, and waits for it.
  ~TokenPipeline();
  TokenPipeline(const TokenPipeline&) = delete;
  TokenPipeline& operator=(const TokenPipeline&) = delete;

  // The number the token next() handed out last stands for, as
  // parseNumber(token) gives it, and with its errors.
  double number(std::string_view token) const {
    const double value = current_->values[index_ - 1];
    return std::isnan(value) ? parseNumber(token) : value;
  }

  // Where the token next() handed out last stands, as tokenSpan gives it.
  TokenSpan span(std::string_view /*token*/) const noexcept { return current_->spans[index_ - 1]; }

  // The next token, as readTokenView gives it; valid until the next call.
  std::string_view next() {
    if (index_ < current_->count) {
      const std::size_t i = index_++;
      zarkSource().LineCount = current_->lines[i];
      const std::size_t begin = i == 0 ? 0 : current_->ends[i - 1];
      return {current_->text.data() + begin, current_->ends[i] - begin};
    }
    return nextBatch();
  }

 private:
  struct Batch {
    std::size_t count = 0;
    std::vector<std::size_t> ends;    // each token's end in text
    std::vector<std::int32_t> lines;  // each token's line
    // Each token's number, parsed by the helper; NaN where it is left to the
    // caller (no number, or the helper had no time to spare).
    std::vector<double> values;
    std::vector<TokenSpan> spans;  // when asked for
    std::string text;
    // After the tokens: the file ended (or the helper failed), and the
    // reader's counters at that moment.
    bool last = false;
    std::exception_ptr failure;
    std::int32_t lineAtEnd = 0;
    bool inCommentAtEnd = false;
    bool openAtEnd = false;
  };
  static constexpr std::size_t kBatches = 4;
  static constexpr std::size_t kTokensPerBatch = 8192;
  static constexpr std::size_t kTextPerBatch = std::size_t{192} << 10;

  std::string_view nextBatch();
  void run() noexcept;
  Batch* takeEmpty(bool& ahead);
  void handOver();
  void stop() noexcept;

  std::string fileName_;
  bool spans_;
  Parsing parsing_;
  OwnTokenReader reader_;
  std::array<Batch, kBatches> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;    // batches handed over by the helper
  std::size_t consumed_ = 0;  // batches the caller is done with
  bool stopping_ = false;
  Batch empty_;               // the caller's batch before the first arrives
  Batch* current_ = &empty_;  // the caller's batch
  std::size_t index_ = 0;     // the caller's next token in it
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace vemu::detail
