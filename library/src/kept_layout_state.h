#pragma once

// What the three parts of a kept-layout conversion share: the held input
// (kept_input.cpp), the notes of the V numbers' places that the load makes
// (kept_recording.cpp), and the copy writer that reads both
// (kept_writer.cpp).

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "v_span_hook.h"
#include "zark/kept_layout.h"
#include "zark/token_reader.h"

namespace vemu {
namespace detail {

// The chunks in which the input, the notes and the output move: together
// less than the default writer's one buffer.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

// A file in the temporary folder that has no name: it lives until closed,
// and nothing of it is left whatever ends the program. -1 with errno.
int unnamedTemporaryFile();

// Reads up to `size` bytes at `offset`; the count, 0 at the end, -1 with errno.
ssize_t readAt(int fd, char* data, std::size_t size, std::uint64_t offset);

// The places of the V numbers, in file order, as a run of variable-length
// numbers: the gap from the end of the previous V, the length (doubled, plus
// one when a comment splits the number), and for a split number where its
// comment starts and how long it is. A regular file takes three bytes or so
// a vertex.
class VSpanLog final : public VSpanRecorder {
 public:
  VSpanLog() = default;
  VSpanLog(const VSpanLog&) = delete;
  VSpanLog& operator=(const VSpanLog&) = delete;
  ~VSpanLog() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Drops every note; room for a chunk and one more note, so that the
  // notes in memory never take more than that.
  void clear() {
    memory_.clear();
    memory_.reserve(kChunkBytes + kMaxNoteBytes);
    // Spills append at the file's end and are read back from its start:
    // notes taken anew go to a new file.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    spillFailed_ = false;
    spilled_ = 0;
    count_ = 0;
    previousEnd_ = 0;
  }

  void add(const TokenSpan& span) override {
    assert(span.begin >= previousEnd_ && span.end > span.begin);
    const bool split = span.commentEnd != 0;
    put(span.begin - previousEnd_);
    put(((span.end - span.begin) << 1) | (split ? 1 : 0));
    if (split) {
      put(span.commentBegin - span.begin);
      put(span.commentEnd - span.commentBegin);
    }
    previousEnd_ = span.end;
    ++count_;
    if (memory_.size() >= kChunkBytes && !spillFailed_) spill();
  }

  std::uint64_t count() const noexcept { return count_; }
  int fd() const noexcept { return fd_; }
  std::uint64_t spilledBytes() const noexcept { return spilled_; }
  const std::vector<unsigned char>& memory() const noexcept { return memory_; }

 private:
  void put(std::uint64_t value) {
    while (value >= 0x80) {
      memory_.push_back(static_cast<unsigned char>(value | 0x80));
      value >>= 7;
    }
    memory_.push_back(static_cast<unsigned char>(value));
  }

  // Moves the notes in memory to the end of the file. Where no file can be
  // had or written, they stay in memory from then on: that costs memory, not
  // the conversion.
  void spill();

  // Four numbers of up to ten bytes each.
  static constexpr std::size_t kMaxNoteBytes = 40;

  std::vector<unsigned char> memory_;  // the notes after the first spilled_ bytes
  int fd_ = -1;
  bool spillFailed_ = false;
  std::uint64_t spilled_ = 0;  // bytes of notes in the file
  std::uint64_t count_ = 0;
  std::uint64_t previousEnd_ = 0;
};

}  // namespace detail

struct KeptLayoutInput::State {
  ~State() {
    if (fd >= 0) ::close(fd);
  }
  std::string loadPath;
  int fd = -1;  // the input, held open (file() only)
  int error = 0;
  int openError = 0;  // why the path could not be opened as a file to copy
  bool inMemory = false;
  std::string_view memory;  // the input (bytes() only)
  // The input's size, modification and change times when it was opened.
  std::uint64_t size = 0;
  timespec modified{};
  timespec changed{};
  detail::VSpanLog spans;
};

namespace detail {

// Whether `st` is still the input that `state` noted when it was opened.
// The modification time can be set back (touch -r) after an edit; the change
// time cannot, and every write moves it.
bool sameFile(const KeptLayoutInput::State& state, const struct stat& st) noexcept;

}  // namespace detail
}  // namespace vemu
