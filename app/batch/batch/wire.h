#pragma once

// The wire between a worker process and the parent: each item's result as a
// length-prefixed record on a pipe. Both ends are the same program, so
// numbers travel in the machine's own layout. A record goes out with
// vemu::writeAll (zark/descriptor_write.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_result.h"

namespace vemu::cli::detail {

// The record of item `index`'s final result, length prefix included.
std::string encodeResult(std::size_t index, const FileResult& result);

// The records a worker has sent and the parent not yet taken. A worker
// writes a committed group in one go, so one read takes in the whole group
// rather than a read for each record's length and another for its body.
class ResultStream {
 public:
  enum class Take { kNone, kRecord, kMalformed };

  // Reads what the pipe holds (poll said it would not block). False at its
  // end or on an error.
  bool receive(int fd);
  // The next whole record, if one has come in. kMalformed for a record that
  // cannot be one this program wrote: the stream is then of no further use.
  Take take(std::size_t& index, FileResult& result);

 private:
  static constexpr std::size_t kReadSize = std::size_t{64} << 10;
  static constexpr std::uint64_t kMaxRecord = std::uint64_t{1} << 30;
  std::string bytes_;
  std::size_t at_ = 0;  // where the records not yet taken start
};

}  // namespace vemu::cli::detail
