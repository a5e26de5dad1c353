#include "display_text.h"

#include <QStringDecoder>

namespace vemu::app {
namespace {

bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

void appendEscaped(QString& out, unsigned char c) {
  out += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, u'0');
}

// Decodes `bytes` whole; nothing when the decoder meets any invalid byte.
bool decodeStrict(QByteArrayView bytes, QString& out) {
  QStringDecoder decoder("Shift_JIS", QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) return false;
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return false;
  // A decoder may report an unmapped code by a substitute instead of an error.
  if (text.contains(QChar(0x1A)) || text.contains(QChar::ReplacementCharacter)) return false;
  out = text;
  return true;
}

}  // namespace

QString shiftJisToDisplay(const std::string& bytes) {
  const QByteArrayView all(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text;
  if (decodeStrict(all, text)) return text;

  // Some byte is not Shift-JIS: keep every valid character and escape the rest.
  text.clear();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = data[i];
    if (c >= 0x20 && c < 0x7F) {
      text += QChar(c == 0x5C ? u'\\' : char16_t{c});
      ++i;
      continue;
    }
    const std::size_t length = isLeadByte(c) && i + 1 < size && isTrailByte(data[i + 1]) ? 2
                               : (c >= 0xA1 && c <= 0xDF)                                ? 1
                                                                                         : 0;
    QString piece;
    if (length > 0 &&
        decodeStrict(QByteArrayView(bytes.data() + i, static_cast<qsizetype>(length)), piece)) {
      text += piece;
      i += length;
      continue;
    }
    appendEscaped(text, c);
    ++i;
  }
  return text;
}

QString messageToDisplay(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace vemu::app
