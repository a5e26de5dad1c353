// Big and deep inputs: a single line of 100 MB, a name of 10 MB, 100,000
// attributes, 100,000 comment openers, a million vertices. Nothing here is
// timed; each load runs on a thread with a small stack, so any recursion
// that grows with the input overflows it, and the peak memory of the load is
// held to a bound (the memory the model needs, and a little more).

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "zark/shape_reader.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEMU_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMU_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VEMU_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEMU_TEST_TSAN 1
#endif
#endif

namespace vemu {
namespace {

namespace fs = std::filesystem;

#ifdef VEMU_TEST_ASAN
// Every record is its own heap block with guard zones, and shadow memory.
constexpr long kBytesPerRecord = 250;
constexpr std::size_t kStackBytes = std::size_t{4} << 20;
#else
constexpr long kBytesPerRecord = 120;
constexpr std::size_t kStackBytes = std::size_t{256} << 10;
#endif

// The most memory the process has held so far, in bytes.
long peakBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// Runs `f` on a thread whose stack is small: deep recursion overflows it.
void onSmallStack(const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, kStackBytes), 0);
  pthread_t thread;
  auto* task = new std::function<void()>(f);
  ASSERT_EQ(::pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* fn = static_cast<std::function<void()>*>(arg);
                  (*fn)();
                  delete fn;
                  return nullptr;
                },
                task),
            0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);
}

class BigInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initializeZarkSource();
    path_ = fs::temp_directory_path() / ("vemu-big-" + std::to_string(::getpid()) + ".suf");
  }
  void TearDown() override { fs::remove(path_); }

  // Writes the file piece by piece, so that the test itself never holds it.
  template <typename F>
  void writeFile(F&& writePieces) {
    std::ofstream out(path_, std::ios::binary);
    writePieces(out);
    ASSERT_TRUE(out.good());
  }

  // Loads the file on a small stack; returns the model and the growth of
  // the peak memory during the load.
  ShapePtr load(long& growth) {
    ShapePtr shape;
    const long before = peakBytes();
    onSmallStack([&] { shape.reset(LoadShape(path_.string())); });
    growth = peakBytes() - before;
#ifdef VEMU_TEST_TSAN
    // The thread sanitizer keeps several bytes of shadow for every byte
    // touched: its peaks say nothing of the program's (the other builds
    // check them).
    growth = 0;
#endif
    EXPECT_FALSE(zarkSource().ShapeFileOpen);
    return shape;
  }

  fs::path path_;
};

TEST_F(BigInputTest, LineOf100MegabytesIsReadThroughAWindow) {
  constexpr std::size_t kLineBytes = std::size_t{100} << 20;
  writeFile([&](std::ofstream& out) {
    out << "obj suf wide { atr a prim poly ( 1 2 3 ) ";
    // Stray words of every length up to 60 bytes, all on the one line.
    std::string piece;
    for (int i = 1; piece.size() < (std::size_t{1} << 20); ++i) {
      piece += std::string(static_cast<std::size_t>(i % 60 + 1), 'w');
      piece += i % 7 == 0 ? "\t" : " ";
    }
    for (std::size_t written = 0; written < kLineBytes; written += piece.size()) out << piece;
    out << "}\r\nobj suf after {\r\n}\r\n";
  });
  long growth = 0;
  ShapePtr shape = load(growth);
  ASSERT_NE(shape, nullptr) << zarkSource().ZarkMessage;
  EXPECT_EQ(shape->Name, "wide");
  ASSERT_NE(shape->Next, nullptr);
  EXPECT_EQ(shape->Next->Name, "after");
  EXPECT_EQ(zarkSource().LineCount, 3);
  EXPECT_LT(growth, 32L << 20);
}

TEST_F(BigInputTest, NameOf10Megabytes) {
  constexpr std::size_t kNameBytes = std::size_t{10} << 20;
  writeFile([&](std::ofstream& out) {
    out << "obj suf ";
    const std::string chunk(1 << 16, 'n');
    for (std::size_t written = 0; written < kNameBytes; written += chunk.size()) out << chunk;
    out << " {\r\n}\r\n";
  });
  long growth = 0;
  ShapePtr shape = load(growth);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Name.size(), kNameBytes);
  EXPECT_EQ(shape->Name.find_first_not_of('n'), std::string::npos);
  // The window grows to hold the one word, and the name is a copy of it.
  EXPECT_LT(growth, 64L << 20);
}

TEST_F(BigInputTest, HundredThousandAttributes) {
  constexpr int kAttributes = 100000;
  writeFile([&](std::ofstream& out) {
    out << "obj suf many {\r\n";
    for (int i = 0; i < kAttributes; ++i) {
      out << "atr attribute" << i << "\r\nprim uvpoly (\r\n 0 0 0 0 " << i << "\r\n)\r\n";
    }
    // Named again: the same records.
    out << "}\r\nobj suf again {\r\natr attribute0\r\nprim poly (\r\n)\r\natr "
           "attribute99999\r\n}\r\n";
  });
  long growth = 0;
  ShapePtr shape = load(growth);
  ASSERT_NE(shape, nullptr);
  int attributes = 0;
  for (const TZARK_Attribute* a = shape->Attrs; a != nullptr; a = a->Next) ++attributes;
  EXPECT_EQ(attributes, kAttributes);
  EXPECT_EQ(shape->Attrs->Name, "attribute99999");
  ASSERT_NE(shape->Next, nullptr);
  EXPECT_EQ(shape->Next->Prims->Attribute, shape->Prims->Attribute);
  // An attribute, a primitive and a vertex each, and the name table.
  EXPECT_LT(growth, 4L * kBytesPerRecord * kAttributes + (16L << 20));
}

TEST_F(BigInputTest, HundredThousandCommentOpeners) {
  constexpr int kOpeners = 100000;
  struct Case {
    const char* name;
    std::string opener;  // repeated kOpeners times
    const char* after;   // then this, then an object
  };
  const Case cases[] = {
      // One word: its first comment is "/*/", the rest stays as a stray word.
      {"one word", "/*", " "},
      // Each a whole comment of its own, skipped one after the other.
      {"whole comments", "/*/ ", ""},
      // The first opens a comment, which all the others are inside of.
      {"inside one comment", "/* ", "*/ "},
      // Over many lines, each opener on a line of its own.
      {"one per line", "/*\r\n", "*/\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile([&](std::ofstream& out) {
      for (int i = 0; i < kOpeners; ++i) out << c.opener;
      out << c.after << "obj suf after {\r\n}\r\n";
    });
    long growth = 0;
    ShapePtr shape = load(growth);
    ASSERT_NE(shape, nullptr) << zarkSource().ZarkMessage;
    EXPECT_EQ(shape->Name, "after");
    EXPECT_LT(growth, 16L << 20);
  }
}

TEST_F(BigInputTest, MillionVertices) {
  constexpr int kVertices = 1000000;
  writeFile([&](std::ofstream& out) {
    out << "obj suf globe {\r\natr skin\r\n";
    for (int p = 0; p < kVertices / 4; ++p) {
      out << "prim uvpoly (\r\n";
      for (int k = 0; k < 4; ++k) out << "    " << p << ' ' << k << " 0.5  0.25 " << k << "\r\n";
      out << ")\r\n";
    }
    out << "}\r\n";
  });
  long growth = 0;
  ShapePtr shape = load(growth);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(countShape(shape.get()).vertices, std::size_t{kVertices});
  EXPECT_EQ(shape->MaxX, kVertices / 4 - 1);
  // A vertex record each, a primitive for every four, and the reader's
  // fixed buffers.
  EXPECT_LT(growth, kBytesPerRecord * (kVertices + kVertices / 4) + (16L << 20));
  std::printf("million vertices: peak grew by %ld MiB\n", growth >> 20);
}

}  // namespace
}  // namespace vemu
