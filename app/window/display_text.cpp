/*
 * Turns byte strings into QString for display, names from Shift-JIS by way of UTF-8, messages
 * straight from UTF-8.
 */
#include "display_text.h"

#include "core/shift_jis.h"

namespace vemu::app {

QString shiftJisToDisplay(const std::string& bytes) {
  const std::string text = shiftJisToUtf8(bytes);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString messageToDisplay(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace vemu::app
