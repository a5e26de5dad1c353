#pragma once

// The texture-check window: the selection drawn textured before and after
// the conversion, side by side, or its UV layout. It reads the main window's
// state whenever it draws, and draws only when something changed: a new
// file, a selection, Go, a turn, a new size. It never changes the model; the
// one thing it sets is the sphere's extent that Go converts with.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/main_commands.h"
#include "core/texture_view.h"
#include "file_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vemu::app {

// Reads the image at `path` as a texture (readTextureImage). On failure
// returns nothing and sets `error` to a message naming the file and saying
// why (missing, not an image, cut short, empty, too large).
std::optional<PixelImage> loadTextureImage(const QString& path, QString& error);

// One line saying what Go will do: the attributes, the vertex count, the
// range and d. `separator` is the range fields' decimal separator.
QString conversionSummaryText(const ConversionSummary& summary, char separator);

class TextureWindow;

// One of the two pictures: draws itself from the main window's state when
// its picture is stale, and turns both pictures on a drag.
class TexturePane final : public QWidget {
  Q_OBJECT

 public:
  TexturePane(TextureWindow& window, UvSource source, QWidget* parent);

  // The picture drawn last (its size is the pane's).
  const QImage& picture() const noexcept { return picture_; }
  // Marks the picture stale and asks for a repaint.
  void invalidate();
  // Draws the picture now if it is stale.
  void renderIfStale();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  TextureWindow& window_;
  UvSource source_;
  PixelImage pixels_;
  QImage picture_;
  QString note_;  // drawn over the picture: why it is empty
  bool stale_ = true;
  QPoint dragFrom_;
};

class TextureWindow final : public QWidget {
  Q_OBJECT

 public:
  // `commands` gives the main window's commands (null once they are gone);
  // `rows` is its attribute list. Both must outlive the window.
  TextureWindow(std::function<MainCommands*()> commands, const AttributeRows& rows,
                QWidget* parent = nullptr);

  // Replace the real dialog and message box, for tests.
  void setFileDialogRunner(FileDialogRunner runner) { runDialog_ = std::move(runner); }
  void setMessageSink(MessageSink sink) { showMessage_ = std::move(sink); }

  // Reads the main window's state again: both pictures and the summary line.
  void refresh();

  // Loads the texture at `path`, as the pick button does after its dialog.
  // A texture that cannot be read is refused with a message; the old one stays.
  bool loadTexture(const QString& path);
  // Back to the built-in texture.
  void useBuiltinTexture();

  const PixelImage& texture() const noexcept { return *texture_; }
  QString textureName() const;
  QString summaryText() const;
  const TexturePane& pane(UvSource source) const;

  // Rendering of one pane, for the panes.
  struct Picture {
    TextureRenderStats stats;
    QString note;  // empty, or why nothing is drawn
  };
  Picture render(PixelImage& target, UvSource source) const;

  // The turn shared by both panes; a change redraws both.
  void turnBy(double yawDegrees, double pitchDegrees);
  void zoomBy(double factor);
  void resetTurn();
  const TextureRenderOptions& options() const noexcept { return options_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void createControls();
  void optionsChanged();
  void pickTexture();
  void redrawPanes();
  void showMessage(const QString& text);

  std::function<MainCommands*()> commands_;
  const AttributeRows& rows_;
  FileDialogRunner runDialog_;
  MessageSink showMessage_;

  TextureRenderOptions options_;
  PixelImage builtin_;
  std::optional<PixelImage> picked_;  // the user's texture, if any
  const PixelImage* texture_ = &builtin_;
  QString texturePath_;  // the user's texture's file
  QString dialogPath_;   // where the pick dialog starts: the last file chosen

  QComboBox* viewChoice_ = nullptr;
  QComboBox* planeChoice_ = nullptr;
  QPushButton* pickButton_ = nullptr;
  QPushButton* builtinButton_ = nullptr;
  QCheckBox* bilinearBox_ = nullptr;
  QComboBox* extentChoice_ = nullptr;
  QLabel* textureLabel_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  TexturePane* before_ = nullptr;
  TexturePane* after_ = nullptr;
};

}  // namespace vemu::app
