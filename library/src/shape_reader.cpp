#include "zark/shape_reader.h"

#include <atomic>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "v_span_hook.h"
#include "zark/errors.h"
#include "zark/number_parse.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu {

std::string unknownFormatMessage(std::int32_t line) {
  return std::to_string(line) + "行において未知の形式の形状ファイルです。";
}

std::string grammarMessage(std::int32_t line) {
  return "形状データの文法が" + std::to_string(line) + "行において変です。";
}

std::string outOfMemoryMessage(std::int32_t line) {
  return std::to_string(line) + "行目でメモリーが枯渇しました。";
}

namespace {

void clearZarkMessage(ZarkSourceState& s) {
  s.ZarkMessage.clear();
  s.zarkMessageCode = ZarkMessageCode::kNone;
  s.zarkMessageLine = 0;
}

void setZarkMessage(ZarkSourceState& s, ZarkMessageCode code, std::string text) {
  s.ZarkMessage = std::move(text);
  s.zarkMessageCode = code;
  s.zarkMessageLine = s.LineCount;
}

constexpr int kNumbersPerVertex[4] = {3, 6, 5, 8};

TZARK_PrimKind kindOf(std::string_view word) {
  if (word == "poly") return pkPoly;
  if (word == "shade") return pkShade;
  if (word == "uvpoly") return pkUVPoly;
  if (word == "uvshade") return pkUVShade;
  return pkPoly;
}

// Allows one load at a time: the token reader's state is shared by the whole
// program, so a second load started meanwhile (from another thread, or from
// a callback of the first) would read the first one's file.
std::atomic<bool> loadInProgress{false};

detail::VSpanRecorder* vSpanRecorder = nullptr;

class LoadGuard {
 public:
  LoadGuard() {
    if (loadInProgress.exchange(true)) throw ReaderBusyError();
  }
  ~LoadGuard() { loadInProgress.store(false); }
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;
};

// The working state of one load.
struct Load {
  TZARK_Object* first = nullptr;
  TZARK_Object* object = nullptr;
  TZARK_Attribute* attribute = nullptr;  // the attribute named last, in any object
  TZARK_Attribute* head = nullptr;       // head of the model's attribute chain
  TZARK_Primitive* primitive = nullptr;
  bool boxStarted = false;
  detail::VSpanRecorder* vSpans = vSpanRecorder;  // asked for by a kept-layout conversion
  // Attribute lookup by name. Names are unique within a model, so this finds
  // the same record as a walk along the chain, without the walk's quadratic
  // cost on files with many attributes.
  std::unordered_map<std::string_view, TZARK_Attribute*> byName;

  // Every object's Attrs leads to the chain's head. It is set here, once,
  // rather than on every object each time an attribute is added.
  void linkAttributes() noexcept {
    for (TZARK_Object* o = first; o != nullptr; o = o->Next) o->Attrs = head;
  }

  void release() noexcept {
    linkAttributes();
    FreeShape(first);
  }

  void widenBox(const TZARK_Vertex& v) noexcept {
    TZARK_Object& o = *object;
    if (!boxStarted) {
      o.MinX = o.MaxX = v.X;
      o.MinY = o.MaxY = v.Y;
      o.MinZ = o.MaxZ = v.Z;
      boxStarted = true;
      return;
    }
    if (v.X < o.MinX) o.MinX = v.X;
    if (v.X > o.MaxX) o.MaxX = v.X;
    if (v.Y < o.MinY) o.MinY = v.Y;
    if (v.Y > o.MaxY) o.MaxY = v.Y;
    if (v.Z < o.MinZ) o.MinZ = v.Z;
    if (v.Z > o.MaxZ) o.MaxZ = v.Z;
  }
};

// Reads the vertices of the current primitive up to its ")".
std::string_view readVertices(Load& load, const std::string& fileName) {
  TZARK_Primitive& prim = *load.primitive;
  const int count = kNumbersPerVertex[prim.Kind];
  const bool hasV = prim.Kind == pkUVPoly || prim.Kind == pkUVShade;
  TZARK_Vertex* last = nullptr;
  for (;;) {
    std::string_view token = readTokenView(fileName);
    if (token == ")") return token;
    auto* vertex = new TZARK_Vertex;
    vertex->Prev = last;
    if (last != nullptr) {
      last->Next = vertex;
    } else {
      prim.Vertices = vertex;
    }
    last = vertex;

    double numbers[8];
    numbers[0] = parseNumber(token);
    for (int i = 1; i < count; ++i) {
      token = readTokenView(fileName);
      numbers[i] = parseNumber(token);
    }
    // V is the last number of the kinds that have one.
    if (load.vSpans != nullptr && hasV) load.vSpans->add(detail::tokenSpan(token));
    vertex->X = numbers[0];
    vertex->Y = numbers[1];
    vertex->Z = numbers[2];
    switch (prim.Kind) {
      case pkShade:
        vertex->NX = numbers[3];
        vertex->NY = numbers[4];
        vertex->NZ = numbers[5];
        break;
      case pkUVPoly:
        vertex->U = numbers[3];
        vertex->V = numbers[4];
        break;
      case pkUVShade:
        vertex->NX = numbers[3];
        vertex->NY = numbers[4];
        vertex->NZ = numbers[5];
        vertex->U = numbers[6];
        vertex->V = numbers[7];
        break;
      case pkPoly:
        break;
    }
    load.widenBox(*vertex);
  }
}

enum class Outcome { kDone, kUnknownFormat, kGrammar };

Outcome readModel(Load& load, const std::string& fileName) {
  for (;;) {
    std::string_view token = readTokenView(fileName);
    if (token == "obj") {
      auto* object = new TZARK_Object;
      object->Prev = load.object;
      object->Attrs = load.head;
      if (load.object != nullptr) {
        load.object->Next = object;
      } else {
        load.first = object;
      }
      load.object = object;
      load.primitive = nullptr;
      load.boxStarted = false;
      if (readTokenView(fileName) != "suf") return Outcome::kUnknownFormat;
      object->Name.assign(readTokenView(fileName));
      token = readTokenView(fileName);  // the "{", whatever it is
    } else if (token == "atr") {
      if (load.object == nullptr) return Outcome::kGrammar;
      token = readTokenView(fileName);
      if (auto found = load.byName.find(token); found != load.byName.end()) {
        load.attribute = found->second;
      } else {
        auto* attribute = new TZARK_Attribute;
        attribute->Next = load.head;
        load.head = attribute;
        attribute->Name.assign(token);
        load.byName.emplace(attribute->Name, attribute);
        load.attribute = attribute;
      }
    } else if (token == "prim") {
      // Without an object there is nothing to hold the primitive.
      if (load.object == nullptr) return Outcome::kGrammar;
      auto* prim = new TZARK_Primitive;
      prim->Prev = load.primitive;
      prim->Attribute = load.attribute;
      if (load.primitive != nullptr) {
        load.primitive->Next = prim;
      } else {
        load.object->Prims = prim;
      }
      load.primitive = prim;
      prim->Kind = kindOf(readTokenView(fileName));
      readTokenView(fileName);  // the "(", whatever it is
      token = readVertices(load, fileName);
    }
    if (token.empty()) return Outcome::kDone;
  }
}

TZARK_Object* loadShape(const std::string& fileName, const std::string_view* bytes) {
  ZarkSourceState& s = zarkSource();
  LoadGuard guard;
  clearZarkMessage(s);
  resetTokenReader();
  // Lines count from this file on, also for a failure before its first line.
  s.LineCount = 0;
  if (bytes != nullptr) openTokenReaderOnMemory(*bytes);

  Load load;
  try {
    switch (readModel(load, fileName)) {
      case Outcome::kDone:
        load.linkAttributes();
        return load.first;
      case Outcome::kUnknownFormat:
        load.release();
        resetTokenReader();
        setZarkMessage(s, ZarkMessageCode::kUnknownFormat, unknownFormatMessage(s.LineCount));
        return nullptr;
      case Outcome::kGrammar:
        load.release();
        resetTokenReader();
        setZarkMessage(s, ZarkMessageCode::kGrammar, grammarMessage(s.LineCount));
        return nullptr;
    }
  } catch (const std::bad_alloc&) {
    load.release();
    resetTokenReader();
    setZarkMessage(s, ZarkMessageCode::kOutOfMemory, outOfMemoryMessage(s.LineCount));
    return nullptr;
  } catch (ZarkError& error) {
    load.release();
    resetTokenReader();
    // A bad number is the file's fault: the error names its line. An
    // input/output error is the machine's, and names none.
    if (dynamic_cast<const InOutError*>(&error) == nullptr) error.setLineNumber(s.LineCount);
    throw;
  } catch (...) {
    load.release();
    resetTokenReader();
    throw;
  }
  return nullptr;
}

}  // namespace

bool isLoadInProgress() noexcept { return loadInProgress.load(); }

namespace detail {
void setLoadInProgress(bool busy) noexcept { loadInProgress.store(busy); }
void setVSpanRecorder(VSpanRecorder* recorder) noexcept { vSpanRecorder = recorder; }
}  // namespace detail

TZARK_Object* LoadShape(const std::string& FileName) { return loadShape(FileName, nullptr); }

TZARK_Object* loadShapeFromBytes(std::string_view bytes) {
  static const std::string kMemoryName = "<memory>";
  return loadShape(kMemoryName, &bytes);
}

}  // namespace vemu
