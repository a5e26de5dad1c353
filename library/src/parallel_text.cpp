#include "parallel_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "shape_text_lines.h"
#include "zark/parallel.h"

namespace vemu::detail {
namespace {

// Below this many lines a second thread hardly pays. From 20,000 lines on
// (about 3 ms of printing) two threads take ~55% of the time of one when the
// second core is free, and no longer than one when another program holds
// it (the text benchmark on one core and two).
constexpr std::size_t kMinLines = 20'000;
// A segment is ~150 KB of typical text (~290 KB at most without names), so
// the six slots below stay under 2 MiB and in the cores' caches, and a
// hand-over costs little beside the ~0.15 ms a segment takes to print.
// 1024 to 4096 lines measure the same; 512 is slower.
constexpr std::size_t kSegmentLines = 1024;
// The segments each thread may hold printed and not yet written (or being
// printed): enough for either to keep printing while the other's segment
// before its own is not done.
constexpr std::size_t kSlotsPerThread = 3;

std::atomic<std::size_t> minLinesOverride{0};
std::atomic<std::size_t> segmentLinesOverride{0};

constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();

// One segment's text, in storage kept from segment to segment.
class SegmentText {
 public:
  void clear() noexcept { used_ = 0; }
  const char* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return used_; }

  // Room for `bytes` more at cursor(); grows (or throws), so always true.
  bool reserve(std::size_t bytes) {
    if (capacity_ - used_ < bytes) grow(bytes);
    return true;
  }
  char* cursor() noexcept { return data_.get() + used_; }
  void advanceTo(char* end) noexcept { used_ = static_cast<std::size_t>(end - data_.get()); }

  bool text(std::string_view s) {
    reserve(s.size());
    std::memcpy(cursor(), s.data(), s.size());
    used_ += s.size();
    return true;
  }

 private:
  void grow(std::size_t bytes) {
    const std::size_t capacity = std::max({capacity_ * 2, used_ + bytes, std::size_t{64} << 10});
    auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
    if (used_ != 0) std::memcpy(fresh.get(), data_.get(), used_);
    data_ = std::move(fresh);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// The text cut into numbered segments. Each thread claims the next segment
// number, walks its own cursor there and prints the segment into a slot of
// its own; the calling thread alone hands the slots to the sink, in number
// order. Claiming in turn keeps both cores busy however the caller's share
// of writing and other programs slow either thread. A thread reuses its own
// slots, so each buffer stays in the cache of the core that fills it
// instead of moving between the cores at every segment.
class SegmentedText {
 public:
  SegmentedText(const TZARK_Object* shape, TextSink& sink, std::size_t segmentLines) noexcept
      : shape_(shape), sink_(sink), segmentLines_(segmentLines) {}

  // The helper thread's share: segments until the text ends, the caller
  // stops, or an exception stops the helper (kept for the caller).
  void help() noexcept {
    Printer printer(shape_, helperSlots_);
    std::unique_lock lock(mutex_);
    for (;;) {
      Slot* slot = nullptr;
      changed_.wait(lock, [&] {
        return stop_ || claimed_ >= end_ || (slot = freeSlot(helperSlots_)) != nullptr;
      });
      if (stop_ || claimed_ >= end_) return;
      const std::size_t segment = claim(*slot);
      lock.unlock();
      try {
        produce(printer, segment, *slot);
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        stop_ = true;
        changed_.notify_all();
        return;
      }
      lock.lock();
    }
  }

  // The caller's share: writes each segment the moment it and all before it
  // are ready, and prints segments while it has a free slot. False when the
  // sink refused; the helper has then been told to stop.
  bool writeAll() {
    Printer printer(shape_, callerSlots_);
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stop_ || written_ == end_) return true;
      if (Slot* next = readySlot(written_)) {
        lock.unlock();
        const bool taken = sink_.write(next->text.data(), next->text.size());
        lock.lock();
        if (!taken) {
          stop_ = true;
          changed_.notify_all();
          return false;
        }
        next->state = SlotState::kFree;
        ++written_;
        changed_.notify_all();
      } else if (Slot* slot = claimed_ < end_ ? freeSlot(callerSlots_) : nullptr) {
        const std::size_t segment = claim(*slot);
        lock.unlock();
        produce(printer, segment, *slot);
        lock.lock();
      } else {
        changed_.wait(lock);
      }
    }
  }

  // Tells the helper to stop after the segment it is printing.
  void stop() noexcept {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

  std::exception_ptr helperFailure() const noexcept {
    const std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  enum class SlotState { kFree, kPrinting, kReady };
  struct Slot {
    SegmentText text;  // the thread's alone while kPrinting, the caller's while kReady
    SlotState state = SlotState::kFree;
    std::size_t segment = 0;
  };
  using Slots = std::array<Slot, kSlotsPerThread>;

  // A thread's cursor and the number of the segment it stands at the start of.
  struct Printer {
    Printer(const TZARK_Object* shape, Slots& own) noexcept : cursor(shape), slots(own) {}
    TextCursor cursor;
    std::size_t segment = 0;
    Slots& slots;
  };

  // Under mutex_:
  static Slot* freeSlot(Slots& slots) noexcept {
    for (Slot& slot : slots) {
      if (slot.state == SlotState::kFree) return &slot;
    }
    return nullptr;
  }
  Slot* readySlot(std::size_t segment) noexcept {
    for (Slots* slots : {&callerSlots_, &helperSlots_}) {
      for (Slot& slot : *slots) {
        if (slot.state == SlotState::kReady && slot.segment == segment) return &slot;
      }
    }
    return nullptr;
  }
  std::size_t claim(Slot& slot) noexcept {
    slot.state = SlotState::kPrinting;
    slot.segment = claimed_++;
    return slot.segment;
  }

  void produce(Printer& printer, std::size_t segment, Slot& slot) {
    while (printer.segment < segment && !printer.cursor.atEnd()) {
      printer.cursor.skip(segmentLines_);
      ++printer.segment;
    }
    if (printer.cursor.atEnd()) {
      // The text ended before this segment: there are printer.segment of them.
      const std::lock_guard lock(mutex_);
      slot.state = SlotState::kFree;
      end_ = std::min(end_, printer.segment);
      changed_.notify_all();
      return;
    }
    slot.text.clear();
    (void)printer.cursor.print(segmentLines_, slot.text);
    ++printer.segment;
    const std::lock_guard lock(mutex_);
    slot.state = SlotState::kReady;
    if (printer.cursor.atEnd()) end_ = std::min(end_, segment + 1);
    changed_.notify_all();
  }

  const TZARK_Object* shape_;
  TextSink& sink_;
  const std::size_t segmentLines_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_, as is each slot's state:
  std::size_t claimed_ = 0;     // segments handed to a thread so far
  std::size_t written_ = 0;     // segments the sink has taken so far
  std::size_t end_ = kUnknown;  // the number of segments, once a thread has reached the end
  bool stop_ = false;
  std::exception_ptr failure_;
  Slots callerSlots_;
  Slots helperSlots_;
};

// Stops and joins the helper on every way out of the call.
class HelperThread {
 public:
  explicit HelperThread(SegmentedText& text)
      : text_(text), thread_(startHelperThread([&text] { text.help(); })) {}
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  ~HelperThread() {
    text_.stop();
    thread_.join();
  }

 private:
  SegmentedText& text_;
  std::thread thread_;
};

}  // namespace

std::optional<bool> writeInParallel(const TZARK_Object* shape, TextSink& sink,
                                    unsigned coresShare) {
  if (coresWithin(coresShare) < 2) return std::nullopt;
  const std::size_t forcedMin = minLinesOverride.load(std::memory_order_relaxed);
  const std::size_t minLines = forcedMin != 0 ? forcedMin : kMinLines;
  // Walks at most minLines steps, so a small model costs its own size.
  TextCursor probe(shape);
  probe.skip(minLines - 1);
  if (probe.atEnd()) return std::nullopt;

  const std::size_t forcedSegment = segmentLinesOverride.load(std::memory_order_relaxed);
  SegmentedText text(shape, sink, forcedSegment != 0 ? forcedSegment : kSegmentLines);
  bool written = false;
  {
    std::optional<HelperThread> helper;
    try {
      helper.emplace(text);
    } catch (const std::system_error&) {
      return std::nullopt;
    }
    written = text.writeAll();
  }
  if (const std::exception_ptr failure = text.helperFailure()) std::rethrow_exception(failure);
  return written;
}

void setParallelTextForTesting(std::size_t minLines, std::size_t segmentLines) noexcept {
  minLinesOverride.store(minLines, std::memory_order_relaxed);
  segmentLinesOverride.store(segmentLines, std::memory_order_relaxed);
}

}  // namespace vemu::detail
