/*
 * Reads a picture file into packed 32-bit ARGB pixels, and wraps such pixels as a QImage again.
 * Reading goes from cheap checks to costly ones: the file itself, its format, the size its header
 * states, then decoding. Warnings logged by Qt meanwhile count as damage; they arrive through a
 * process-wide message handler and a shared pointer, so two reads must not overlap.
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

void collectMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (collectedMessages != nullptr && type != QtDebugMsg && type != QtInfoMsg) {
    collectedMessages->push_back(message.toStdString());
  }
}

class MessageCollector {
 public:
  // The handler goes in before the pointer is set and comes out after it is cleared;
  // collectMessage drops whatever arrives in between because it tests for null.
  MessageCollector() : previous_(qInstallMessageHandler(collectMessage)) {
    collectedMessages = &messages;
  }
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;
  ~MessageCollector() {
    collectedMessages = nullptr;
    qInstallMessageHandler(previous_);
  }
  std::vector<std::string> messages;

 private:
  QtMessageHandler previous_;
};

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

bool readTextureImage(const QString& path, PixelImage& image, pictures::PictureProblem& problem) {
  using pictures::kMaxImageBytes;
  using pictures::kMaxImageSide;
  using Kind = pictures::PictureProblem::Kind;
  // Clears the whole problem first, so no width, height or detail of an earlier refusal remains.
  const auto refuse = [&problem](Kind kind, std::string detail = {}) {
    problem = {};
    problem.kind = kind;
    problem.detail = oneLine(std::move(detail));
    return false;
  };
  const QFileInfo info(path);
  if (!info.exists()) return refuse(Kind::kNoSuchFile);
  if (!info.isFile()) return refuse(Kind::kNotAFile);
  if (info.size() == 0) return refuse(Kind::kEmptyFile);
  // Lives until the function returns, so every return below also puts the former handler back.
  MessageCollector collector;
  // Qt's own guard against decoding bombs, in MiB, behind the checks below.
  QImageReader::setAllocationLimit(static_cast<int>(kMaxImageBytes / (std::int64_t{1024} * 1024)));
  QImageReader reader(path);
  if (!reader.canRead()) return refuse(Kind::kUnknownFormat);
  const QSize size = reader.size();
  // A format may not tell its size before decoding; the size is then invalid and the test after
  // decoding decides. 4LL makes the product 64-bit: 30000 by 30000 pixels need 3,600,000,000
  // bytes, too many for a 32-bit int.
  if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
                         4LL * size.width() * size.height() > kMaxImageBytes)) {
    // The sizes are filled in after this call, which would otherwise reset them.
    refuse(Kind::kTooLarge);
    problem.width = size.width();
    problem.height = size.height();
    return false;
  }
  QImage decoded;
  if (!reader.read(&decoded) || decoded.isNull()) {
    std::string detail = reader.errorString().toStdString();
    if (!collector.messages.empty()) detail += " (" + collector.messages.front() + ")";
    return refuse(Kind::kCannotDecode, std::move(detail));
  }
  // The read succeeded here, yet a logged warning means the pixels may be incomplete, so the
  // picture is refused.
  if (!collector.messages.empty()) return refuse(Kind::kDamaged, collector.messages.front());
  if (decoded.width() <= 0 || decoded.height() <= 0) return refuse(Kind::kNoPixels);
  if (decoded.width() > kMaxImageSide || decoded.height() > kMaxImageSide) {
    return refuse(Kind::kTooLarge);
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
  // Assigned only on success: a refused read leaves the caller's image as it was.
  image = std::move(result);
  return true;
}

// The QImage borrows the pixels without copying them, so `image` must outlive it and keep its
// buffer in place. Sizes that are not positive, or too few pixels, give a null QImage.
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
