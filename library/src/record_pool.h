#pragma once

// Block pools behind the model's records. A record is still created and
// released one at a time (operator new/delete of its type), but its storage
// comes from large blocks: touching fresh pages is the main cost of building
// a big model, and large blocks can be backed by huge pages.

#include <atomic>
#include <cstddef>
#include <memory>

namespace vemu::detail {

class RecordPool {
 public:
  explicit RecordPool(std::size_t recordSize) noexcept;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool();

  // Storage for one record; throws std::bad_alloc when memory is exhausted.
  void* allocate();
  void deallocate(void* p) noexcept;
  // Releases the `count` records linked through their first word from
  // `first` to `last` (whose own link is not read), as deallocating each
  // would, under one lock and without writing to any record but `last`.
  void deallocateChain(void* first, void* last, std::size_t count) noexcept;
  // Releases every record at once when exactly `count` are live, as
  // deallocating each would (only for records that need no destructor);
  // false, having released nothing, when more are, or when records are
  // heap allocations of their own (sanitizer and fuzzing builds).
  bool releaseAllIfLive(std::size_t count) noexcept;

  std::size_t liveCount() const noexcept { return live_; }
  // The bytes of the blocks the pool holds.
  std::size_t mappedBytes() noexcept;
  // Gives back the pages of a large block under way that no record has
  // reached yet (at the end of a load: a model that grows no more should
  // not keep the rest of a huge page). They come back as records need them.
  void discardUnusedPages() noexcept;
  // Records handed out since the pool was made, adopted ones included.
  std::size_t allocatedCount() noexcept;

  // Takes over every block and record of `other`, which is left empty: the
  // records it handed out are this pool's from now on, to be released here.
  // Settles the loans `other` took from this pool.
  void adopt(RecordPool& other) noexcept;

  // Makes this pool take free records from `lender` in loans of a few
  // thousand when its own run out, before it maps a block of its own: a
  // thread building part of a model beside the loading thread then reuses
  // what an earlier model left free, as the loading thread does, instead
  // of leaving it idle while new memory is mapped (the process would grow
  // by half a model with each large file opened while another is held).
  // The loans are settled when `lender` adopts this pool.
  void borrowFrom(RecordPool& lender) noexcept { lender_ = &lender; }

 private:
  struct Block;
  class Lock;
  void addBlock();
  // Gives the pages of the block under way that no record has reached back
  // to the system.
  void discardUnused() noexcept;
  // Moves up to `most` records of the free list to `to`'s; the number moved.
  std::size_t lend(RecordPool& to, std::size_t most) noexcept;
  void releaseAll() noexcept;
  void releaseAllButFirst() noexcept;
  static std::size_t blockHeaderBytes() noexcept;

  // The block fields are unused when records pass through to the heap
  // (sanitizer and fuzzing builds).
  std::size_t recordSize_;
  [[maybe_unused]] Block* blocks_ = nullptr;
  [[maybe_unused]] char* bump_ = nullptr;
  [[maybe_unused]] char* bumpEnd_ = nullptr;
  [[maybe_unused]] void* freeList_ = nullptr;
  std::size_t live_ = 0;
  std::size_t allocated_ = 0;
  [[maybe_unused]] std::size_t nextBlockBytes_;
  [[maybe_unused]] std::size_t bumpBlockBytes_ = 0;  // the block under way's size
  // Records lent to other pools and not yet settled: while any are out, no
  // block is released, as they lie in this pool's blocks.
  [[maybe_unused]] RecordPool* lender_ = nullptr;
  [[maybe_unused]] std::size_t lent_ = 0;
  [[maybe_unused]] std::size_t borrowed_ = 0;
  // Loads run one at a time, but a model may be released on one thread
  // while another thread loads, so every pool operation takes this lock.
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

// A set of pools of its own for each record type: a thread that builds part
// of a model beside the loading thread draws its records from these, so that
// neither waits for the other, and the loading thread adopts them whole.
struct RecordPools;
struct RecordPoolsDeleter {
  void operator()(RecordPools* pools) const noexcept;
};
using RecordPoolsPtr = std::unique_ptr<RecordPools, RecordPoolsDeleter>;
// May throw std::bad_alloc.
RecordPoolsPtr makeRecordPools();

// Makes the records that this thread creates come from `pools` (null: the
// shared pools again). Records are released to the shared pools only, so
// none of `pools` may be released before adoptRecordPools.
void useRecordPools(RecordPools* pools) noexcept;

// Gives back the pages of the shared pools' large blocks that no record has
// reached (see RecordPool::discardUnusedPages).
void discardUnusedRecordPages() noexcept;

// Moves every record of `pools` into the shared pools.
void adoptRecordPools(RecordPools& pools) noexcept;

}  // namespace vemu::detail
