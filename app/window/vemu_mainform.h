#pragma once

// The converter's main window: its fixed layout, colours and fonts on Qt
// Widgets, the three preview bitmaps, and the two file dialogs. It implements MainView and hands
// every command to MainCommands.

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attribute_list.h"
#include "core/main_commands.h"
#include "core/main_view.h"
#include "core/recent_files.h"
#include "file_dialogs.h"
#include "long_step_progress.h"
#include "qimage_canvas.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPainter;
class QProgressDialog;
class QPushButton;
class QSettings;

namespace vemu::app {

class FolderConversion;
class PreviewBox;
class TextureWindow;

class TVemu_mainform final : public QWidget, public MainView {
  Q_OBJECT

 public:
  explicit TVemu_mainform(QWidget* parent = nullptr);
  ~TVemu_mainform() override;

  // Replace the real dialogs and message boxes, for tests.
  void setFileDialogRunner(FileDialogRunner runner) { runDialog_ = std::move(runner); }
  void setMessageSink(MessageSink sink) { showMessage_ = std::move(sink); }
  void setQuestionRunner(QuestionRunner runner) { askQuestion_ = std::move(runner); }
  // Asks for the sphere's poles, starting from `start`; nothing on Cancel.
  using PolesRunner = std::function<std::optional<Poles>(const Poles& start)>;
  void setPolesRunner(PolesRunner runner) { askPoles_ = std::move(runner); }

  // Go's context menu: how Go fits the sphere (extent, range scope, poles of
  // one's own) and, when it applies, the hint about the classic extent (the
  // choices the texture-check window shows), then whether Go keeps the
  // layout of the file it opened.
  QMenu* makeSphereMenu();

  // File → Recent: the shapes last opened, newest first (RecentFiles), in
  // the open button's context menu and under Ctrl+R. Choosing one opens it
  // as openPath does; a file no longer there gives the open's message and
  // leaves the list.
  QMenu* makeRecentMenu();
  // Where the list is kept between runs: `settings`, read now and written at
  // each change. Until set, the program's own settings (QSettings()), read
  // at the first use.
  void setSettings(std::unique_ptr<QSettings> settings);
  const RecentFiles& recentFiles();

  // The command logic and its state; null once releaseState has run.
  MainCommands* commands() noexcept { return commands_.get(); }

  // Opens `path` as the open button does, without its dialog (a file named
  // on the command line or dropped onto the window). The open dialog then
  // proposes that file, and so does the next Go.
  void openPath(const QString& path);

  // The end of the program: releases the model and the attribute index
  // while the windows still exist. The window shows on, but no longer acts.
  void releaseState();

  // MainView.
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& text) override;
  std::optional<std::string> runOpenDialog() override;
  std::string openDialogFileName() const override { return openFileName_; }
  void setOpenDialogFileName(const std::string& path) override { openFileName_ = path; }
  std::optional<std::string> runSaveDialog() override;
  std::optional<std::string> runExportDialog(const std::string& proposed) override;
  bool encodePng(const PixelImage& image, std::string& bytes) override;
  std::string saveDialogFileName() const override { return saveFileName_; }
  void setSaveDialogFileName(const std::string& path) override { saveFileName_ = path; }
  void setGoEnabled(bool enabled) override;
  void showAttributeRows(const AttributeRows& rows) override { listRows_->showRows(rows); }
  void showAttributeSelection(const AttributeRows& rows) override {
    listRows_->showSelection(rows);
  }
  std::vector<bool> attributeSelection() const override { return listRows_->userSelection(); }
  void setRangeText(RangeField field, const std::string& text) override;
  Canvas& viewCanvas(TViewKind kind) override { return *bitmaps_[kind]; }
  void showView(TViewKind kind) override;
  void setBusy(bool busy) override;
  void runLongStep(StepProgress& progress, const std::function<void()>& work) override;
  void showMessage(const std::string& text) override;
  bool askYesNo(const std::string& question) override;
  // The status line is a row of its own under the designed layout: the
  // window grows by it when it first has something to say.
  void showStatus(const std::string& text) override;
  void fileOpened(const std::string& path) override;

  // The bitmap behind a preview, as drawn so far.
  const QImage& bitmap(TViewKind kind) const { return bitmaps_[kind]->image(); }

  // Shows the texture-check window (the previews' context menu, Ctrl+T),
  // made at first use beside this window; it follows every command.
  void showTextureWindow();
  // The export command: the model as it stands, with the texture check's
  // picture when one was chosen.
  void exportShape();
  // The texture-check window, or null before it was first shown.
  TextureWindow* textureWindow() const;

  // "Convert a folder…" (the open button's context menu, Ctrl+Shift+O, a
  // folder dropped on the window): its dialog, `input` prefilled.
  void convertFolder(const QString& input = {});
  FolderConversion* folderConversion() const { return folders_; }

  // The progress box of the long step under way, once it shows (after
  // LongStepProgress::kDelayMs); null otherwise.
  QProgressDialog* progressBox() const;

 protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createControls();
  // Runs one command of MainCommands, then shows the list's selection.
  template <typename Command>
  void command(Command&& run);
  void ViewXYPaint(QPainter& painter);
  void ViewXZPaint(QPainter& painter);
  void ViewYZPaint(QPainter& painter);
  void readDecimalSeparator();
  // What a preview paints: its bitmap, or the copy taken while a long step
  // may draw into it.
  const QImage& shownBitmap(TViewKind kind) const;
  std::optional<std::string> runDialog(FileDialogRequest request, std::string& proposed);
  void changeSphereOptions(const std::function<void(SphereOptions&)>& change);
  // The Recent menu with "Convert a folder…", popped up at `at` (global).
  void popUpRecentMenu(const QPoint& at);
  void openRecent(const std::string& path);
  QSettings& settings();
  void keepRecentFiles();

  // The preview bitmaps exist as long as the window, black at first.
  std::array<std::unique_ptr<QImageCanvas>, 3> bitmaps_;
  std::array<QImage, 3> frozen_;  // null unless a long step runs
  bool stepRunning_ = false;

  QPushButton* OpenSuf = nullptr;
  QListWidget* AttributeList = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* AllSelect = nullptr;
  QLineEdit* VMin = nullptr;
  QLineEdit* UMin = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  PreviewBox* ViewXY = nullptr;
  PreviewBox* ViewXZ = nullptr;
  PreviewBox* ViewYZ = nullptr;
  QFrame* Bevel1 = nullptr;
  QFrame* Bevel2 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* VMax = nullptr;
  QLineEdit* UMax = nullptr;
  QPushButton* Go = nullptr;
  QLabel* StatusLine = nullptr;  // hidden until Go has saved

  std::unique_ptr<AttributeListMirror> listRows_;
  std::string caption_;
  std::string openFileName_;  // the open dialog's proposed (last chosen) path
  std::string saveFileName_;  // the save dialog's
  FileDialogRunner runDialog_;
  MessageSink showMessage_;
  QuestionRunner askQuestion_;
  PolesRunner askPoles_;
  QPointer<TextureWindow> textureWindow_;  // a child window, made on demand
  FolderConversion* folders_ = nullptr;    // a child, made with the window
  LongStepProgress longStep_;
  std::unique_ptr<QSettings> settings_;  // null until first needed
  std::optional<RecentFiles> recent_;    // read from settings_ at first use
  // Declared last: made once the controls exist, gone before they are.
  std::unique_ptr<MainCommands> commands_;
};

}  // namespace vemu::app
