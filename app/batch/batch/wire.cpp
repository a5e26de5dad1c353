/*
 * Flattens one item's result into a byte record and rebuilds it from what arrives on a pipe.
 * encodeResult and decodeResult must handle the same fields in the same order and widths, so a
 * change to one needs the matching change in the other. On the receiving end, receive appends
 * bytes to a buffer and take cuts whole records from it, leaving a partial record until more bytes
 * come.
 */
#include "batch/wire.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vemu::cli::detail {

namespace {

template <typename T>
void putValue(std::string& record, const T& value) {
  record.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& record, const std::string& text) {
  putValue(record, static_cast<std::uint64_t>(text.size()));
  record += text;
}

class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool value(T& value) {
    // at_ never passes the end of the bytes, so this subtraction cannot wrap.
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  // A count, then that many numbers.
  bool values(ReportValues& values) {
    std::uint64_t count = 0;
    // Dividing the bytes left, rather than multiplying count, cannot overflow, and it bounds the
    // resize below. With 20 bytes left two numbers fit, so a count of 3 is refused.
    if (!value(count) || (bytes_.size() - at_) / sizeof(std::uint64_t) < count) return false;
    values.resize(static_cast<std::size_t>(count));
    for (std::uint64_t& each : values) value(each);
    return true;
  }
  bool text(std::string& text) {
    std::uint64_t size = 0;
    if (!value(size) || bytes_.size() - at_ < size) return false;
    text.assign(bytes_.substr(at_, static_cast<std::size_t>(size)));
    at_ += static_cast<std::size_t>(size);
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

bool decodeResult(std::string_view record, std::size_t& index, FileResult& result) {
  RecordReader reader(record);
  std::uint64_t wireIndex = 0;
  std::int32_t code = 0;
  std::uint8_t outcome = 0;
  std::uint8_t rangeSelected = 0;
  // Reading stops at the first field that fails. The outputs are written even then, so they mean
  // something only when this returns true. An outcome above kCopied counts as malformed.
  const bool ok = reader.value(wireIndex) && reader.value(code) && reader.value(outcome) &&
                  outcome <= static_cast<std::uint8_t>(FileOutcome::kCopied) &&
                  reader.values(result.reportValues) && reader.value(result.seconds) &&
                  reader.text(result.subject) && reader.text(result.message) &&
                  reader.text(result.summary) && reader.text(result.hint) &&
                  reader.value(rangeSelected) && rangeSelected <= 1;
  result.hintNamesRangeSelected = rangeSelected == 1;
  result.code = code;
  result.outcome = static_cast<FileOutcome>(outcome);
  index = static_cast<std::size_t>(wireIndex);
  return ok;
}

}  // namespace

std::string encodeResult(std::size_t index, const FileResult& result) {
  // Holds the place of the length prefix, which is filled in once the body is complete and does
  // not count its own eight bytes.
  std::string record(sizeof(std::uint64_t), '\0');
  putValue(record, static_cast<std::uint64_t>(index));
  putValue(record, static_cast<std::int32_t>(result.code));
  putValue(record, static_cast<std::uint8_t>(result.outcome));
  putValue(record, static_cast<std::uint64_t>(result.reportValues.size()));
  for (const std::uint64_t value : result.reportValues) putValue(record, value);
  putValue(record, result.seconds);
  putText(record, result.subject);
  putText(record, result.message);
  putText(record, result.summary);
  putText(record, result.hint);
  putValue(record, static_cast<std::uint8_t>(result.hintNamesRangeSelected ? 1 : 0));
  const std::uint64_t length = record.size() - sizeof(std::uint64_t);
  std::memcpy(record.data(), &length, sizeof length);
  return record;
}

bool ResultStream::receive(int fd) {
  // Taken records are dropped here rather than in take, so taking several after one read does not
  // shift the buffer each time.
  bytes_.erase(0, at_);
  at_ = 0;
  const std::size_t had = bytes_.size();
  bytes_.resize(had + kReadSize);
  ssize_t n = 0;
  do {
    n = ::read(fd, bytes_.data() + had, kReadSize);
  } while (n < 0 && errno == EINTR);
  // Cuts the buffer back to what really arrived; at the end or on an error, the earlier bytes stay
  // as they were.
  bytes_.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
  return n > 0;
}

ResultStream::Take ResultStream::take(std::size_t& index, FileResult& result) {
  std::uint64_t length = 0;
  if (bytes_.size() - at_ < sizeof length) return Take::kNone;
  std::memcpy(&length, bytes_.data() + at_, sizeof length);
  // Tested before waiting for the body, or a nonsense length would look like a record still on its
  // way.
  if (length > kMaxRecord) return Take::kMalformed;
  if (bytes_.size() - at_ - sizeof length < length) return Take::kNone;
  const std::string_view record =
      std::string_view(bytes_).substr(at_ + sizeof length, static_cast<std::size_t>(length));
  // Moves past the record before decoding it; the view stays valid because bytes_ itself is not
  // changed.
  at_ += sizeof length + static_cast<std::size_t>(length);
  return decodeResult(record, index, result) ? Take::kRecord : Take::kMalformed;
}

}  // namespace vemu::cli::detail
