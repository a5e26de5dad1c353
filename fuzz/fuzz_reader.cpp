// The reader on arbitrary bytes: every input either gives a model that keeps
// the model's invariants, or fails by its result with one of the reader's
// three messages, or throws one of the library's errors. Whatever happens,
// the file is closed, the load guard released and nothing leaks.
//
// The same bytes also go through the token reader alone, whose tokens and
// line numbers must be those of a plain model of the token rules, and
// through the load on two threads, split at line starts and in the middle,
// which must leave exactly what the load on one thread leaves.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "fuzz_support.h"
#include "zark/errors.h"
#include "zark/shape_reader.h"
#include "zark/shape_writer.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace {

using namespace vemu;

struct TokenSummary {
  bool hasObj = false;
  std::int32_t lastLine = 0;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The token rules written out plainly, line by line, as the model the
// reader's fast scanning is compared with: lines end at CR (an LF right
// after it belongs to the line end), 0x1A ends the file, a raw word runs up
// to and including its first delimiter, the rest of the line is trimmed, and
// a word's first "/*" opens a comment that a later "*/" closes.
class ModelTokenReader {
 public:
  explicit ModelTokenReader(std::string_view bytes) : data_(bytes.substr(0, bytes.find('\x1a'))) {}

  std::string next() {
    for (;;) {
      std::string text;
      if (inComment_) {
        for (;;) {
          const std::string word = nextWord();
          if (word.empty()) {
            inComment_ = false;
            return {};
          }
          const std::size_t close = word.find("*/");
          if (close != std::string::npos) {
            text = word.substr(close + 2);
            inComment_ = false;
            break;
          }
        }
      } else {
        text = nextWord();
        const std::size_t open = text.find("/*");
        if (open != std::string::npos) {
          const std::size_t close = text.find("*/", open + 1);
          if (close != std::string::npos) {
            text.erase(open, close + 2 - open);
          } else {
            text.erase(open);
            inComment_ = true;
          }
        }
      }
      const std::string_view token = trimmed(text);
      if (token.empty() && !ended_) continue;
      return std::string(token);
    }
  }

  std::int32_t lines() const { return lines_; }

 private:
  std::string nextWord() {
    if (ended_) return {};
    while (trimmed(line_).empty()) {
      if (pos_ >= data_.size()) {
        ended_ = true;
        return {};
      }
      const std::size_t cr = data_.find('\r', pos_);
      const std::size_t end = cr == std::string_view::npos ? data_.size() : cr;
      line_.assign(data_.substr(pos_, end - pos_));
      pos_ = end;
      if (cr != std::string_view::npos) {
        ++pos_;
        if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      }
      ++lines_;
    }
    std::size_t cut = 0;
    while (cut < line_.size() && !IsDelimiter(static_cast<unsigned char>(line_[cut]))) ++cut;
    if (cut < line_.size()) ++cut;
    std::string word = line_.substr(0, cut);
    line_ = std::string(trimmed(std::string_view(line_).substr(cut)));
    return word;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  std::string line_;
  std::int32_t lines_ = 0;
  bool inComment_ = false;
  bool ended_ = false;
};

// A line feed that does not follow a carriage return. The reader counts it
// as a line end (so messages name the line an editor shows); the model
// above does not, so line numbers are compared only without them.
bool hasBareLineFeed(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  }
  return false;
}

TokenSummary checkTokens(std::string_view bytes) {
  resetTokenReader();
  openTokenReaderOnMemory(bytes);
  static const std::string kName = "<memory>";
  ModelTokenReader model(bytes);
  const bool compareLines = !hasBareLineFeed(bytes);
  TokenSummary summary;
  std::int32_t line = 0;
  for (;;) {
    const std::string_view token = readTokenView(kName);
    FUZZ_CHECK(token == model.next());
    FUZZ_CHECK(zarkSource().LineCount >= line);
    line = zarkSource().LineCount;
    if (compareLines) FUZZ_CHECK(line == model.lines());
    if (token.empty()) break;
    if (token == "obj") summary.hasObj = true;
  }
  FUZZ_CHECK(!zarkSource().ShapeFileOpen);
  FUZZ_CHECK(!zarkSource().InComment);
  // The end is for good: no file is opened again.
  FUZZ_CHECK(readTokenView(kName).empty());
  FUZZ_CHECK(readWordView(kName).empty());
  // A line is counted only when a byte starts it.
  FUZZ_CHECK(static_cast<std::size_t>(line) <= bytes.size());
  summary.lastLine = line;
  resetTokenReader();
  return summary;
}

void checkModel(const TZARK_Object* shape) {
  // Attributes: one chain, reachable from every object, unique names.
  const TZARK_Attribute* head = shape->Attrs;
  std::unordered_set<const TZARK_Attribute*> records;
  std::unordered_set<std::string_view> names;
  for (const TZARK_Attribute* a = head; a != nullptr; a = a->Next) {
    FUZZ_CHECK(records.insert(a).second);
    FUZZ_CHECK(names.insert(a->Name).second);
  }

  const TZARK_Object* previousObject = nullptr;
  for (const TZARK_Object* obj = shape; obj != nullptr; obj = obj->Next) {
    FUZZ_CHECK(obj->Prev == previousObject);
    FUZZ_CHECK(obj->Attrs == head);
    previousObject = obj;

    bool anyVertex = false;
    bool seenAttribute = false;
    const TZARK_Primitive* previousPrim = nullptr;
    for (const TZARK_Primitive* prim = obj->Prims; prim != nullptr; prim = prim->Next) {
      FUZZ_CHECK(prim->Prev == previousPrim);
      previousPrim = prim;
      FUZZ_CHECK(prim->Kind <= pkUVShade);
      // The current attribute is never reset, so primitives without one
      // come before all others in their object.
      if (prim->Attribute != nullptr) {
        FUZZ_CHECK(records.count(prim->Attribute) == 1);
        seenAttribute = true;
      } else {
        FUZZ_CHECK(!seenAttribute);
      }
      const bool hasNormal = prim->Kind == pkShade || prim->Kind == pkUVShade;
      const bool hasUV = prim->Kind == pkUVPoly || prim->Kind == pkUVShade;
      const TZARK_Vertex* previousVertex = nullptr;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
        FUZZ_CHECK(v->Prev == previousVertex);
        previousVertex = v;
        for (double x : {v->X, v->Y, v->Z, v->NX, v->NY, v->NZ, v->U, v->V}) {
          FUZZ_CHECK(std::isfinite(x));
        }
        if (!hasNormal) FUZZ_CHECK(v->NX == 0.0 && v->NY == 0.0 && v->NZ == 0.0);
        if (!hasUV) FUZZ_CHECK(v->U == 0.0 && v->V == 0.0);
        FUZZ_CHECK(obj->MinX <= v->X && v->X <= obj->MaxX);
        FUZZ_CHECK(obj->MinY <= v->Y && v->Y <= obj->MaxY);
        FUZZ_CHECK(obj->MinZ <= v->Z && v->Z <= obj->MaxZ);
        anyVertex = true;
      }
    }
    if (!anyVertex) {
      for (double bound : {obj->MinX, obj->MinY, obj->MinZ, obj->MaxX, obj->MaxY, obj->MaxZ}) {
        FUZZ_CHECK(bound == 0.0);
      }
    }
  }
}

// Everything a load leaves that a caller sees: the model (its text, the
// attribute chain, which record each primitive names, the boxes bit for bit),
// the message with its code and line, the line count, the error thrown.
std::string loadOutcome(std::string_view bytes) {
  std::ostringstream out;
  try {
    ShapePtr shape(loadShapeFromBytes(bytes));
    if (shape != nullptr) {
      struct Sink final : TextSink {
        bool write(const char* data, std::size_t size) noexcept override {
          text.append(data, size);
          return true;
        }
        std::string text;
      } sink;
      FUZZ_CHECK(writeShapeText(shape.get(), sink));
      out << sink.text << "\n";
      std::vector<const TZARK_Attribute*> chain;
      for (const TZARK_Attribute* a = shape->Attrs; a != nullptr; a = a->Next) {
        chain.push_back(a);
        out << a->Name << ' ';
      }
      for (const TZARK_Object* o = shape.get(); o != nullptr; o = o->Next) {
        out << "\n" << (o->Attrs == shape->Attrs);
        for (double d : {o->MinX, o->MinY, o->MinZ, o->MaxX, o->MaxY, o->MaxZ}) {
          std::uint64_t bits = 0;
          std::memcpy(&bits, &d, sizeof bits);
          out << ' ' << bits;
        }
        for (const TZARK_Primitive* p = o->Prims; p != nullptr; p = p->Next) {
          std::size_t index = chain.size() + (p->Attribute == nullptr ? 1 : 0);
          for (std::size_t i = 0; i < chain.size(); ++i) {
            if (chain[i] == p->Attribute) index = i;
          }
          out << ' ' << index;
        }
      }
    }
  } catch (const ZarkError& e) {
    out << typeid(e).name() << ' ' << e.what() << ' ' << e.lineNumber();
  }
  const ZarkSourceState& s = zarkSource();
  out << "\n"
      << s.ZarkMessage << ' ' << static_cast<int>(s.zarkMessageCode) << ' ' << s.zarkMessageLine
      << ' ' << s.LineCount << ' ' << s.ShapeFileOpen << ' ' << isLoadInProgress();
  return out.str();
}

void checkTwoThreads(std::string_view bytes) {
  const std::string one = loadOutcome(bytes);
  std::vector<std::uint64_t> splits;
  for (std::size_t i = 1; i < bytes.size() && splits.size() < 24; ++i) {
    if (bytes[i - 1] == '\r' || bytes[i - 1] == '\n') splits.push_back(i);
  }
  if (bytes.size() > 1) splits.push_back(bytes.size() / 2);
  for (const std::uint64_t at : splits) {
    detail::setSplitLoadForTesting(at, true);
    const std::string two = loadOutcome(bytes);
    detail::setSplitLoadForTesting(0);
    FUZZ_CHECK(two == one);
  }
  // The split point as the load finds it, from the middle on.
  if (bytes.size() > 1) {
    detail::setSplitLoadForTesting(bytes.size() / 2);
    const std::string found = loadOutcome(bytes);
    detail::setSplitLoadForTesting(0);
    FUZZ_CHECK(found == one);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = vemu::fuzz::asText(data, size);
  ZarkSourceState& s = zarkSource();
  const TokenSummary tokens = checkTokens(bytes);

  s.ZarkMessage = "left over";
  try {
    ShapePtr shape(loadShapeFromBytes(bytes));
    if (shape != nullptr) {
      FUZZ_CHECK(s.ZarkMessage.empty());
      FUZZ_CHECK(tokens.hasObj);
      // A load that succeeds has read the file to its end.
      FUZZ_CHECK(s.LineCount == tokens.lastLine);
      checkModel(shape.get());
    } else if (s.ZarkMessage.empty()) {
      FUZZ_CHECK(!tokens.hasObj);
    } else {
      const std::int32_t line = s.LineCount;
      FUZZ_CHECK(line >= 1 && line <= tokens.lastLine);
      FUZZ_CHECK(s.ZarkMessage == unknownFormatMessage(line) ||
                 s.ZarkMessage == grammarMessage(line));
    }
  } catch (const ConversionError& e) {
    FUZZ_CHECK(s.ZarkMessage.empty());
    FUZZ_CHECK(std::string_view(e.what()) == "'" + e.token() + "' は浮動小数点数ではありません");
  } catch (const OverflowError&) {
    FUZZ_CHECK(s.ZarkMessage.empty());
  }
  // Bytes in memory never fail to open or read: an InOutError (or anything
  // else) escapes and stops the run.
  FUZZ_CHECK(!s.ShapeFileOpen);
  FUZZ_CHECK(!isLoadInProgress());

  checkTwoThreads(bytes);
  return 0;
}
