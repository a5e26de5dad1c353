// The text of a large model printed on two threads: the same bytes as on
// one, handed to the sink in order and from the calling thread only, and a
// sink that refuses stops both threads.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <csignal>
#include <cstddef>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "writer_test_support.h"
#include "zark/parallel.h"
#include "zark/shape_writer.h"

namespace vemu {
namespace {

using test_support::ModelBuilder;

// Keeps the text, how it came and which threads called; refuses the
// `failAt`-th chunk (from 1) when set.
struct RecordingSink final : TextSink {
  bool write(const char* data, std::size_t size) noexcept override {
    ++chunks;
    if (std::this_thread::get_id() != caller) otherThread = true;
    if (chunks == failAt) return false;
    text.append(data, size);
    return true;
  }
  std::string text;
  std::size_t chunks = 0;
  std::size_t failAt = 0;
  bool otherThread = false;
  std::thread::id caller = std::this_thread::get_id();
};

// Every shape of text the cuts can fall in: empty objects first, between
// and last, attributes changing within an object's primitives (a second
// record of the same name, a primitive without one), all four kinds, a
// primitive with no vertex, and primitives both shorter and far longer than
// a short segment.
void buildMixedModel(ModelBuilder& b) {
  double n = 0.0;
  const auto vertices = [&](int count) {
    for (int i = 0; i < count; ++i, n += 1.0) {
      b.vertex({n / 7, -n, n * 1e-6, 0.5, -0.25, 1, n / 3, 1 - n / 11});
    }
  };
  b.object("empty first");
  b.object("mixed");
  TZARK_Attribute* red = b.attribute("red");
  b.prim(pkPoly, red);
  vertices(3);
  b.prim(pkUVShade, red);
  vertices(1);
  TZARK_Attribute* blue = b.attribute("blue");
  b.prim(pkShade, blue);
  vertices(5);
  b.prim(pkUVPoly, nullptr);
  vertices(2);
  b.prim(pkUVPoly, red);
  b.prim(pkPoly, red);
  vertices(1);
  b.object("empty between");
  b.object("long");
  TZARK_Attribute* ocean = b.attribute("ocean");
  b.prim(pkUVShade, ocean);
  vertices(40);
  b.prim(pkUVShade, b.attribute("ocean"));
  vertices(9);
  b.object("empty last");
}

class ParallelTextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    detail::setUsableCoresForTesting(0);
    detail::setParallelTextForTesting(0, 0);
  }

  // The text one thread writes.
  static std::string singleThreaded(const TZARK_Object* shape) {
    detail::setUsableCoresForTesting(1);
    RecordingSink sink;
    EXPECT_TRUE(writeShapeText(shape, sink));
    detail::setUsableCoresForTesting(0);
    return sink.text;
  }

  // The text on two threads in segments of `lines` lines: the same bytes as
  // `expected`, handed to the sink on the calling thread only. Returns the
  // sink, to count its chunks.
  static RecordingSink expectThreaded(const TZARK_Object* shape, std::size_t lines,
                                      const std::string& expected) {
    SCOPED_TRACE(lines);
    detail::setUsableCoresForTesting(2);
    detail::setParallelTextForTesting(1, lines);
    RecordingSink sink;
    EXPECT_TRUE(writeShapeText(shape, sink));
    EXPECT_EQ(sink.text, expected);
    EXPECT_FALSE(sink.otherThread);
    return sink;
  }
};

// A segment of one line cuts the text at every place it has, among them
// right after each primitive's last vertex; longer segments cut it within
// long primitives, and one the size of the text leaves it whole.
TEST_F(ParallelTextTest, SameBytesWhereverTheSegmentsEnd) {
  ModelBuilder b;
  buildMixedModel(b);
  const std::string expected = singleThreaded(b.model());
  ASSERT_GT(expected.size(), 3000u);
  for (std::size_t lines = 1; lines <= 90; ++lines) {
    const RecordingSink sink = expectThreaded(b.model(), lines, expected);
    // One chunk a segment: the threaded path ran.
    if (lines < 5) {
      EXPECT_GT(sink.chunks, 10u);
    }
  }
}

// Many segments per slot, over a model drawn at random.
TEST_F(ParallelTextTest, SameBytesForARandomModel) {
  ModelBuilder b;
  std::mt19937 random(20240611);
  std::vector<TZARK_Attribute*> attributes = {nullptr};
  for (int o = 0; o < 30; ++o) {
    b.object("object" + std::to_string(o));
    if (o == 0) attributes.push_back(b.attribute("first"));
    const int prims = static_cast<int>(random() % 12);
    for (int p = 0; p < prims; ++p) {
      if (random() % 4 == 0) attributes.push_back(b.attribute("a" + std::to_string(p)));
      b.prim(static_cast<TZARK_PrimKind>(random() % 4), attributes[random() % attributes.size()]);
      const int count = static_cast<int>(random() % 200);
      for (int v = 0; v < count; ++v) {
        const double x =
            std::ldexp(static_cast<double>(random()), -static_cast<int>(random() % 60));
        b.vertex({x, -x, 1 / (x + 1), x * 3, 0.1, 0.2, x / 7, 0.7});
      }
    }
  }
  const std::string expected = singleThreaded(b.model());
  for (const std::size_t lines : {1U, 3U, 64U, 1000U}) expectThreaded(b.model(), lines, expected);
}

// The threaded path waits for both its conditions: two cores, and a model of
// at least the set number of lines; otherwise the text comes in one chunk.
TEST_F(ParallelTextTest, OneCoreOrASmallModelWritesOnOneThread) {
  ModelBuilder b;
  buildMixedModel(b);
  const std::string expected = singleThreaded(b.model());
  struct Case {
    const char* name;
    unsigned cores;
    std::size_t minLines;
    bool threaded;
  };
  const Case cases[] = {
      {"one core", 1, 1, false},
      {"too small", 2, 100'000, false},
      {"large enough", 2, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::setUsableCoresForTesting(c.cores);
    detail::setParallelTextForTesting(c.minLines, 1);
    RecordingSink sink;
    ASSERT_TRUE(writeShapeText(b.model(), sink));
    EXPECT_EQ(sink.text, expected);
    EXPECT_EQ(sink.chunks > 1, c.threaded);
  }
}

// The sink refuses its first, a middle or its last chunk: false at once, no
// chunk offered after it, what came before it in order, and the call
// returns with no thread left behind.
TEST_F(ParallelTextTest, RefusingSinkStopsBothThreads) {
  ModelBuilder b;
  buildMixedModel(b);
  const std::string expected = singleThreaded(b.model());
  detail::setUsableCoresForTesting(2);
  detail::setParallelTextForTesting(1, 2);
  RecordingSink whole;
  ASSERT_TRUE(writeShapeText(b.model(), whole));
  const std::size_t chunks = whole.chunks;
  ASSERT_GT(chunks, 20u);
  for (const std::size_t failAt : {std::size_t{1}, chunks / 2, chunks}) {
    SCOPED_TRACE(failAt);
    RecordingSink sink;
    sink.failAt = failAt;
    EXPECT_FALSE(writeShapeText(b.model(), sink));
    EXPECT_EQ(sink.chunks, failAt);
    EXPECT_EQ(sink.text, expected.substr(0, sink.text.size()));
  }
}

// A share (a batch's worker, sharing the cores) lowers the figure, never
// raises it, and 0 is no share; the tests' override stands beneath both.
TEST(UsableCores, ShareAndOverride) {
  const unsigned machine = usableCores();
  EXPECT_EQ(coresWithin(1), 1U);
  EXPECT_EQ(coresWithin(machine + 5), machine);
  EXPECT_EQ(coresWithin(0), machine);
  detail::setUsableCoresForTesting(2);
  EXPECT_EQ(usableCores(), 2U);
  EXPECT_EQ(coresWithin(0), 2U);
  EXPECT_EQ(coresWithin(1), 1U);
  detail::setUsableCoresForTesting(0);
  EXPECT_EQ(usableCores(), machine);
}

// A share of one core keeps the text on the single-threaded path even where
// two cores are there: the same bytes, in the chunks of one buffer rather
// than one a segment.
TEST_F(ParallelTextTest, AShareOfOneCoreWritesOnOneThread) {
  ModelBuilder b;
  buildMixedModel(b);
  const std::string expected = singleThreaded(b.model());
  detail::setUsableCoresForTesting(2);
  detail::setParallelTextForTesting(1, 1);
  RecordingSink sink;
  EXPECT_TRUE(writeShapeText(b.model(), sink, 1));
  EXPECT_EQ(sink.text, expected);
  EXPECT_LE(sink.chunks, 2u);
  RecordingSink shared;
  EXPECT_TRUE(writeShapeText(b.model(), shared, 2));
  EXPECT_EQ(shared.text, expected);
  EXPECT_GT(shared.chunks, 10u);  // a share of two lets the threaded path run
}

// A helper thread takes no stop signal, so a handler always runs on a
// thread of the program's own; the caller's mask stays as it was.
TEST(HelperThread, TakesNoAsynchronousSignal) {
  auto blocked = [](int signal) {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
  };
  bool helperBlocksInt = false;
  bool helperBlocksTerm = false;
  std::thread helper = startHelperThread([&] {
    helperBlocksInt = blocked(SIGINT);
    helperBlocksTerm = blocked(SIGTERM);
  });
  helper.join();
  EXPECT_TRUE(helperBlocksInt);
  EXPECT_TRUE(helperBlocksTerm);
  EXPECT_FALSE(blocked(SIGINT));
}

}  // namespace
}  // namespace vemu
