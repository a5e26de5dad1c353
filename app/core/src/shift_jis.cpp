#include "core/shift_jis.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace vemu::app {
namespace {

bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// One conversion descriptor for a call; glibc's "CP932" is the mapping with
// the vendor extensions (its "SHIFT_JIS" is strict JIS and maps 0x5C to a
// yen sign).
class Decoder {
 public:
  Decoder() : cd_(iconv_open("UTF-8", "CP932")) {}
  ~Decoder() {
    if (isValid()) iconv_close(cd_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // iconv_open reports a failure as (iconv_t)-1.
  bool isValid() const {
    return cd_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }

  // Appends `bytes` decoded to `out`; false, with `out` as it was, when any
  // byte is not part of a valid character.
  bool decode(std::string_view bytes, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::array<char, 256> chunk{};
    while (inLeft > 0) {
      char* next = chunk.data();
      std::size_t outLeft = chunk.size();
      const std::size_t done = iconv(cd_, &in, &inLeft, &next, &outLeft);
      out.append(chunk.data(), static_cast<std::size_t>(next - chunk.data()));
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
        out.resize(start);
        return false;
      }
    }
    return true;
  }

 private:
  iconv_t cd_;
};

void appendEscaped(std::string& out, unsigned char c) {
  std::array<char, 5> text{};
  std::snprintf(text.data(), text.size(), "\\x%02X", static_cast<unsigned>(c));
  out += text.data();
}

}  // namespace

std::string shiftJisToUtf8(std::string_view bytes) {
  // Opened once a thread: a list of many thousand names decodes each one.
  thread_local Decoder decoder;
  std::string text;
  if (decoder.isValid() && decoder.decode(bytes, text)) return text;

  text.clear();
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = isLeadByte(c) && i + 1 < bytes.size() &&
                                       isTrailByte(static_cast<unsigned char>(bytes[i + 1]))
                                   ? 2
                               : (c >= 0xA1 && c <= 0xDF) ? 1
                                                          : 0;
    if (length > 0 && decoder.isValid() && decoder.decode(bytes.substr(i, length), text)) {
      i += length;
      continue;
    }
    appendEscaped(text, c);
    ++i;
  }
  return text;
}

}  // namespace vemu::app
