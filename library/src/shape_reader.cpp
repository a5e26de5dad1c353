#include "zark/shape_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model_chains.h"
#include "record_pool.h"
#include "token_cursor.h"
#include "v_span_hook.h"
#include "zark/errors.h"
#include "zark/number_parse.h"
#include "zark/parallel.h"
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

constexpr std::uint64_t kNoSplit = std::numeric_limits<std::uint64_t>::max();

// The working state of one load, or of the part of one that a second thread
// reads from a split point on.
struct Load {
  Load(ZarkSourceState& s, detail::TokenCursor& c) noexcept : state(s), cursor(c) {}

  ZarkSourceState& state;
  detail::TokenCursor& cursor;
  std::string_view next(const std::string& fileName) {
    return detail::readTokenIn(state, cursor, fileName);
  }

  // The loading thread: where a second thread has started reading (kNoSplit:
  // nowhere, or passed without meeting it).
  std::uint64_t splitAt = kNoSplit;
  std::atomic<bool>* giveUp = nullptr;  // the second thread's stop
  // The second thread: asked to give up.
  const std::atomic<bool>* stop = nullptr;
  // The second thread: its first token's line, and whether that token stood
  // at the split point (-1: none read yet).
  std::uint64_t startOffset = 0;
  std::int32_t firstTokenLine = -1;
  bool firstTokenAtSplit = false;
  // The second thread: the object that its first primitives continue, and
  // whether a vertex widened its box before the next "obj".
  TZARK_Object* continued = nullptr;
  bool continuedBoxStarted = false;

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
  // The loading thread: the token at the split point, read and not taken.
  std::string_view pendingToken;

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
  detail::TokenCursor& cursor = load.cursor;
  ZarkSourceState& state = load.state;
  TZARK_Primitive& prim = *load.primitive;
  const int count = kNumbersPerVertex[prim.Kind];
  const bool hasV = prim.Kind == pkUVPoly || prim.Kind == pkUVShade;
  TZARK_Vertex* last = nullptr;
  for (;;) {
    std::string_view token = detail::readTokenIn(state, cursor, fileName);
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
      token = detail::readTokenIn(state, cursor, fileName);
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

// kSplit: the loading thread has read the token at the split point, at the
// top of the model, in an object: the rest is the second thread's.
// kStopped: the second thread was asked to give up.
enum class Outcome { kDone, kUnknownFormat, kGrammar, kSplit, kStopped };

// Reads the model on, from `pending` (a token read already, when not null).
Outcome readModel(Load& load, const std::string& fileName, const std::string_view* pending) {
  for (;;) {
    std::string_view token;
    if (pending != nullptr) {
      token = *pending;
      pending = nullptr;
    } else {
      token = load.next(fileName);
      if (load.splitAt != kNoSplit) {
        if (load.object != nullptr && detail::tokenOffset(load.cursor, token) == load.splitAt) {
          load.pendingToken = token;
          return Outcome::kSplit;
        }
        if (token.empty() || detail::readPosition(load.cursor) > load.splitAt) {
          // Passed without meeting it: the second thread's work is of no use.
          load.splitAt = kNoSplit;
          if (load.giveUp != nullptr) load.giveUp->store(true, std::memory_order_relaxed);
        }
      }
      if (load.stop != nullptr) {
        if (load.firstTokenLine < 0) {
          load.firstTokenLine = load.state.LineCount;
          load.firstTokenAtSplit = detail::tokenOffset(load.cursor, token) == load.startOffset;
        }
        if (load.stop->load(std::memory_order_relaxed)) return Outcome::kStopped;
      }
    }
    if (token == "obj") {
      if (load.object != nullptr && load.object == load.continued) {
        load.continuedBoxStarted = load.boxStarted;
      }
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
      if (load.next(fileName) != "suf") return Outcome::kUnknownFormat;
      object->Name.assign(load.next(fileName));
      token = load.next(fileName);  // the "{", whatever it is
    } else if (token == "atr") {
      if (load.object == nullptr) return Outcome::kGrammar;
      token = load.next(fileName);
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
      prim->Kind = kindOf(load.next(fileName));
      load.next(fileName);  // the "(", whatever it is
      token = readVertices(load, fileName);
    }
    if (token.empty()) return Outcome::kDone;
  }
}

// ---- The load on two threads ----------------------------------------------
//
// A second thread reads the file from a split point in its second half on,
// into records and attribute names of its own, as though the split point
// stood at the top of the model inside the loading thread's current object,
// outside any comment, at the start of a line. The loading thread reads on
// until its own reading meets the split point: when the token it takes
// there, at the top of the model, is the token the second thread began
// with, both readers stand in the same state and everything after is the
// same, so the second thread's part is joined on; otherwise its part is
// dropped and the loading thread reads the rest itself.

std::uint64_t splitForTesting = 0;  // 0: none
bool splitForTestingExact = false;
#ifdef VEMU_SPLIT_LOAD_DEFAULT
bool splitByDefault = true;
#else
bool splitByDefault = false;
#endif
std::atomic<std::size_t> joinedLoads{0};

// Below this, a second thread costs more than it saves.
constexpr std::uint64_t kMinSplitBytes = std::uint64_t{4} << 20;
// Above this, line numbers could reach their cap, which the two readers
// would reach at different places.
constexpr std::uint64_t kMaxSplitBytes = std::uint64_t{1} << 30;

// A split point in `window` (the input from byte `windowStart` on), after
// its first byte: a "prim" and a blank after a blank or punctuation byte,
// which starts a word whatever came before. Whether the word is a token at
// the top of the model there, the loading thread checks when it meets it.
std::optional<std::uint64_t> findSplit(std::string_view window, std::uint64_t windowStart) {
  for (std::size_t i = 1; i + 5 <= window.size(); ++i) {
    if (window[i] == 'p' && IsDelimiter(static_cast<unsigned char>(window[i - 1])) &&
        window.compare(i, 4, "prim") == 0 && isBlank(static_cast<unsigned char>(window[i + 4])) &&
        window[i + 4] != 0x1A) {
      return windowStart + i;
    }
  }
  return std::nullopt;
}

// What the second thread hands back.
enum class HalfResult { kDone, kUnknownFormat, kGrammar, kError, kDropped };

// Whether the first vertex under `prims` has no NaN among X, Y and Z.
bool startsPlain(const TZARK_Primitive* prims) noexcept {
  for (; prims != nullptr; prims = prims->Next) {
    if (const TZARK_Vertex* v = prims->Vertices; v != nullptr) {
      return !std::isnan(v->X) && !std::isnan(v->Y) && !std::isnan(v->Z);
    }
  }
  return true;
}

class SecondHalf {
 public:
  SecondHalf(detail::RecordPoolsPtr pools, detail::TokenCursorPtr cursor, std::uint64_t at)
      : pools_(std::move(pools)), cursor_(std::move(cursor)), load_(state_, *cursor_) {
    load_.stop = &stop_;
    load_.startOffset = at;
    load_.object = &continued_;
    load_.continued = &continued_;
  }
  SecondHalf(const SecondHalf&) = delete;
  SecondHalf& operator=(const SecondHalf&) = delete;
  ~SecondHalf() {
    stop_.store(true, std::memory_order_relaxed);
    finish();
    release();
  }

  ZarkSourceState& state() noexcept { return state_; }
  detail::TokenCursor& cursor() noexcept { return *cursor_; }
  std::atomic<bool>& stop() noexcept { return stop_; }

  void start(const std::string& fileName) {
    thread_ = startHelperThread([this, &fileName] { run(fileName); });
  }

  // Waits for the thread; its records are the shared pools' from then on.
  void finish() noexcept {
    if (thread_.joinable()) thread_.join();
    if (pools_) detail::adoptRecordPools(*pools_);
  }

  HalfResult result() const noexcept { return result_; }
  const std::exception_ptr& error() const noexcept { return error_; }
  const Load& load() const noexcept { return load_; }
  bool continuedBoxStarted() const noexcept {
    return load_.object == &continued_ ? load_.boxStarted : load_.continuedBoxStarted;
  }

  // Hands the records over to `into`, the loading thread's load standing at
  // the split point: no allocation, so nothing can fail half-way.
  void joinInto(Load& into) noexcept;

  // Releases the records not handed over (after finish()).
  void release() noexcept;

 private:
  void run(const std::string& fileName) noexcept {
    detail::useRecordPools(pools_.get());
    try {
      switch (readModel(load_, fileName, nullptr)) {
        case Outcome::kDone:
          result_ = HalfResult::kDone;
          break;
        case Outcome::kUnknownFormat:
          result_ = HalfResult::kUnknownFormat;
          break;
        case Outcome::kGrammar:
          result_ = HalfResult::kGrammar;
          break;
        case Outcome::kSplit:
        case Outcome::kStopped:
          break;
      }
      if (result_ != HalfResult::kDropped) prepareAttributes();
    } catch (const ZarkError& error) {
      // A bad number is the file's, and the loading thread would meet it
      // too; an input/output error may be this reader's own.
      if (dynamic_cast<const InOutError*>(&error) == nullptr) {
        try {
          prepareAttributes();
          result_ = HalfResult::kError;
          error_ = std::current_exception();
        } catch (...) {
          result_ = HalfResult::kDropped;
        }
      }
    } catch (...) {
      // Memory, a stop request, anything else: the loading thread reads on
      // alone, and meets whatever is still the case.
      result_ = HalfResult::kDropped;
    }
    detail::useRecordPools(nullptr);
  }

  // The attributes in the order of first mention, each with the record its
  // primitives will point to, sorted by record for the join's lookups.
  void prepareAttributes() {
    std::size_t count = 0;
    for (const TZARK_Attribute* a = load_.head; a != nullptr; a = a->Next) ++count;
    attributes_.reserve(count);
    for (TZARK_Attribute* a = load_.head; a != nullptr; a = a->Next) attributes_.emplace_back(a, a);
    std::sort(attributes_.begin(), attributes_.end());
  }

  TZARK_Attribute* target(TZARK_Attribute* own) const noexcept {
    const auto it = std::lower_bound(attributes_.begin(), attributes_.end(),
                                     std::pair<TZARK_Attribute*, TZARK_Attribute*>(own, nullptr));
    return it->second;
  }

  detail::RecordPoolsPtr pools_;
  detail::TokenCursorPtr cursor_;
  ZarkSourceState state_;
  TZARK_Object continued_;  // holds the primitives of the split's object
  Load load_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  HalfResult result_ = HalfResult::kDropped;
  std::exception_ptr error_;
  std::vector<std::pair<TZARK_Attribute*, TZARK_Attribute*>> attributes_;
  bool handedOver_ = false;
};

void SecondHalf::release() noexcept {
  if (handedOver_) return;
  handedOver_ = true;
  TZARK_Object* objects = continued_.Next;
  if (objects != nullptr) objects->Prev = nullptr;
  continued_.Next = nullptr;
  // The continued object's primitives, then the objects with the attributes.
  detail::deletePrimitives(continued_.Prims);
  continued_.Prims = nullptr;
  if (objects != nullptr) {
    objects->Attrs = load_.head;
    FreeShape(objects);
  } else {
    detail::deleteChain(load_.head);
  }
  load_.head = nullptr;
  load_.byName.clear();
}

void SecondHalf::joinInto(Load& into) noexcept {
  handedOver_ = true;
  TZARK_Object& object = *into.object;

  // Attributes: a name the first part knows is its record; a new one joins
  // the chain after the first part's, in the order of first mention.
  TZARK_Attribute* reversed = nullptr;
  for (TZARK_Attribute* a = load_.head; a != nullptr;) {
    TZARK_Attribute* next = a->Next;
    a->Next = reversed;
    reversed = a;
    a = next;
  }
  bool remap = false;
  TZARK_Attribute* duplicates = nullptr;
  for (TZARK_Attribute* a = reversed; a != nullptr;) {
    TZARK_Attribute* next = a->Next;
    auto entry = std::lower_bound(attributes_.begin(), attributes_.end(),
                                  std::pair<TZARK_Attribute*, TZARK_Attribute*>(a, nullptr));
    if (auto found = into.byName.find(a->Name); found != into.byName.end()) {
      entry->second = found->second;
      remap = true;
      a->Next = duplicates;
      duplicates = a;
    } else {
      a->Next = into.head;
      into.head = a;
    }
    a = next;
  }
  load_.head = nullptr;

  // Primitives: those before the second part's first "atr" take the
  // attribute current at the split point; the others, when a name was the
  // first part's, that part's record. Without any such name only the first
  // ones need a look.
  const auto fix = [&](TZARK_Primitive* prim) {
    if (prim->Attribute == nullptr) {
      prim->Attribute = into.attribute;
    } else if (remap) {
      prim->Attribute = target(prim->Attribute);
    } else {
      return false;
    }
    return true;
  };
  [&] {
    for (TZARK_Primitive* prim = continued_.Prims; prim != nullptr; prim = prim->Next) {
      if (!fix(prim)) return;
    }
    for (TZARK_Object* o = continued_.Next; o != nullptr; o = o->Next) {
      for (TZARK_Primitive* prim = o->Prims; prim != nullptr; prim = prim->Next) {
        if (!fix(prim)) return;
      }
    }
  }();
  for (TZARK_Attribute* a = duplicates; a != nullptr;) {
    TZARK_Attribute* next = a->Next;
    delete a;
    a = next;
  }

  // The split's object: its primitives and its box go on.
  if (TZARK_Primitive* head = continued_.Prims; head != nullptr) {
    if (into.primitive != nullptr) {
      into.primitive->Next = head;
      head->Prev = into.primitive;
    } else {
      object.Prims = head;
    }
  }
  if (continuedBoxStarted()) {
    if (!into.boxStarted) {
      object.MinX = continued_.MinX;
      object.MinY = continued_.MinY;
      object.MinZ = continued_.MinZ;
      object.MaxX = continued_.MaxX;
      object.MaxY = continued_.MaxY;
      object.MaxZ = continued_.MaxZ;
    } else if (startsPlain(continued_.Prims)) {
      // The box of the second part is what widening from the first part's
      // box would have added: the smaller (larger) of the two, the first
      // part's on a tie, as one widening after the other keeps it.
      const TZARK_Object& c = continued_;
      if (c.MinX < object.MinX) object.MinX = c.MinX;
      if (c.MaxX > object.MaxX) object.MaxX = c.MaxX;
      if (c.MinY < object.MinY) object.MinY = c.MinY;
      if (c.MaxY > object.MaxY) object.MaxY = c.MaxY;
      if (c.MinZ < object.MinZ) object.MinZ = c.MinZ;
      if (c.MaxZ > object.MaxZ) object.MaxZ = c.MaxZ;
    } else {
      // A box started on a NaN stays at it, which widening from the first
      // part's box would not: widen vertex by vertex, as one thread does.
      for (const TZARK_Primitive* prim = continued_.Prims; prim != nullptr; prim = prim->Next) {
        for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) into.widenBox(*v);
      }
    }
  }
  continued_.Prims = nullptr;
  if (TZARK_Object* objects = continued_.Next; objects != nullptr) {
    objects->Prev = &object;
    object.Next = objects;
  }
  continued_.Next = nullptr;
}

// Starts the second thread when the load should use one: returns it, or
// null (read on one thread). `bytes`: the input in memory, or null.
std::unique_ptr<SecondHalf> startSecondHalf(const std::string& fileName,
                                            const std::string_view* bytes, unsigned coresShare) {
  if (vSpanRecorder != nullptr) return nullptr;
  const bool forced = splitForTesting != 0;
  if (!forced && (!splitByDefault || coresWithin(coresShare) < 2)) return nullptr;
  std::uint64_t size = 0;
  int fd = -1;
  if (bytes != nullptr) {
    size = bytes->size();
  } else {
    // Opened here rather than at the first token, with the same failures.
    detail::openSharedTokenReader(fileName);
    fd = detail::sharedTokenReaderFd();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    size = static_cast<std::uint64_t>(st.st_size);
  }
  if (size >= kMaxSplitBytes || (!forced && size < kMinSplitBytes)) return nullptr;
  try {
    std::uint64_t at = 0;
    if (forced && splitForTestingExact) {
      at = splitForTesting;
    } else {
      const std::uint64_t from = forced ? splitForTesting : size / 2;
      if (from == 0 || from >= size) return nullptr;
      constexpr std::size_t kWindow = std::size_t{64} << 10;
      std::string_view window;
      std::unique_ptr<char[]> buffer;
      if (bytes != nullptr) {
        window = bytes->substr(from - 1, kWindow);
      } else {
        buffer = std::make_unique<char[]>(kWindow);
        ssize_t got;
        do {
          got = ::pread(fd, buffer.get(), kWindow, static_cast<off_t>(from - 1));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return nullptr;
        window = {buffer.get(), static_cast<std::size_t>(got)};
      }
      const std::optional<std::uint64_t> found = findSplit(window, from - 1);
      if (!found) return nullptr;
      at = *found;
    }
    if (at == 0 || at >= size) return nullptr;
    auto half =
        std::make_unique<SecondHalf>(detail::makeRecordPools(), detail::makeTokenCursor(), at);
    if (bytes != nullptr) {
      detail::openTokenCursorOnMemory(half->state(), half->cursor(), *bytes, at);
    } else {
      const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (own < 0) return nullptr;
      detail::openTokenCursorAt(half->state(), half->cursor(), own, at);
    }
    half->start(fileName);
    return half;
  } catch (...) {
    // No memory or no thread for the second part: one thread reads it all.
    return nullptr;
  }
}

TZARK_Object* loadShape(const std::string& fileName, const std::string_view* bytes,
                        unsigned coresShare) {
  ZarkSourceState& s = zarkSource();
  LoadGuard guard;
  clearZarkMessage(s);
  resetTokenReader();
  // Lines count from this file on, also for a failure before its first line.
  s.LineCount = 0;
  if (bytes != nullptr) openTokenReaderOnMemory(*bytes);

  Load load(s, detail::sharedTokenCursor());
  std::unique_ptr<SecondHalf> half;
  try {
    half = startSecondHalf(fileName, bytes, coresShare);
    if (half) {
      load.splitAt = half->load().startOffset;
      load.giveUp = &half->stop();
    }
    Outcome outcome = readModel(load, fileName, nullptr);
    if (outcome == Outcome::kSplit) {
      half->finish();
      const Load& second = half->load();
      if (half->result() == HalfResult::kDropped || !second.firstTokenAtSplit) {
        half->release();
        half.reset();
        load.splitAt = kNoSplit;
        outcome = readModel(load, fileName, &load.pendingToken);
      } else {
        const std::int32_t lineOffset = s.LineCount - second.firstTokenLine;
        half->joinInto(load);
        ++joinedLoads;
        switch (half->result()) {
          case HalfResult::kDone:
            detail::endSharedTokenReaderAs(half->state(), lineOffset);
            break;
          case HalfResult::kUnknownFormat:
            s.LineCount = lineOffset + half->state().LineCount;
            outcome = Outcome::kUnknownFormat;
            break;
          case HalfResult::kGrammar:
            s.LineCount = lineOffset + half->state().LineCount;
            outcome = Outcome::kGrammar;
            break;
          case HalfResult::kError:
            s.LineCount = lineOffset + half->state().LineCount;
            std::rethrow_exception(half->error());
          case HalfResult::kDropped:
            break;
        }
        if (half->result() == HalfResult::kDone) outcome = Outcome::kDone;
      }
    }
    // A second thread still running is of no use: the load has ended
    // before meeting its split point.
    half.reset();
    switch (outcome) {
      case Outcome::kDone:
      case Outcome::kSplit:
      case Outcome::kStopped:
        load.linkAttributes();
        detail::discardUnusedRecordPages();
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
    half.reset();
    load.release();
    resetTokenReader();
    setZarkMessage(s, ZarkMessageCode::kOutOfMemory, outOfMemoryMessage(s.LineCount));
    return nullptr;
  } catch (ZarkError& error) {
    half.reset();
    load.release();
    resetTokenReader();
    // A bad number is the file's fault: the error names its line. An
    // input/output error is the machine's, and names none.
    if (dynamic_cast<const InOutError*>(&error) == nullptr) error.setLineNumber(s.LineCount);
    throw;
  } catch (...) {
    half.reset();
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
void setSplitLoadForTesting(std::uint64_t at, bool exact) noexcept {
  splitForTesting = at;
  splitForTestingExact = exact;
}
void setSplitLoad(bool enabled) noexcept { splitByDefault = enabled; }
bool splitLoadEnabled() noexcept { return splitByDefault; }
std::size_t joinedSplitLoads() noexcept { return joinedLoads.load(); }
}  // namespace detail

TZARK_Object* LoadShape(const std::string& FileName, unsigned coresShare) {
  return loadShape(FileName, nullptr, coresShare);
}

TZARK_Object* loadShapeFromBytes(std::string_view bytes) {
  static const std::string kMemoryName = "<memory>";
  return loadShape(kMemoryName, &bytes, 0);
}

}  // namespace vemu
