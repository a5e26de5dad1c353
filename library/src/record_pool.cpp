#include "record_pool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include "zark/alloc_hooks.h"

namespace vemu::detail {
namespace {

constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;

// Atomic, as a load builds records on two threads at once; the common case
// (no failure asked for) only reads them.
std::atomic<std::size_t> failAt{0};  // 0: never fail
std::atomic<bool> failing{false};

void checkInjectedFailure() {
  if (failing.load(std::memory_order_relaxed)) throw std::bad_alloc();
  std::size_t left = failAt.load(std::memory_order_relaxed);
  while (left != 0) {
    if (failAt.compare_exchange_weak(left, left - 1)) {
      if (left != 1) return;
      failing.store(true);
      throw std::bad_alloc();
    }
  }
}

#ifndef VEMU_POOL_PASSTHROUGH
constexpr std::size_t kMaxBlockBytes = std::size_t{4} << 20;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Records a borrowing pool takes at a time: the lender's lock is held for a
// walk of this many, a few microseconds.
constexpr std::size_t kLoanRecords = 4096;

// Anonymous memory aligned to its own size (up to the huge-page size), so
// that the kernel can back a whole block with huge pages.
void* mapBlock(std::size_t bytes) {
  if (bytes < kHugePageBytes) {
    // Pages are aligned enough: nothing to trim.
    void* raw = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    return raw;
  }
  const std::size_t align = kHugePageBytes;
  const std::size_t span = bytes + align;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* const base = static_cast<char*>(raw);
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(raw) % align;
  const std::size_t head = misalignment == 0 ? 0 : align - misalignment;
  char* const aligned = base + head;
  if (head != 0) ::munmap(raw, head);
  const std::size_t tail = span - head - bytes;
  if (tail != 0) ::munmap(aligned + bytes, tail);
  if (bytes >= kHugePageBytes) ::madvise(aligned, bytes, MADV_HUGEPAGE);
  return aligned;
}
#endif

}  // namespace

void failRecordAllocationAt(std::size_t n) noexcept {
  failing.store(false);
  failAt.store(n);
}

struct RecordPool::Block {
  Block* next;
  std::size_t bytes;
};

std::size_t RecordPool::blockHeaderBytes() noexcept {
  return (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

// Records hold pointers, doubles and strings, none aligned beyond 8 bytes;
// rounding a 40-byte primitive up to 16 would cost a fifth of its size.
constexpr std::size_t kRecordAlign = alignof(void*);
static_assert(kRecordAlign >= alignof(double));

RecordPool::RecordPool(std::size_t recordSize) noexcept
    : recordSize_((recordSize + kRecordAlign - 1) & ~(kRecordAlign - 1)),
      nextBlockBytes_(kFirstBlockBytes) {
  if (recordSize_ < sizeof(void*)) recordSize_ = sizeof(void*);
}

RecordPool::~RecordPool() { releaseAll(); }

// Held for a few instructions at a time, so waiting spins; it is taken once
// per record, where an uncontended exchange costs far less than a mutex.
class RecordPool::Lock {
 public:
  explicit Lock(std::atomic_flag& flag) noexcept : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~Lock() { flag_.clear(std::memory_order_release); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  std::atomic_flag& flag_;
};

std::size_t RecordPool::allocatedCount() noexcept {
  const Lock lock(busy_);
  return allocated_;
}

#ifdef VEMU_POOL_PASSTHROUGH
// Sanitizer builds: every record is its own heap allocation, so that the
// address sanitizer sees each use after release and each leak.
void* RecordPool::allocate() {
  const Lock lock(busy_);
  checkInjectedFailure();
  ++allocated_;
  void* p = ::operator new(recordSize_);
  ++live_;
  return p;
}

void RecordPool::deallocate(void* p) noexcept {
  if (p == nullptr) return;
  const Lock lock(busy_);
  ::operator delete(p);
  --live_;
}

void RecordPool::deallocateChain(void* first, void*, std::size_t count) noexcept {
  const Lock lock(busy_);
  for (std::size_t i = 0; i < count; ++i) {
    void* next = *static_cast<void**>(first);
    ::operator delete(first);
    first = next;
  }
  live_ -= count;
}

bool RecordPool::releaseAllIfLive(std::size_t) noexcept { return false; }

void RecordPool::adopt(RecordPool& other) noexcept {
  const Lock lock(busy_);
  const Lock otherLock(other.busy_);
  live_ += other.live_;
  allocated_ += other.allocated_;
  other.live_ = 0;
  other.allocated_ = 0;
}

void RecordPool::addBlock() {}
void RecordPool::releaseAll() noexcept {}
void RecordPool::releaseAllButFirst() noexcept {}
std::size_t RecordPool::mappedBytes() noexcept { return 0; }
void RecordPool::discardUnusedPages() noexcept {}
#else
void* RecordPool::allocate() {
  const Lock lock(busy_);
  checkInjectedFailure();
  ++allocated_;
  // Free records first, then the block under way, then a loan, and only
  // then a new block.
  if (freeList_ == nullptr && static_cast<std::size_t>(bumpEnd_ - bump_) < recordSize_ &&
      (lender_ == nullptr || lender_->lend(*this, kLoanRecords) == 0)) {
    addBlock();
  }
  void* p;
  if (freeList_ != nullptr) {
    p = freeList_;
    freeList_ = *static_cast<void**>(freeList_);
  } else {
    p = bump_;
    bump_ += recordSize_;
  }
  ++live_;
  return p;
}

std::size_t RecordPool::lend(RecordPool& to, std::size_t most) noexcept {
  const Lock lock(busy_);
  if (freeList_ == nullptr) return 0;
  void* last = freeList_;
  std::size_t count = 1;
  while (count < most && *static_cast<void**>(last) != nullptr) {
    last = *static_cast<void**>(last);
    ++count;
  }
  void* const first = freeList_;
  freeList_ = *static_cast<void**>(last);
  *static_cast<void**>(last) = to.freeList_;
  to.freeList_ = first;
  to.borrowed_ += count;
  lent_ += count;
  return count;
}

void RecordPool::deallocate(void* p) noexcept {
  if (p == nullptr) return;
  const Lock lock(busy_);
  *static_cast<void**>(p) = freeList_;
  freeList_ = p;
  // When the last record goes, so do the blocks: a released model gives its
  // memory back to the system instead of keeping the peak for the next one.
  // The first, small block stays for the next model, so that a batch of
  // small files does not map and fault in fresh pages for every file.
  if (--live_ == 0 && lent_ == 0) releaseAllButFirst();
}

void RecordPool::deallocateChain(void* first, void* last, std::size_t count) noexcept {
  if (count == 0) return;
  const Lock lock(busy_);
  *static_cast<void**>(last) = freeList_;
  freeList_ = first;
  live_ -= count;
  if (live_ == 0 && lent_ == 0) releaseAllButFirst();
}

bool RecordPool::releaseAllIfLive(std::size_t count) noexcept {
  const Lock lock(busy_);
  if (count == 0 || live_ != count || lent_ != 0) return false;
  live_ = 0;
  releaseAllButFirst();
  return true;
}

std::size_t RecordPool::mappedBytes() noexcept {
  const Lock lock(busy_);
  std::size_t bytes = 0;
  for (const Block* block = blocks_; block != nullptr; block = block->next) bytes += block->bytes;
  return bytes;
}

void RecordPool::releaseAllButFirst() noexcept {
  Block* first = blocks_;
  while (first != nullptr && first->next != nullptr) first = first->next;
  if (first == nullptr || first->bytes != kFirstBlockBytes) {
    releaseAll();
    return;
  }
  while (blocks_ != first) {
    Block* next = blocks_->next;
    ::munmap(blocks_, blocks_->bytes);
    blocks_ = next;
  }
  bump_ = reinterpret_cast<char*>(first) + blockHeaderBytes();
  bumpEnd_ = reinterpret_cast<char*>(first) + first->bytes;
  bumpBlockBytes_ = first->bytes;
  freeList_ = nullptr;
  nextBlockBytes_ = kFirstBlockBytes * 2;
}

void RecordPool::discardUnusedPages() noexcept {
  const Lock lock(busy_);
  // Small blocks are not backed by huge pages, and their rest is small.
  if (bumpBlockBytes_ >= kHugePageBytes) discardUnused();
}

void RecordPool::discardUnused() noexcept {
  if (bump_ == nullptr) return;
  constexpr std::size_t kPage = 4096;
  const std::size_t intoPage = reinterpret_cast<std::uintptr_t>(bump_) % kPage;
  char* const from = intoPage == 0 ? bump_ : bump_ + (kPage - intoPage);
  if (from < bumpEnd_) ::madvise(from, static_cast<std::size_t>(bumpEnd_ - from), MADV_DONTNEED);
}

void RecordPool::adopt(RecordPool& other) noexcept {
  const Lock lock(busy_);
  const Lock otherLock(other.busy_);
  // The rest of `other`'s block under way is never handed out: its pages
  // go back now (a huge page's worth of memory, as a rule).
  other.discardUnused();
  if (other.blocks_ != nullptr) {
    // In front of this pool's blocks: the last block stays the small first
    // one that releaseAllButFirst keeps.
    Block* last = other.blocks_;
    while (last->next != nullptr) last = last->next;
    last->next = blocks_;
    blocks_ = other.blocks_;
  }
  if (other.freeList_ != nullptr) {
    void* tail = other.freeList_;
    while (*static_cast<void**>(tail) != nullptr) tail = *static_cast<void**>(tail);
    *static_cast<void**>(tail) = freeList_;
    freeList_ = other.freeList_;
  }
  live_ += other.live_;
  allocated_ += other.allocated_;
  if (other.lender_ == this) {
    lent_ -= other.borrowed_;
    other.borrowed_ = 0;
  }
  if (live_ == 0 && lent_ == 0) releaseAllButFirst();
  other.blocks_ = nullptr;
  other.bump_ = other.bumpEnd_ = nullptr;
  other.bumpBlockBytes_ = 0;
  other.freeList_ = nullptr;
  other.live_ = 0;
  other.allocated_ = 0;
  other.nextBlockBytes_ = kFirstBlockBytes;
}

void RecordPool::addBlock() {
  const std::size_t bytes = nextBlockBytes_;
  void* mem = mapBlock(bytes);
  auto* block = static_cast<Block*>(mem);
  block->next = blocks_;
  block->bytes = bytes;
  blocks_ = block;
  bump_ = static_cast<char*>(mem) + blockHeaderBytes();
  bumpEnd_ = static_cast<char*>(mem) + bytes;
  bumpBlockBytes_ = bytes;
  if (nextBlockBytes_ < kMaxBlockBytes) nextBlockBytes_ *= 2;
}

void RecordPool::releaseAll() noexcept {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    ::munmap(blocks_, blocks_->bytes);
    blocks_ = next;
  }
  bump_ = bumpEnd_ = nullptr;
  bumpBlockBytes_ = 0;
  freeList_ = nullptr;
  nextBlockBytes_ = kFirstBlockBytes;
}
#endif

}  // namespace vemu::detail
