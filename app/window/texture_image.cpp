/*
 * Reads a picture file into plain 32-bit pixels and wraps such pixels as a QImage for painting.
 * Reading goes from cheap checks on the file, through the size in its header, to decoding, and
 * stops with a message at the first failure. While a picture is read, Qt's log messages are
 * caught, because for some damaged files they are the only sign of trouble.
 */
#include "texture_image.h"

#include <QFileInfo>
#include <QImageReader>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/picture_module.h"

namespace vemu::app {
namespace {

// The image plugins report damaged data only as log messages (the JPEG
// reader still returns the part it decoded): collect them while one picture
// is read.
std::vector<std::string>* collectedMessages = nullptr;

// Debug and info messages are dropped; warnings and worse count as signs of damage.
void collectMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (collectedMessages != nullptr && type != QtDebugMsg && type != QtInfoMsg) {
    collectedMessages->push_back(message.toStdString());
  }
}

// Catches Qt's messages for as long as it lives. The handler and the pointer are global, so only
// one collector may exist at a time.
class MessageCollector {
 public:
  MessageCollector() : previous_(qInstallMessageHandler(collectMessage)) {
    collectedMessages = &messages;
  }
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;
  ~MessageCollector() {
    // The pointer is cleared first, so a message arriving before the old handler is back cannot
    // reach the dying vector.
    collectedMessages = nullptr;
    qInstallMessageHandler(previous_);
  }
  std::vector<std::string> messages;

 private:
  QtMessageHandler previous_;
};

// Plugin messages may hold line breaks, and the error is meant to be a single line.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// On failure `image` keeps its old content and `error` holds the reason.
bool readTextureImage(const QString& path, PixelImage& image, std::string& error) {
  using pictures::kMaxImageBytes;
  using pictures::kMaxImageSide;
  const QFileInfo info(path);
  if (!info.exists()) {
    error = "no such file";
    return false;
  }
  if (!info.isFile()) {
    error = "not a file";
    return false;
  }
  // Caught here for a clearer message; an empty file would otherwise be called an unknown format.
  if (info.size() == 0) {
    error = "the file is empty";
    return false;
  }
  // Must exist before the reader does its work, so that messages from the format check and the
  // header are caught as well.
  MessageCollector collector;
  // Qt's own guard against decoding bombs, in MiB, behind the checks below.
  QImageReader::setAllocationLimit(static_cast<int>(kMaxImageBytes / (std::int64_t{1024} * 1024)));
  QImageReader reader(path);
  if (!reader.canRead()) {
    error = "not a picture in a format this program reads";
    return false;
  }
  const QSize size = reader.size();
  // The size comes from the header, before any pixel is decoded. At 4 bytes a pixel, 1000 x 500
  // counts as 2,000,000 bytes.
  if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
                         4LL * size.width() * size.height() > kMaxImageBytes)) {
    error = "the picture is too large (" + std::to_string(size.width()) + " x " +
            std::to_string(size.height()) + " pixels; at most " + std::to_string(kMaxImageSide) +
            " a side and " + std::to_string(kMaxImageBytes / (std::int64_t{1024} * 1024)) +
            " MiB decoded)";
    return false;
  }
  QImage decoded;
  if (!reader.read(&decoded) || decoded.isNull()) {
    error = "cannot read the picture: " + reader.errorString().toStdString();
    if (!collector.messages.empty()) error += " (" + collector.messages.front() + ")";
    error = oneLine(error);
    return false;
  }
  // A read can succeed and still have logged a warning; such a picture is refused rather than
  // shown in part.
  if (!collector.messages.empty()) {
    error = oneLine("the picture is damaged or cut short: " + collector.messages.front());
    return false;
  }
  if (decoded.width() <= 0 || decoded.height() <= 0) {
    error = "the picture has no pixels";
    return false;
  }
  // Needed for formats whose header gave no size above.
  if (decoded.width() > kMaxImageSide || decoded.height() > kMaxImageSide) {
    error = "the picture is too large";
    return false;
  }
  decoded = decoded.convertToFormat(QImage::Format_ARGB32);
  PixelImage result;
  result.width = decoded.width();
  result.height = decoded.height();
  const auto width = static_cast<std::size_t>(result.width);
  result.pixels.resize(width * static_cast<std::size_t>(result.height));
  for (int y = 0; y < result.height; ++y) {
    std::memcpy(result.pixels.data() + static_cast<std::size_t>(y) * width,
                decoded.constScanLine(y), width * 4);
  }
  image = std::move(result);
  return true;
}

// Borrows the pixels without copying, so `image` must outlive the result and must not be resized
// meanwhile. Too few pixels or an empty size give a null QImage.
QImage wrapPixels(const PixelImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() <
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    return {};
  }
  return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                qsizetype{image.width} * 4, QImage::Format_ARGB32);
}

}  // namespace vemu::app
