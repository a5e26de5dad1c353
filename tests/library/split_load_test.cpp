// The load on two threads against the load on one: for every input and
// every split point, the same model, message, line numbers and errors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "shape_text.h"
#include "zark/alloc_hooks.h"
#include "zark/errors.h"
#include "zark/parallel.h"
#include "zark/shape_reader.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;

// Everything a load leaves behind that a caller can see.
struct Outcome {
  std::string model;  // text, attribute chain, boxes, links
  std::string message;
  ZarkMessageCode code = ZarkMessageCode::kNone;
  std::int32_t messageLine = 0;
  std::int32_t lineCount = 0;
  bool fileOpen = false;
  std::string error;  // type, text and line of an exception

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "message '" << o.message << "' line " << o.messageLine << " lines " << o.lineCount
             << " open " << o.fileOpen << " error '" << o.error << "'\n"
             << o.model;
}

void appendBits(std::ostringstream& out, double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  out << std::hex << bits << std::dec << ' ';
}

// The model as the writer prints it, and what the text leaves out: the
// attribute chain in order, each primitive's record being one of the chain,
// every object leading to the chain, the back links and the boxes, bit for bit.
std::string describe(const TZARK_Object* shape) {
  if (shape == nullptr) return "(none)";
  std::ostringstream out;
  out << test_support::shapeText(shape) << "\nattributes:";
  std::vector<const TZARK_Attribute*> chain;
  for (const TZARK_Attribute* a = shape->Attrs; a != nullptr; a = a->Next) {
    chain.push_back(a);
    out << ' ' << a->Name;
  }
  const TZARK_Object* previous = nullptr;
  for (const TZARK_Object* o = shape; o != nullptr; o = o->Next) {
    out << "\nobject " << o->Name << (o->Prev == previous ? "" : " BAD PREV")
        << (o->Attrs == shape->Attrs ? "" : " BAD ATTRS") << " box ";
    for (double d : {o->MinX, o->MinY, o->MinZ, o->MaxX, o->MaxY, o->MaxZ}) appendBits(out, d);
    const TZARK_Primitive* previousPrim = nullptr;
    for (const TZARK_Primitive* p = o->Prims; p != nullptr; p = p->Next) {
      std::size_t index = chain.size();
      for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i] == p->Attribute) index = i;
      }
      if (p->Attribute == nullptr) {
        out << " -";
      } else if (index == chain.size()) {
        out << " NOT IN CHAIN";
      } else {
        out << ' ' << index;
      }
      if (p->Prev != previousPrim) out << " BAD PREV";
      const TZARK_Vertex* previousVertex = nullptr;
      for (const TZARK_Vertex* v = p->Vertices; v != nullptr; v = v->Next) {
        if (v->Prev != previousVertex) out << " BAD VERTEX PREV";
        previousVertex = v;
      }
      previousPrim = p;
    }
    previous = o;
  }
  return out.str();
}

// Loads `bytes` from memory, or from the file `path` when it is given.
Outcome loadOnce(std::string_view bytes, const std::string* path) {
  Outcome o;
  try {
    ShapePtr shape(path != nullptr ? LoadShape(*path) : loadShapeFromBytes(bytes));
    o.model = describe(shape.get());
  } catch (const ZarkError& e) {
    o.error =
        std::string(typeid(e).name()) + ": " + e.what() + " @" + std::to_string(e.lineNumber());
  } catch (const std::exception& e) {
    o.error = std::string(typeid(e).name()) + ": " + e.what();
  }
  const ZarkSourceState& s = zarkSource();
  o.message = s.ZarkMessage;
  o.code = s.zarkMessageCode;
  o.messageLine = s.zarkMessageLine;
  o.lineCount = s.LineCount;
  o.fileOpen = s.ShapeFileOpen;
  return o;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SplitLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { initializeZarkSource(); }
  void TearDown() override {
    detail::setSplitLoadForTesting(0);
    detail::failRecordAllocationAt(0);
  }

  // The input loaded on one thread, then on two with the second thread
  // starting at every offset in `offsets` (exactly there): each the same.
  // Returns how many of the two-thread loads joined the two parts.
  static std::size_t compareAt(std::string_view bytes, const std::vector<std::uint64_t>& offsets,
                               const std::string* path = nullptr) {
    detail::setSplitLoadForTesting(0);
    const Outcome one = loadOnce(bytes, path);
    const std::size_t joinedBefore = detail::joinedSplitLoads();
    for (const std::uint64_t at : offsets) {
      detail::setSplitLoadForTesting(at, true);
      const Outcome two = loadOnce(bytes, path);
      EXPECT_EQ(two, one) << "split at byte " << at;
      if (two != one) break;
    }
    detail::setSplitLoadForTesting(0);
    return detail::joinedSplitLoads() - joinedBefore;
  }

  static std::vector<std::uint64_t> everyByte(std::string_view bytes) {
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t i = 1; i < bytes.size(); ++i) offsets.push_back(i);
    return offsets;
  }
};

// Files made to put the split in the awkward places: where the reader's
// state at the split point is not what the second thread assumes (inside a
// comment, a name, a number, between "atr" and its name, before any
// object), at the last primitive, and where one part or both fail. Every
// byte of each is tried as the split point, with CR LF, LF and CR line ends.
TEST_F(SplitLoadTest, EveryOffsetOfMadeFilesGivesTheOneThreadResult) {
  const std::vector<std::string> shapes = {
      // Plain, with attributes met in both parts and one only in the second.
      "obj suf a {\nprim uvpoly (\n0 0 0 0.1 0.2\n1 1 1 0.3 0.4\n)\natr red\nprim poly (\n2 3 "
      "4\n)\nprim uvshade (\n5 6 7 0 0 1 0.5 0.6\n)\natr blue\nprim poly (\n-1 -2 -3\n)\natr "
      "red\nprim poly (\n9 9 9\n)\n}\nobj suf b {\nprim poly (\n8 8 8\n)\natr green\nprim poly "
      "(\n1 2 3\n)\n}\n",
      // A comment that spans the split, one that opens in a token.
      "obj suf a {\natr x\nprim poly (\n1 2 3\n)\n/* a comment\nprim poly (\n4 5 6\n)\n*/\nprim "
      "poly (\n7 8 9\n)\nprim poly (\n1 1/*cut*/5 1\n)\n}\n",
      // "prim" as an object name, as an attribute name, as a number.
      "obj suf\nprim poly (\n1 2 3\n)\natr\nprim poly (\n4 5 6\n)\nprim poly ( 1 2\nprim\n)\n}\n",
      // The split's object has no primitive yet; no attribute before the split.
      "obj suf a {\n}\nobj suf b {\nprim poly (\n1 2 3\n)\nprim poly (\n3 2 1\n)\natr "
      "late\nprim poly (\n0 0 0\n)\n}\n",
      // The last primitive, and nothing but it after the split.
      "obj suf a {\natr q\nprim poly (\n1 2 3\n)\nprim shade (\n4 5 6 0 0 1\n)\n",
      // Primitives before any object: the first part fails.
      "prim poly (\n1 2 3\n)\nobj suf a {\nprim poly (\n4 5 6\n)\n}\n",
      // A bad number in the second part, in the first part, and in both.
      "obj suf a {\nprim poly (\n1 2 3\n)\nprim poly (\n4 5 6\n)\nprim poly (\n1 x 3\n)\n}\n",
      "obj suf a {\nprim poly (\n1 y 3\n)\nprim poly (\n4 5 6\n)\nprim poly (\n1 2 3\n)\n}\n",
      "obj suf a {\nprim poly (\n1 y 3\n)\nprim poly (\n4 5 6\n)\nprim poly (\n1 z 3\n)\n}\n",
      // An unknown format in the second part; a number too large.
      "obj suf a {\nprim poly (\n1 2 3\n)\nprim poly (\n4 5 6\n)\n}\nobj bad b {\n}\n",
      "obj suf a {\nprim poly (\n1 2 3\n)\nprim poly (\n4 5 1e999\n)\n}\n",
      // A file that ends inside a primitive, and one inside a comment.
      "obj suf a {\nprim poly (\n1 2 3\n)\nprim poly (\n4 5",
      "obj suf a {\nprim poly (\n1 2 3\n)\nprim poly (\n4 5 6\n)\n/* open to the end\nprim",
      // An end-of-file byte in the second part.
      std::string("obj suf a {\nprim poly (\n1 2 3\n)\nprim poly (\n4 5 6\n)\n\x1A\nprim poly "
                  "(\n7 7 7\n)\n"),
      // Blanks that lead lines, a bare LF inside a CR LF file.
      "obj suf a {\n  prim poly (\n1 2 3\n)\n\tprim poly (\n 4 5 6\n)\nprim poly (\n7 8 9\n)\n}\n",
  };
  std::size_t joined = 0;
  for (const std::string& lf : shapes) {
    std::string crlf;
    std::string cr;
    std::string oneLine;
    for (const char c : lf) {
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      cr += c == '\n' ? '\r' : c;
      oneLine += c == '\n' ? ' ' : c;
    }
    for (const std::string* text :
         {static_cast<const std::string*>(&lf), static_cast<const std::string*>(&crlf),
          static_cast<const std::string*>(&cr), static_cast<const std::string*>(&oneLine)}) {
      SCOPED_TRACE(*text);
      joined += compareAt(*text, everyByte(*text));
    }
  }
  // The check that joins must have joined, or the test proves nothing.
  EXPECT_GT(joined, 40u);
}

// Every conformance sample and every shape file of the tests and the fuzz
// seeds, split at every token start and more, from memory; at every line
// start from a file.
TEST_F(SplitLoadTest, EverySampleAtEveryOffset) {
  const fs::path data = VEMU_TEST_DATA_DIR;
  const fs::path folders[] = {data / "conformance" / "inputs",
                              data / ".." / ".." / "fuzz" / "seeds" / "shapes",
                              data / ".." / ".." / "fuzz" / "regressions"};
  std::size_t files = 0;
  std::size_t joined = 0;
  for (const fs::path& folder : folders) {
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      const std::string bytes = readFile(entry.path());
      ++files;
      // Where a token may start (after a delimiter), where the two parts can
      // join, and every seventh byte besides, where they cannot.
      std::vector<std::uint64_t> offsets;
      for (std::uint64_t i = 1; i < bytes.size(); ++i) {
        if (IsDelimiter(static_cast<unsigned char>(bytes[i - 1])) || i % 7 == 0)
          offsets.push_back(i);
      }
      joined += compareAt(bytes, offsets);
      std::vector<std::uint64_t> lineStarts;
      for (std::uint64_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i - 1] == '\n' || bytes[i - 1] == '\r') lineStarts.push_back(i);
      }
      const std::string path = entry.path().string();
      joined += compareAt(bytes, lineStarts, &path);
    }
  }
  EXPECT_GT(files, 40u);
  EXPECT_GT(joined, 100u);
}

// The split point found on its own, from the middle: a large model read on
// two threads, joined, from memory and from a file, with CR LF, LF and no
// line ends at all.
TEST_F(SplitLoadTest, LargeFileJoinsAtAPrimitiveFoundFromTheMiddle) {
  char pattern[] = "/tmp/vemu-split-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string path = (dir / "large.suf").string();
  for (const std::string eol : {"\r\n", "\n", " "}) {
    std::string text;
    for (int o = 0; o < 3; ++o) {
      text += "obj suf part" + std::to_string(o) + " {" + eol;
      for (int p = 0; p < 400; ++p) {
        if (p % 70 == 3) text += "atr attr" + std::to_string((p + o) % 5) + eol;
        text += "prim uvshade (" + eol;
        for (int v = 0; v < 4; ++v) {
          text += "    " + std::to_string(p * 0.25 + o) + " " + std::to_string(-v * 1.5) +
                  " 2.5 0 0 1 " + std::to_string(v * 0.25) + " 0." + std::to_string(p % 10) + eol;
        }
        text += ")" + eol;
      }
      text += "}" + eol;
    }
    std::ofstream(path, std::ios::binary) << text;

    detail::setSplitLoadForTesting(0);
    const Outcome one = loadOnce(text, nullptr);
    for (const std::uint64_t from : {text.size() / 2, text.size() / 3, text.size() - 40}) {
      for (const std::string* file : {static_cast<const std::string*>(nullptr), &path}) {
        SCOPED_TRACE(eol + std::to_string(from));
        const std::size_t before = detail::joinedSplitLoads();
        detail::setSplitLoadForTesting(from);
        EXPECT_EQ(loadOnce(text, file), one);
        EXPECT_EQ(detail::joinedSplitLoads(), before + (from == text.size() - 40 ? 0 : 1));
      }
    }
  }
  fs::remove_all(dir);
}

// Writes large.suf into `dir`, well past the size from which a load splits
// on its own: one object of 70,000 primitives after `head`.
std::string writeLargeShape(const fs::path& dir, const std::string& head) {
  const std::string path = (dir / "large.suf").string();
  std::ofstream out(path, std::ios::binary);
  out << "obj suf big {\n" << head;
  for (int p = 0; p < 70'000; ++p) {
    out << "prim uvpoly (\n 1.25 -2.5 3.75 0.5 0.25\n 2 3 4 0.5 0.75\n 5 6 7 0.125 1\n)\n";
  }
  out << "}\n";
  return path;
}

// A large file takes a second thread only when the caller's share of the
// cores holds two: a batch's workers, which share the machine, each read on
// one.
TEST_F(SplitLoadTest, SecondThreadOnlyWithinTheCallersShareOfTheCores) {
  char pattern[] = "/tmp/vemu-split-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string path = writeLargeShape(dir, "");
  const bool enabled = detail::splitLoadEnabled();
  detail::setSplitLoad(true);
  struct Case {
    unsigned cores;
    unsigned share;
    bool split;
  };
  for (const Case c : {Case{2, 0, true}, Case{2, 2, true}, Case{2, 1, false}, Case{1, 0, false},
                       Case{4, 3, true}}) {
    SCOPED_TRACE(std::to_string(c.cores) + " cores, share " + std::to_string(c.share));
    detail::setUsableCoresForTesting(c.cores);
    const std::size_t before = detail::joinedSplitLoads();
    ShapePtr shape(LoadShape(path, c.share));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(detail::joinedSplitLoads(), before + (c.split ? 1 : 0));
  }
  detail::setUsableCoresForTesting(0);
  detail::setSplitLoad(enabled);
  fs::remove_all(dir);
}

// A large file loaded on two threads while an earlier model is held (the
// window's open, which lets the old model go only after the new one is
// read) takes the records the model before left free, on both threads:
// opening it again and again keeps the memory of two models, never more.
TEST_F(SplitLoadTest, LoadsBesideAHeldModelReuseWhatTheLastOneFreed) {
  char pattern[] = "/tmp/vemu-split-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string path = writeLargeShape(dir, "atr a\n");
  const bool enabled = detail::splitLoadEnabled();
  detail::setSplitLoad(true);
  detail::setUsableCoresForTesting(2);
  const std::size_t joined = detail::joinedSplitLoads();
  ShapePtr held(LoadShape(path));
  ASSERT_NE(held, nullptr);
  const bool pooled = detail::recordPoolBytes() != 0;
  std::vector<std::size_t> bytes;
  for (int open = 0; open < 5; ++open) {
    ShapePtr next(LoadShape(path));
    ASSERT_NE(next, nullptr);
    held = std::move(next);
    bytes.push_back(detail::recordPoolBytes());
  }
  EXPECT_EQ(detail::joinedSplitLoads(), joined + 6);
  // The second model maps what the first did not free; from then on each
  // load finds the records of the one before it.
  // (Sanitizer builds give each record a heap allocation of its own.)
  for (std::size_t i = 2; pooled && i < bytes.size(); ++i) {
    EXPECT_EQ(bytes[i], bytes[1]) << "load " << i;
  }
  held.reset();
  detail::setUsableCoresForTesting(0);
  detail::setSplitLoad(enabled);
  fs::remove_all(dir);
}

// Records that run out on either thread: the load fails as one thread's
// would, or (when the second thread's run out) reads on alone; the next
// load is whole.
TEST_F(SplitLoadTest, RecordsRunningOutOnEitherThread) {
  const std::string text =
      "obj suf a {\r\natr one\r\nprim poly (\r\n1 2 3\r\n)\r\nprim poly (\r\n4 5 6\r\n)\r\natr "
      "two\r\nprim poly (\r\n7 8 9\r\n)\r\n}\r\n";
  const std::uint64_t at = text.find("prim poly (\r\n4");
  detail::setSplitLoadForTesting(0);
  const Outcome one = loadOnce(text, nullptr);
  for (std::size_t n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    detail::setSplitLoadForTesting(at, true);
    detail::failRecordAllocationAt(n);
    const Outcome failed = loadOnce(text, nullptr);
    detail::failRecordAllocationAt(0);
    if (failed.code != ZarkMessageCode::kNone) {
      EXPECT_EQ(failed.code, ZarkMessageCode::kOutOfMemory);
      EXPECT_EQ(failed.message, outOfMemoryMessage(failed.lineCount));
      EXPECT_EQ(failed.model, "(none)");
      EXPECT_FALSE(failed.fileOpen);
    } else {
      EXPECT_EQ(failed, one);
    }
    EXPECT_EQ(loadOnce(text, nullptr), one);
  }
}

}  // namespace
}  // namespace vemu
