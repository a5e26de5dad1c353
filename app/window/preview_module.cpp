// The module behind `vemu-cli preview`: the previews' canvases and the PNG
// writer, the only parts of the tool that need Qt.

#include "core/preview_module.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <array>
#include <memory>

#include "qimage_canvas.h"

namespace {

using vemu::app::QImageCanvas;

class QtPreviewSheet final : public vemu::preview::PreviewSheet {
 public:
  QtPreviewSheet() {
    for (auto& canvas : canvases_) {
      canvas = std::make_unique<QImageCanvas>(vemu::app::kPreviewSize, vemu::app::kPreviewSize);
    }
  }

  vemu::app::Canvas& viewCanvas(vemu::app::TViewKind kind) override { return *canvases_[kind]; }

  bool savePng(const std::string& path, std::string& error) override {
    const QImage sheet = vemu::app::LayOutPreviews(canvases_[vemu::app::vkXY]->image(),
                                                   canvases_[vemu::app::vkXZ]->image(),
                                                   canvases_[vemu::app::vkYZ]->image());
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::WriteOnly)) {
      error = file.errorString().toStdString();
      return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(sheet)) {
      error = writer.errorString().toStdString();
      file.cancelWriting();
      return false;
    }
    if (!file.commit()) {
      error = file.errorString().toStdString();
      return false;
    }
    return true;
  }

 private:
  std::array<std::unique_ptr<QImageCanvas>, 3> canvases_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) vemu::preview::PreviewSheet* vemu_preview_create(
    int version) {
  if (version != vemu::preview::kPreviewModuleVersion) return nullptr;
  return new QtPreviewSheet;
}
