// Write, read back, write again. For every input that loads:
//  - SaveShape succeeds, and loading what it wrote never crashes;
//  - when the names and numbers allow it (below), that load gives a model
//    whose every number is the first model's number rounded by its number
//    text, and saving it writes exactly the bytes of the first save.
//
// Which names survive the trip. The writer puts a name between blanks
// ("obj suf NAME {", "atr NAME") and the reader takes the one token there.
// A name that came out of the reader is a token already: no blanks, no
// 0x1A, at most one punctuation delimiter and only as its last byte, and
// "*/" in it is plain text outside a comment. Two kinds of names do not come
// back as they were:
//  - the empty name, which only the file's end gives: "obj suf" as the last
//    words is an object whose line reads back with "{" as its name ("atr"
//    as the last word names no primitive, so it is never written);
//  - a name holding "/*" (possible, since the reader removes only the first
//    comment of a word: "a/*1*/b/*2" is the name "ab/*2"): read back, it
//    opens a comment.
// And one kind of number: a value whose 15-digit text lies above the largest
// double (from 1.797693134862315E308 on, written "1.79769313486232E308")
// cannot be read back; the second load fails with an overflow. That is a
// limit of the 15-digit number text; those inputs check only that nothing
// crashes.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "zark/errors.h"
#include "zark/number_text.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace {

using namespace vemu;

// A folder for the two files, in memory when the machine has /dev/shm: the
// writer syncs every file it saves, which a disk makes slow. Never freed, so
// that it outlives the exit handler that removes it.
const std::string* folder = nullptr;

void removeWorkFolder() {
  ::unlink((*folder + "/a.suf").c_str());
  ::unlink((*folder + "/b.suf").c_str());
  ::rmdir(folder->c_str());
}

const std::string& workFolder() {
  if (folder == nullptr) {
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/vemu-fuzz-roundtrip-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder = new std::string(pattern);
    std::atexit(removeWorkFolder);
  }
  return *folder;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool namesSurvive(const TZARK_Object* shape) {
  auto ok = [](const std::string& name) {
    return !name.empty() && name.find("/*") == std::string::npos;
  };
  for (const TZARK_Object* obj = shape; obj != nullptr; obj = obj->Next) {
    if (!ok(obj->Name)) return false;
    for (const TZARK_Primitive* prim = obj->Prims; prim != nullptr; prim = prim->Next) {
      if (prim->Attribute != nullptr && !ok(prim->Attribute->Name)) return false;
    }
  }
  return true;
}

// The largest magnitude whose number text still reads back.
bool numbersSurvive(const TZARK_Object* shape) {
  bool ok = true;
  forEachVertex(shape, [&](const TZARK_Primitive&, const TZARK_Vertex& v) {
    for (double x : {v.X, v.Y, v.Z, v.NX, v.NY, v.NZ, v.U, v.V}) {
      if (std::fabs(x) >= 1.797693134862315e308) ok = false;
    }
  });
  return ok;
}

// The value the reader gives for the number text of `x`, by an independent
// parser (the C library's, correctly rounded; the text has no locale part).
double roundedByText(double x) {
  const std::string text = NumberText(x, '.');
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  FUZZ_CHECK(end == text.c_str() + text.size());
  FUZZ_CHECK(errno == 0 || value == 0.0 || std::fabs(value) < 2.3e-308);
  return value;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void compareModels(const TZARK_Object* first, const TZARK_Object* second) {
  const TZARK_Object* a = first;
  const TZARK_Object* b = second;
  for (; a != nullptr && b != nullptr; a = a->Next, b = b->Next) {
    FUZZ_CHECK(a->Name == b->Name);
    const TZARK_Primitive* pa = a->Prims;
    const TZARK_Primitive* pb = b->Prims;
    for (; pa != nullptr && pb != nullptr; pa = pa->Next, pb = pb->Next) {
      FUZZ_CHECK(pa->Kind == pb->Kind);
      FUZZ_CHECK((pa->Attribute == nullptr) == (pb->Attribute == nullptr));
      if (pa->Attribute != nullptr) FUZZ_CHECK(pa->Attribute->Name == pb->Attribute->Name);
      const TZARK_Vertex* va = pa->Vertices;
      const TZARK_Vertex* vb = pb->Vertices;
      for (; va != nullptr && vb != nullptr; va = va->Next, vb = vb->Next) {
        const double xa[] = {va->X, va->Y, va->Z, va->NX, va->NY, va->NZ, va->U, va->V};
        const double xb[] = {vb->X, vb->Y, vb->Z, vb->NX, vb->NY, vb->NZ, vb->U, vb->V};
        for (int i = 0; i < 8; ++i) FUZZ_CHECK(sameBits(roundedByText(xa[i]), xb[i]));
      }
      FUZZ_CHECK(va == nullptr && vb == nullptr);
    }
    FUZZ_CHECK(pa == nullptr && pb == nullptr);
  }
  FUZZ_CHECK(a == nullptr && b == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ShapePtr first;
  try {
    first.reset(loadShapeFromBytes(fuzz::asText(data, size)));
  } catch (const ZarkError&) {
    return 0;
  }
  if (first == nullptr) return 0;

  const std::string pathA = workFolder() + "/a.suf";
  const std::string pathB = workFolder() + "/b.suf";
  FUZZ_CHECK(SaveShape(pathA, first.get()));
  const bool exact = namesSurvive(first.get()) && numbersSurvive(first.get());

  ShapePtr second;
  try {
    second.reset(LoadShape(pathA));
  } catch (const ZarkError&) {
    FUZZ_CHECK(!exact);
    return 0;
  }
  if (!exact) return 0;
  FUZZ_CHECK(second != nullptr);
  FUZZ_CHECK(zarkSource().ZarkMessage.empty());
  compareModels(first.get(), second.get());

  FUZZ_CHECK(SaveShape(pathB, second.get()));
  FUZZ_CHECK(readFile(pathA) == readFile(pathB));
  return 0;
}
