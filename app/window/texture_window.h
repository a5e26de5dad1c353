#pragma once

// The texture-check window: the selection drawn textured before and after
// the conversion, side by side, or its UV layout. Its logic is
// TextureCommands; the window implements TextureCheckView, forwards its
// controls' signals, and draws a picture only when it is stale: after a new
// file, a selection, Go, a turn, a new size. The stale pictures are drawn
// together as one long step, once the event that made them stale is over;
// until then the panes show what they showed.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/main_commands.h"
#include "core/texture_check_view.h"
#include "core/texture_commands.h"
#include "core/texture_view.h"
#include "file_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vemu::app {

// One line saying what Go will do: the attributes, the vertex count, the
// range and d. `separator` is the range fields' decimal separator.
QString conversionSummaryText(const ConversionSummary& summary, char separator);

// The hint under the sphere's choices when classic meets normalised V (and
// the converted V is narrower than the file's); empty otherwise.
QString sphereHintText(const ConversionSummary& summary, char decimalSeparator);

class TextureWindow;

// One of the two pictures: shows the picture drawn last, asks the window
// to draw it anew when it is stale, and turns both pictures on a drag.
class TexturePane final : public QWidget {
  Q_OBJECT

 public:
  TexturePane(TextureWindow& window, UvSource source, QWidget* parent);

  // The picture drawn last (its size is the pane's, unless the pane was
  // resized since).
  const QImage& picture() const noexcept { return picture_; }
  UvSource source() const noexcept { return source_; }
  // Marks the picture stale and asks the window to draw it.
  void invalidate();
  bool isStale() const noexcept { return stale_; }
  // The drawing of a new picture begins: changes from now on make it stale
  // again.
  void startDrawing() { stale_ = false; }
  // Shows `pixels` (which the pane keeps) with `note` over them.
  void setPicture(PixelImage pixels, const QString& note);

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

class TextureWindow final : public QWidget, private TextureCheckView {
  Q_OBJECT

 public:
  // `commands` gives the main window's commands (null once they are gone).
  explicit TextureWindow(std::function<MainCommands*()> commands, QWidget* parent = nullptr);

  // Replace the real dialog and message box, for tests.
  void setFileDialogRunner(FileDialogRunner runner) { runDialog_ = std::move(runner); }
  void setMessageSink(MessageSink sink) { showMessage_ = std::move(sink); }

  // While `heldBack` says so (the main window's long step may be changing
  // the model), the panes paint their last pictures and draw nothing new.
  void setHeldBack(std::function<bool()> heldBack) { heldBack_ = std::move(heldBack); }
  bool isHeldBack() const { return heldBack_ && heldBack_(); }

  // Runs the drawing of the pictures as a long step (the main window's
  // runLongStep); until set, here and now.
  using LongStepRunner = std::function<void(StepProgress&, const std::function<void()>&)>;
  void setLongStepRunner(LongStepRunner runner) { runStep_ = std::move(runner); }

  // Draws the stale pictures now, as one long step, unless the window is
  // hidden, held back or drawing already. False when the user cancelled it:
  // the pictures and the choices stay as they were before.
  bool drawPictures();
  // Whether a stale picture waits to be drawn.
  bool isDrawPending() const;
  // Whether the pictures are being drawn (a long step under way).
  bool isDrawing() const noexcept { return drawing_; }

  // The texture check's state and commands.
  TextureCommands& commands() noexcept { return commands_; }
  const TextureCommands& commands() const noexcept { return commands_; }

  // Reads the main window's state again: both pictures and the summary line.
  void refresh() { commands_.refresh(); }

  // Loads the texture at `path`, as the pick button does after its dialog.
  // A texture that cannot be read is refused with a message; the old one stays.
  bool loadTexture(const QString& path);

  const PixelImage& texture() const noexcept { return commands_.texture(); }
  QString textureName() const;
  QString summaryText() const;
  // The line under the summary when the classic extent meets normalised V;
  // empty otherwise.
  QString hintText() const;
  // The units detected in the data, as shown beside the extent.
  QString detectedUnitsText() const;
  const TexturePane& pane(UvSource source) const;
  const TextureRenderOptions& options() const noexcept { return commands_.options(); }

  // Asks for the stale pictures to be drawn once the event loop is back.
  void scheduleDrawing();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // TextureCheckView.
  std::optional<std::string> runTextureDialog(const std::string& proposedPath) override;
  std::optional<PixelImage> readTexture(const std::string& path, std::string& reason) override;
  void showTextureRefused(const std::string& path, const std::string& reason) override;
  void showTexture(const std::string& path) override;
  void showSphereOptions(const SphereOptions& options) override;
  void showUvUnits(UvUnitsChoice choice, std::optional<UvUnits> detected) override;
  void showSummary(const std::optional<ConversionSummary>& summary, char decimalSeparator) override;
  void redrawPictures() override;
  void showDrawOptions(const TextureRenderOptions& options) override;
  void runLongStep(StepProgress& progress, const std::function<void()>& work) override;

  // Why a picture shows nothing, or empty.
  QString noteOf(const TexturePicture& picture) const;
  void createControls();
  void viewChanged();

  FileDialogRunner runDialog_;
  MessageSink showMessage_;
  std::function<bool()> heldBack_;
  LongStepRunner runStep_;
  bool drawing_ = false;
  bool drawingScheduled_ = false;
  TextureCommands commands_;

  QComboBox* viewChoice_ = nullptr;
  QComboBox* planeChoice_ = nullptr;
  QPushButton* pickButton_ = nullptr;
  QPushButton* builtinButton_ = nullptr;
  QCheckBox* bilinearBox_ = nullptr;
  QComboBox* extentChoice_ = nullptr;
  QComboBox* rangeChoice_ = nullptr;
  // The poles the two fields give, when they make a sphere.
  std::optional<Poles> fieldPoles() const;
  QCheckBox* polesBox_ = nullptr;  // poles of one's own, from the two fields
  QLineEdit* poleBottom_ = nullptr;
  QLineEdit* poleTop_ = nullptr;
  QComboBox* uvUnitsChoice_ = nullptr;
  QLabel* detectedUnitsLabel_ = nullptr;
  QLabel* textureLabel_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  QLabel* hintLabel_ = nullptr;
  TexturePane* before_ = nullptr;
  TexturePane* after_ = nullptr;
};

}  // namespace vemu::app
