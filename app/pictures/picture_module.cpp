// The module behind `vemu-cli preview` and `vemu-cli texture`: the previews'
// canvases, the picture reader and writer, the only parts of the tool that
// need Qt.

#include "core/picture_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "qimage_canvas.h"
#include "texture_image.h"

namespace {

using vemu::app::QImageCanvas;

using vemu::pictures::PictureProblem;
using Kind = PictureProblem::Kind;

bool refuse(PictureProblem& problem, Kind kind, std::string detail = {}) {
  problem = {};
  problem.kind = kind;
  problem.detail = std::move(detail);
  return false;
}

// The format a picture at `path` is written in: the extension's, lower case;
// PNG without one. Empty when Qt cannot write that format here.
QByteArray writableFormat(const std::string& path, PictureProblem& problem) {
  const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0) return "png";  // ".png" alone is a hidden file's name, not an extension
  QByteArray format = name.mid(dot + 1).toLower().toUtf8();
  const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
  if (formats.contains(format)) return format;
  QByteArray list;
  for (const QByteArray& known : formats) list += (list.isEmpty() ? "" : ", ") + known;
  refuse(problem, Kind::kCannotWriteType, name.mid(dot + 1).toStdString());
  problem.formats = list.toStdString();
  return {};
}

bool writeImage(const QImage& image, const std::string& path, PictureProblem& problem) {
  const QByteArray format = writableFormat(path, problem);
  if (format.isEmpty()) return false;
  if (path == "-") {
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly)) {
      return refuse(problem, Kind::kCannotWriteStandardOutput);
    }
    QImageWriter writer(&out, format);
    if (!writer.write(image) || !out.flush()) {
      return refuse(problem, Kind::kCannotWriteStandardOutput);
    }
    return true;
  }
  // The picture goes to a temporary file renamed over the target: that would
  // put a plain file in the place of a device, a pipe or a folder.
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    return refuse(problem,
                  S_ISDIR(target.st_mode) ? Kind::kTargetIsFolder : Kind::kTargetNotRegular);
  }
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::WriteOnly)) {
    return refuse(problem, Kind::kCannotWrite, file.errorString().toStdString());
  }
  QImageWriter writer(&file, format);
  if (!writer.write(image)) {
    refuse(problem, Kind::kCannotWrite, writer.errorString().toStdString());
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    return refuse(problem, Kind::kCannotWrite, file.errorString().toStdString());
  }
  return true;
}

class QtPreviewSheet final : public vemu::pictures::PreviewSheet {
 public:
  QtPreviewSheet() {
    for (auto& canvas : canvases_) {
      canvas = std::make_unique<QImageCanvas>(vemu::app::kPreviewSize, vemu::app::kPreviewSize);
    }
  }

  vemu::app::Canvas& viewCanvas(vemu::app::TViewKind kind) override { return *canvases_[kind]; }

  bool saveImage(const std::string& path, PictureProblem& problem) override {
    const QImage sheet = vemu::app::layOutPreviews(canvases_[vemu::app::vkXY]->image(),
                                                   canvases_[vemu::app::vkXZ]->image(),
                                                   canvases_[vemu::app::vkYZ]->image());
    return writeImage(sheet, path, problem);
  }

 private:
  std::array<std::unique_ptr<QImageCanvas>, 3> canvases_;
};

class QtImageFiles final : public vemu::pictures::ImageFiles {
 public:
  bool loadImage(const std::string& path, vemu::app::PixelImage& image,
                 PictureProblem& problem) override {
    // libpng reports a cut-short file straight to stderr, past Qt's message
    // handler; the tool's contract is one line there, its own.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
    const bool read = vemu::app::readTextureImage(
        QFile::decodeName(QByteArray::fromStdString(path)), image, problem);
    std::fflush(stderr);
    if (savedStderr >= 0) {
      dup2(savedStderr, STDERR_FILENO);
      close(savedStderr);
    }
    if (devNull >= 0) close(devNull);
    return read;
  }

  bool canWrite(const std::string& path, PictureProblem& problem) override {
    return !writableFormat(path, problem).isEmpty();
  }

  bool saveImage(const std::string& path, const vemu::app::PixelImage& image,
                 PictureProblem& problem) override {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
      return refuse(problem, Kind::kNothingToWrite);
    }
    return writeImage(vemu::app::wrapPixels(image), path, problem);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) vemu::pictures::ImageFiles*
vemu_image_files_create(int version) {
  if (version != vemu::pictures::kPictureModuleVersion) return nullptr;
  return new QtImageFiles;
}

extern "C" __attribute__((visibility("default"))) vemu::pictures::PreviewSheet* vemu_preview_create(
    int version) {
  if (version != vemu::pictures::kPictureModuleVersion) return nullptr;
  return new QtPreviewSheet;
}
