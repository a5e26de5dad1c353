// The module behind `vemu-cli preview` and `vemu-cli texture`: the previews'
// canvases, the picture reader and the PNG writer, the only parts of the tool
// that need Qt.

#include "core/preview_module.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <array>
#include <cstring>
#include <memory>

#include "qimage_canvas.h"

namespace {

using vemu::app::QImageCanvas;

// QSaveFile writes to a temporary file and puts it in place of the target on commit, so a failure
// midway leaves an existing file as it was.
bool writePng(const QImage& image, const std::string& path, std::string& error) {
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString().toStdString();
    return false;
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) {
    error = writer.errorString().toStdString();
    // Drops the partial data, so that it can never be committed over the target.
    file.cancelWriting();
    return false;
  }
  // Errors such as a full disk may show up only here, so success is reported after the commit and
  // not after the write.
  if (!file.commit()) {
    error = file.errorString().toStdString();
    return false;
  }
  return true;
}

// Holds one canvas for each view and joins them into a single sheet when saved.
class QtPreviewSheet final : public vemu::preview::PreviewSheet {
 public:
  QtPreviewSheet() {
    for (auto& canvas : canvases_) {
      canvas = std::make_unique<QImageCanvas>(vemu::app::kPreviewSize, vemu::app::kPreviewSize);
    }
  }

  // The kind is used directly as an index, so its values must stay within the three canvases.
  vemu::app::Canvas& viewCanvas(vemu::app::TViewKind kind) override { return *canvases_[kind]; }

  bool savePng(const std::string& path, std::string& error) override {
    // image() ends any painting in progress on a canvas, so the sheet holds everything drawn so
    // far.
    const QImage sheet = vemu::app::LayOutPreviews(canvases_[vemu::app::vkXY]->image(),
                                                   canvases_[vemu::app::vkXZ]->image(),
                                                   canvases_[vemu::app::vkYZ]->image());
    return writePng(sheet, path, error);
  }

 private:
  std::array<std::unique_ptr<QImageCanvas>, 3> canvases_;
};

class QtImageFiles final : public vemu::preview::ImageFiles {
 public:
  // Checks the size twice: as the header states it, before memory is spent, and again after
  // decoding. `image` is assigned only on success; on failure it keeps its old content and `error`
  // says why.
  bool loadImage(const std::string& path, vemu::app::PixelImage& image,
                 std::string& error) override {
    using vemu::preview::kMaxImageBytes;
    using vemu::preview::kMaxImageSide;
    // Paths arrive as bytes in the file system's encoding, so they go through decodeName and not a
    // plain text conversion.
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (!QFileInfo(name).isFile()) {
      error = QFileInfo::exists(name) ? "not a file" : "no such file";
      return false;
    }
    // Qt's own guard against decoding bombs, in MiB, on top of the checks below.
    QImageReader::setAllocationLimit(static_cast<int>(kMaxImageBytes / (1024 * 1024)));
    QImageReader reader(name);
    const QSize size = reader.size();
    if (!reader.canRead()) {
      error = "not a picture in a format this program reads";
      return false;
    }
    // Some formats give no size before decoding; an invalid size skips this test and leaves it to
    // the one after the read. The 4LL makes the product 64-bit, at 4 bytes a pixel.
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
                           4LL * size.width() * size.height() > kMaxImageBytes)) {
      error = "the picture is too large (" + std::to_string(size.width()) + " x " +
              std::to_string(size.height()) + " pixels; at most " + std::to_string(kMaxImageSide) +
              " a side and " + std::to_string(kMaxImageBytes / (1024 * 1024)) + " MiB)";
      return false;
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
      error = "cannot read the picture: " + reader.errorString().toStdString();
      return false;
    }
    if (decoded.width() <= 0 || decoded.height() <= 0) {
      error = "the picture has no pixels";
      return false;
    }
    if (decoded.width() > kMaxImageSide || decoded.height() > kMaxImageSide) {
      error = "the picture is too large";
      return false;
    }
    // One known format of 4 bytes a pixel, whatever the file held, so that the rows can be copied
    // as they are.
    decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    vemu::app::PixelImage result;
    result.width = decoded.width();
    result.height = decoded.height();
    result.pixels.resize(static_cast<std::size_t>(result.width) *
                         static_cast<std::size_t>(result.height));
    // Copied row by row through constScanLine, so the result does not depend on how QImage spaces
    // its lines.
    for (int y = 0; y < result.height; ++y) {
      std::memcpy(result.pixels.data() +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(result.width),
                  decoded.constScanLine(y), static_cast<std::size_t>(result.width) * 4);
    }
    image = std::move(result);
    return true;
  }

  bool savePng(const std::string& path, const vemu::app::PixelImage& image,
               std::string& error) override {
    // The number of pixels must match exactly, because the wrapper below reads width * height of
    // them without further checks.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
      error = "no picture to write";
      return false;
    }
    // The pixels are already in QImage's ARGB32 layout: wrapped, not copied.
    const QImage wrapped(reinterpret_cast<const uchar*>(image.pixels.data()), image.width,
                         image.height, image.width * 4, QImage::Format_ARGB32);
    return writePng(wrapped, path, error);
  }
};

}  // namespace

// C linkage keeps the symbol's name plain, so it can be looked up by name. A different version
// gets null instead of an object whose interface may not match; otherwise the caller owns the new
// object.
extern "C" __attribute__((visibility("default"))) vemu::preview::ImageFiles*
vemu_image_files_create(int version) {
  if (version != vemu::preview::kPreviewModuleVersion) return nullptr;
  return new QtImageFiles;
}

extern "C" __attribute__((visibility("default"))) vemu::preview::PreviewSheet* vemu_preview_create(
    int version) {
  // The same version rule and ownership as for vemu_image_files_create.
  if (version != vemu::preview::kPreviewModuleVersion) return nullptr;
  return new QtPreviewSheet;
}
