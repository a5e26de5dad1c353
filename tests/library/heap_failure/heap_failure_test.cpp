// Memory that runs out at any ordinary heap allocation, not only at the
// model's records (shape_reader_test covers those): strings, the reader's
// name table, the file buffer, the writer's buffer and paths. The global
// operator new is replaced here, which is why these tests are an executable
// of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "../shape_text.h"
#include "zark/parallel.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace {

// The countdown: when armed, the n-th allocation from now throws
// std::bad_alloc, once, and records the reader's line at that moment.
// Atomic, as the writer allocates on a second thread too.
std::atomic<bool> counting = false;
std::atomic<std::size_t> allocations = 0;
std::atomic<std::size_t> failIn = 0;  // 0: off
std::atomic<std::int32_t> lineAtFailure = -1;
// Whether the allocation that failed was the test's own thread's (a load's
// second thread has a reader of its own: the shared line is not its).
std::atomic<bool> failedOnMainThread = false;
const std::thread::id mainThread = std::this_thread::get_id();

// Counts the countdown down by one; true for the allocation that must fail.
bool failsNow() {
  std::size_t left = failIn.load();
  while (left != 0) {
    if (failIn.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

void* allocate(std::size_t size) {
  if (failsNow()) {
    failedOnMainThread = std::this_thread::get_id() == mainThread;
    if (failedOnMainThread) lineAtFailure = vemu::zarkSource().LineCount;
    throw std::bad_alloc();
  }
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vemu {
namespace {

namespace fs = std::filesystem;

// Names longer than a string keeps inside itself, so that they allocate.
constexpr std::string_view kShape =
    "obj suf an_object_with_a_long_name {\r\n"
    "atr an_attribute_with_a_long_name\r\n"
    "prim uvshade (\r\n"
    "    0 0 1  0 0 1  0 0.5\r\n"
    "    1 0 1  0 0 1  1 0.5\r\n"
    ")\r\n"
    "atr another_attribute_with_a_long_name\r\n"
    "prim poly (\r\n"
    "    7 8 9\r\n"
    ")\r\n"
    "}\r\n"
    "obj suf second_object_with_a_long_name {\r\n"
    "atr an_attribute_with_a_long_name\r\n"
    "prim uvpoly (\r\n"
    "    1 2 3  0.25 0.75\r\n"
    ")\r\n"
    "}\r\n";

std::string textOf(const TZARK_Object* shape) { return test_support::shapeText(shape); }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> entriesOf(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class HeapFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initializeZarkSource();
    char pattern[] = "/tmp/vemu-heap-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "shape.suf", std::ios::binary) << kShape;
  }
  void TearDown() override {
    detail::setUsableCoresForTesting(0);
    detail::setParallelTextForTesting(0, 0);
    detail::setSplitLoadForTesting(0);
    failIn = 0;
    counting = false;
    fs::remove_all(dir_);
  }

  // Allocations that `f` makes when nothing fails.
  template <typename F>
  static std::size_t countAllocations(F&& f) {
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations;
  }

  fs::path dir_;
};

// Every allocation of a load, from the first to the last, fails in turn:
// the load gives no model and the memory message with the line it was
// reading, closes the file, leaks nothing, and the next load is whole.
TEST_F(HeapFailureTest, LoadFailsCleanlyAtEveryAllocation) {
  const std::string path = (dir_ / "shape.suf").string();
  const std::string expected = [&] {
    ShapePtr shape(loadShapeFromBytes(kShape));
    return textOf(shape.get());
  }();
  struct Source {
    const char* name;
    TZARK_Object* (*load)(const std::string& path);
  };
  const Source sources[] = {
      {"memory", [](const std::string&) { return loadShapeFromBytes(kShape); }},
      {"file", [](const std::string& p) { return LoadShape(p); }},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    // The first load of a file allocates the reader's buffer, which is kept
    // for the next files; count once it is there.
    ShapePtr(source.load(path));
    const std::size_t total = countAllocations([&] { ShapePtr(source.load(path)); });
    ASSERT_GT(total, 5u);
    for (std::size_t n = 1; n <= total; ++n) {
      SCOPED_TRACE(n);
      lineAtFailure = -1;
      ShapePtr shape;
      bool escaped = false;
      failIn = n;
      try {
        shape.reset(source.load(path));
      } catch (...) {
        escaped = true;
      }
      const bool failed = failIn == 0;
      failIn = 0;
      ASSERT_TRUE(failed) << "allocation " << n << " was not made";
      EXPECT_FALSE(escaped);
      EXPECT_EQ(shape, nullptr);
      EXPECT_EQ(zarkSource().ZarkMessage, outOfMemoryMessage(lineAtFailure));
      EXPECT_FALSE(zarkSource().ShapeFileOpen);
      EXPECT_FALSE(isLoadInProgress());

      ShapePtr next(source.load(path));
      ASSERT_NE(next, nullptr) << zarkSource().ZarkMessage;
      EXPECT_EQ(textOf(next.get()), expected);
    }
  }
}

// Every allocation of a load on two threads fails in turn, on whichever
// thread makes it. On the loading thread, the load fails as above or, where
// the second thread was being set up, reads on one thread; on the second
// thread, that thread's part is dropped and the loading thread reads the
// rest itself: the whole model. Which allocation is the n-th is up to the
// scheduler, so n runs until a load makes fewer than n.
TEST_F(HeapFailureTest, TwoThreadLoadFailsCleanlyAtEveryAllocation) {
  const std::string path = (dir_ / "shape.suf").string();
  const std::string expected = [&] {
    ShapePtr shape(loadShapeFromBytes(kShape));
    return textOf(shape.get());
  }();
  // The second primitive of the first object: the second thread meets both
  // attributes again and a new object.
  const std::uint64_t at = kShape.find("prim poly");
  ASSERT_NE(at, std::string_view::npos);
  const std::size_t joinedBefore = detail::joinedSplitLoads();
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "file" : "memory");
    const auto loadShape = [&] { return fromFile ? LoadShape(path) : loadShapeFromBytes(kShape); };
    detail::setSplitLoadForTesting(at, true);
    ShapePtr(loadShape()).reset();
    const std::size_t total = countAllocations([&] { ShapePtr counted(loadShape()); });
    ASSERT_GT(total, 5u);
    std::size_t secondThreadFailures = 0;
    for (std::size_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      ASSERT_LE(n, 2 * total + 16) << "the load never ran out of allocations";
      lineAtFailure = -1;
      ShapePtr shape;
      bool escaped = false;
      failIn = n;
      try {
        shape.reset(loadShape());
      } catch (...) {
        escaped = true;
      }
      const bool failed = failIn == 0;
      failIn = 0;
      EXPECT_FALSE(escaped);
      EXPECT_FALSE(zarkSource().ShapeFileOpen);
      EXPECT_FALSE(isLoadInProgress());
      if (!failed) {
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(textOf(shape.get()), expected);
        break;
      }
      if (!failedOnMainThread) ++secondThreadFailures;
      if (shape != nullptr) {
        EXPECT_EQ(textOf(shape.get()), expected);
        EXPECT_EQ(zarkSource().ZarkMessage, "");
      } else {
        EXPECT_TRUE(failedOnMainThread);
        EXPECT_EQ(zarkSource().ZarkMessage, outOfMemoryMessage(lineAtFailure));
      }
      ShapePtr next(loadShape());
      ASSERT_NE(next, nullptr) << zarkSource().ZarkMessage;
      EXPECT_EQ(textOf(next.get()), expected);
    }
    EXPECT_GT(secondThreadFailures, 0u);
  }
  EXPECT_GT(detail::joinedSplitLoads(), joinedBefore);
}

// Every allocation of a save fails in turn: false, the old file as it was,
// no temporary file left. Printed on two threads, the allocation may be the
// second thread's, whose exception must reach the save all the same.
TEST_F(HeapFailureTest, SaveFailsCleanlyAtEveryAllocation) {
  ShapePtr shape(loadShapeFromBytes(kShape));
  ASSERT_NE(shape, nullptr);
  const fs::path target = dir_ / "out.suf";
  const std::string old = "obj suf old {\r\n}\r\n";
  std::ofstream(target, std::ios::binary) << old;
  const std::set<std::string> entries = entriesOf(dir_);

  const std::string probe = (dir_ / "probe.suf").string();
  const std::string path = target.string();
  // Each save runs on a thread of its own: the writer keeps its buffer per
  // thread, so only a thread's first save allocates it, and that allocation
  // must fail cleanly too.
  const auto onNewThread = [](const auto& f) { std::thread(f).join(); };
  for (const unsigned cores : {1U, 2U}) {
    SCOPED_TRACE(cores);
    detail::setUsableCoresForTesting(cores);
    // One line a segment: every slot of the threaded writer is used.
    detail::setParallelTextForTesting(1, 1);
    bool saved = false;
    std::size_t total = 0;
    onNewThread([&] { total = countAllocations([&] { saved = SaveShape(probe, shape.get()); }); });
    ASSERT_TRUE(saved);
    fs::remove(probe);
    ASSERT_GT(total, 0u);
    // On two threads the count varies from save to save: which thread prints
    // a segment, and so which slot's buffer is first used, is up to the
    // scheduler. So fail the n-th allocation for n = 1, 2, … until a save
    // makes fewer than n; that save must have succeeded.
    for (std::size_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      ASSERT_LE(n, 2 * total + 16) << "the save never ran out of allocations";
      bool failed = false;
      onNewThread([&] {
        failIn = n;
        saved = SaveShape(path, shape.get());
        failed = failIn == 0;
        failIn = 0;
      });
      if (!failed) {
        EXPECT_TRUE(saved);
        if (cores == 1) {
          EXPECT_EQ(n, total + 1) << "one thread allocates the same every time";
        }
        break;
      }
      EXPECT_FALSE(saved);
      EXPECT_EQ(readFile(target), old);
      EXPECT_EQ(entriesOf(dir_), entries);
    }
    std::ofstream(target, std::ios::binary) << old;
    EXPECT_TRUE(SaveShape(target.string(), shape.get()));
    EXPECT_EQ(readFile(target), textOf(shape.get()));
    std::ofstream(target, std::ios::binary) << old;
  }
}

}  // namespace
}  // namespace vemu
