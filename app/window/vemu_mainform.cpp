/*
 * Builds a window of fixed width and stands between its controls and MainCommands. Button clicks,
 * list selections and files opened from a menu or a drop go through command(), which runs one
 * operation and then refreshes a visible texture window. The commands answer through the window's
 * own methods, which fill fields, ask for files, show messages and repaint previews. Long work
 * goes through runLongStep: a worker thread does it while this thread keeps turning the event
 * loop. Meanwhile stepRunning_ turns new commands away, frozen_ gives the previews copies to
 * paint, and InputBlocker swallows input.
 */
#include "vemu_mainform.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWidgetAction>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "display_text.h"
#include "folder_conversion.h"
#include "texture_image.h"
#include "texture_window.h"
#include "vemu_version.h"
#include "window_language.h"
#include "window_style.h"

namespace vemu::app {

// A paint box: repaints itself from its bitmap on every paint request and
// draws nothing else.
class PreviewBox final : public QWidget {
 public:
  PreviewBox(QWidget* parent, std::function<void(QPainter&)> paint)
      : QWidget(parent), paint_(std::move(paint)) {
    // Qt does not erase the background first, so `paint` has to cover the whole box. The bitmaps
    // do: they are created with the same kPreviewSize as the box.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

namespace {

constexpr int kStatusLineHeight = 17;

QByteArray toBytes(const std::string& text) { return QByteArray::fromStdString(text); }
// Paths travel between the window and the commands as bytes in the file system's encoding.
// pathBytes and pathText are the two directions; messages take another way, through
// messageToDisplay.
std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString pathText(const std::string& path) { return QFile::decodeName(toBytes(path)); }

// The decimal separator of the user's locale; '.' when it is not one ASCII
// character, which the range fields' byte text could not carry.
char localeDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  // A comma (0x2C) lies between the two bounds and is used as it is. The Arabic separator U+066B
  // lies above them and gives '.', and so does a separator of two characters.
  if (point.size() == 1 && point.front().unicode() > 0x20 && point.front().unicode() < 0x7F) {
    return static_cast<char>(point.front().unicode());
  }
  return '.';
}

// Whether a range field shows `text` whole. A line edit keeps its frame and
// a margin of 2 pixels on either side of the text (QLineEdit's own layout).
bool fitsRangeField(const QLineEdit& field, const QString& text) {
  constexpr int kLineEditMargin = 2;
  const QMargins margins = field.textMargins();
  const int frame = field.hasFrame()
                        ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field)
                        : 0;
  // A field 41 pixels wide with a frame of 1 and no text margins leaves 41 - 2 - 4 = 35 pixels. A
  // text exactly that wide still counts as fitting.
  const int room =
      field.width() - 2 * frame - margins.left() - margins.right() - 2 * kLineEditMargin;
  return field.fontMetrics().horizontalAdvance(text) <= room;
}

// The local .suf file among dropped URLs, if any.
std::optional<QString> droppedShapeFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  // The first match in the order of the URLs wins and the rest are ignored. The suffix is compared
  // without regard to case, so "A.SUF" is found as well as "a.suf".
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.endsWith(QStringLiteral(".suf"), Qt::CaseInsensitive)) return path;
  }
  return std::nullopt;
}

// While a long step runs, the window keeps painting but takes no input but
// the progress box's: a command must not start inside another, and the
// window must not close under it.
class InputBlocker final : public QObject {
 public:
  InputBlocker(QWidget& window, const QPointer<QProgressDialog>& box) : window_(window), box_(box) {
    // Installed on the application object, the filter sees an event before the widget it is meant
    // for. It works from construction to destruction, so the object's scope is the time in which
    // input is blocked.
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true ends the event here, false lets it go on to its receiver. Types not listed,
    // such as paints and timers, must pass, or the window would freeze during the step.
    switch (event->type()) {
      // Releases pass: a step may start inside a press (a click on the
      // list redraws the previews), and a widget must see its press end.
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::DragEnter:
      case QEvent::Drop:
      case QEvent::ContextMenu:
      case QEvent::Close: {
        // A shortcut is an object of the widget it belongs to.
        QObject* owner = watched;
        while (owner != nullptr && !owner->isWidgetType()) owner = owner->parent();
        auto* widget = static_cast<QWidget*>(owner);
        // The climb through the parents found no widget, so the event belongs to no window that
        // could be compared below.
        if (widget == nullptr) return false;
        // The box and its children stay usable, or the step could not be cancelled. box_ is null
        // until the box has been created.
        if (box_ && (widget == box_ || box_->isAncestorOf(widget))) return false;
        // Blocked are this window and the windows whose direct parent it is, such as the texture
        // window or an open menu. A window with another parent, or with none, keeps its input.
        if (widget->window() != &window_ && widget->window()->parentWidget() != &window_) {
          return false;
        }
        // Swallowing the event is not enough for a close or a drag: the sender looks at the
        // accepted flag, and an ignored close event leaves the window open.
        event->ignore();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QWidget& window_;
  // A reference to the window's own pointer, not a copy: the blocker is built before the progress
  // box exists, and has to see the box that a later timer tick creates.
  const QPointer<QProgressDialog>& box_;
};

// The progress box's line for a step's phase, with its numbers.
QString progressLine(StepPhase phase, std::uint64_t done, std::uint64_t total) {
  // Groups the digits in the way of the user's locale, so 1234567 reads 1,234,567 in an English
  // one.
  const QLocale locale;
  switch (phase) {
    case StepPhase::kReading:
      return total > 0 ? TVemu_mainform::tr("形状データを読み込んでいます: %1 / %2 バイト")
                             .arg(locale.toString(static_cast<qulonglong>(done)),
                                  locale.toString(static_cast<qulonglong>(total)))
                       : TVemu_mainform::tr("形状データを読み込んでいます: %1 バイト")
                             .arg(locale.toString(static_cast<qulonglong>(done)));
    // The vertex count comes from `total`; `done` does not appear in this line and only moves the
    // bar.
    case StepPhase::kConverting:
      return TVemu_mainform::tr("変換しています: 頂点 %1 個")
          .arg(locale.toString(static_cast<qulonglong>(total)));
    case StepPhase::kExporting:
      return TVemu_mainform::tr("エクスポートしています...");
    case StepPhase::kSaving:
      return TVemu_mainform::tr("保存しています...");
    case StepPhase::kDrawing:
      return TVemu_mainform::tr("プレビューを描いています...");
    case StepPhase::kDrawingTexture:
      return TVemu_mainform::tr("テクスチャ確認の絵を描いています...");
  }
  return {};
}

}  // namespace

// The common gate for operations on MainCommands. It drops the request silently when the state has
// been released or a long step is running, so a caller must not take its return as proof that
// `run` was called.
template <typename Command>
void TVemu_mainform::command(Command&& run) {
  // No command starts inside another's long step, whatever asks for it (a
  // shortcut, a queued drop).
  if (!commands_ || stepRunning_) return;
  run(*commands_);
  // A command may have changed the shape, the selection or the sphere's choices, which the texture
  // window reads from the same commands. A hidden one is passed over.
  if (textureWindow_ && textureWindow_->isVisible()) textureWindow_->refresh();
}

TVemu_mainform::TVemu_mainform(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Vemu_mainform"));
  // A small window with a close button only; not resizable.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kWindowClientWidth, kWindowClientHeight);
  setFont(designedFont());
  setAcceptDrops(true);

  // The bitmaps and controls come before MainCommands, which gets this window as its view and may
  // call back into it.
  for (auto& bitmap : bitmaps_) bitmap = std::make_unique<QImageCanvas>(kPreviewSize, kPreviewSize);
  createControls();
  listRows_ = std::make_unique<AttributeListMirror>(*AttributeList);

  commands_ = std::make_unique<MainCommands>(*this);
  commands_->setLanguage(windowLanguage());
  folders_ = new FolderConversion(*this);
  // Only has an effect once commands_ is set, so it cannot move above the line that creates them.
  readDecimalSeparator();
  connect(OpenSuf, &QPushButton::clicked, this,
          [this] { command([](MainCommands& c) { c.OpenSufClick(); }); });
  connect(AllSelect, &QPushButton::clicked, this,
          [this] { command([](MainCommands& c) { c.AllSelectClick(); }); });
  connect(Go, &QPushButton::clicked, this,
          [this] { command([](MainCommands& c) { c.GoClick(); }); });
  // The sphere's choices sit in Go's context menu, so the designed layout
  // stays as it is.
  Go->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Go, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!commands_ || stepRunning_) return;
    // Built anew for each request, so its ticks show the options of the moment. popup() returns at
    // once, and the menu deletes itself when it closes.
    QMenu* menu = makeSphereMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(Go->mapToGlobal(at));
  });
  // The files last opened: the open button's context menu, and Ctrl+R
  // opens it under the button.
  OpenSuf->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(OpenSuf, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!commands_ || stepRunning_) return;
    QMenu* menu = makeRecentMenu();
    folders_->addMenuEntry(*menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(OpenSuf->mapToGlobal(at));
  });
  connect(AttributeList, &QListWidget::itemSelectionChanged, this, [this] {
    // The list also reports selection changes that the program makes itself. Passing those on as
    // clicks would start a command from inside the one that is filling the list.
    if (listRows_->isProgramChange()) return;
    command([](MainCommands& c) { c.AttributeListClick(); });
  });
  auto* exportShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
  connect(exportShortcut, &QShortcut::activated, this, &TVemu_mainform::exportShape);
  auto* textureShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
  connect(textureShortcut, &QShortcut::activated, this, &TVemu_mainform::showTextureWindow);
  // The same keys in every language: they are not part of the translated texts.
  auto* openShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  // Goes through the button rather than straight to the command, so the key follows the same path
  // as the mouse and does nothing while the button is disabled.
  connect(openShortcut, &QShortcut::activated, OpenSuf, &QPushButton::click);
  auto* recentShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  connect(recentShortcut, &QShortcut::activated, this, [this] {
    if (!commands_ || stepRunning_) return;
    QMenu* menu = makeRecentMenu();
    folders_->addMenuEntry(*menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(OpenSuf->mapToGlobal(QPoint(0, OpenSuf->height())));
  });
  auto* folderShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
  connect(folderShortcut, &QShortcut::activated, this, [this] { convertFolder(); });
  auto* quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quitShortcut, &QShortcut::activated, this, &QWidget::close);
  // Comes last, when the controls, bitmaps, list mirror and connections are all in place for
  // whatever it calls back.
  commands_->FormCreate();
}

TVemu_mainform::~TVemu_mainform() {
  // It reads the list and the commands: it goes before them.
  delete textureWindow_;
  // The controls are destroyed after the members: a selection signal sent
  // while the list goes away must not reach the released state.
  AttributeList->disconnect(this);
  // Released by hand while the window is still whole, so that the order in which the members are
  // declared does not matter to the commands, which hold a reference to it.
  commands_.reset();
}

// Places the controls at fixed pixel positions in the client area. Each is a child of the window,
// which deletes it; the members only point at them. The object names let code look a control up
// whatever language its text is in.
void TVemu_mainform::createControls() {
  auto button = [this](const char* name, const QString& text, int left, int top) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, top, 257, 21);
    return b;
  };
  auto label = [this](const char* name, const QString& text, int left, int top, bool bold) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    if (bold) {
      QFont font = l->font();
      font.setBold(true);
      l->setFont(font);
    }
    l->move(left, top);
    l->adjustSize();  // sized to fit its text
    return l;
  };
  auto field = [this](const char* name, int left, int top) {
    auto* f = new QLineEdit(QStringLiteral("0"), this);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(left, top, 41, 20);
    paintBlackAndLime(*f);
    return f;
  };
  auto preview = [this](const char* name, int left, int top,
                        void (TVemu_mainform::*paint)(QPainter&)) {
    // The paint method comes as a member pointer and is bound to this window here, so one box
    // class serves three previews. The box is a child of the window and cannot outlive the
    // captured `this`.
    auto* box = new PreviewBox(this, [this, paint](QPainter& painter) { (this->*paint)(painter); });
    box->setObjectName(QLatin1String(name));
    box->setGeometry(left, top, kPreviewSize, kPreviewSize);
    return box;
  };
  auto bevel = [this](const char* name, QFrame::Shape shape, int left, int top, int width,
                      int height) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(left, top, width, height);
    return frame;
  };

  ViewXY = preview("ViewXY", 8, 8, &TVemu_mainform::ViewXYPaint);
  ViewXY->setEnabled(false);  // takes no mouse input
  Bevel1 = bevel("Bevel1", QFrame::HLine, 16, 267, 241, 4);
  ViewXZ = preview("ViewXZ", 8, 272, &TVemu_mainform::ViewXZPaint);
  Bevel2 = bevel("Bevel2", QFrame::VLine, 267, 280, 4, 241);
  ViewYZ = preview("ViewYZ", 272, 272, &TVemu_mainform::ViewYZPaint);

  OpenSuf = button("OpenSuf", tr("形状データを開く"), 272, 8);
  Label1 = label("Label1", tr("形状データに含まれるアトリビュート"), 312, 36, false);
  AttributeList = new QListWidget(this);
  AttributeList->setObjectName(QStringLiteral("AttributeList"));
  AttributeList->setGeometry(272, 48, 257, 121);
  AttributeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  AttributeList->setSortingEnabled(false);
  paintBlackAndLime(*AttributeList);
  AllSelect = button("AllSelect", tr("全選択"), 272, 168);
  Label3 = label("Label3", tr("UV最小値"), 376, 196, false);
  UMin = field("UMin", 432, 192);
  Label2 = label("Label2", QStringLiteral(","), 476, 196, true);
  VMin = field("VMin", 488, 192);
  Label5 = label("Label5", tr("UV最大値"), 376, 220, false);
  UMax = field("UMax", 432, 216);
  Label4 = label("Label4", QStringLiteral(","), 476, 220, true);
  VMax = field("VMax", 488, 216);
  Go = button("Go", tr("Go"), 272, 240);
  Go->setEnabled(false);

  StatusLine = new QLabel(this);
  StatusLine->setObjectName(QStringLiteral("StatusLine"));
  // The top edge is the height of the client area, so the line starts just below the visible
  // window. showStatus makes the window taller to uncover it.
  StatusLine->setGeometry(8, kWindowClientHeight, kWindowClientWidth - 16, kStatusLineHeight);
  // A path in the line may hold characters such as '<', which the label would otherwise be free to
  // take for rich text.
  StatusLine->setTextFormat(Qt::PlainText);
  StatusLine->hide();

  // In each line of the range the V field comes before the U field.
  setTabOrder(OpenSuf, AttributeList);
  setTabOrder(AttributeList, AllSelect);
  setTabOrder(AllSelect, VMin);
  setTabOrder(VMin, UMin);
  setTabOrder(UMin, VMax);
  setTabOrder(VMax, UMax);
  setTabOrder(UMax, Go);
}

// The caller owns the result: it may add entries, and has to show it and arrange its deletion.
// Being a child of the window, a menu never shown would stay until the window goes.
QMenu* TVemu_mainform::makeRecentMenu() {
  auto* menu = new QMenu(tr("最近使ったファイル"), this);
  menu->setObjectName(QStringLiteral("RecentMenu"));
  const std::vector<std::string>& paths = recentFiles().paths();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Numbered for the keyboard: &1 ... &8.
    QString shown = QFile::decodeName(QByteArray::fromStdString(paths[i]));
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));  // a name's & is no accelerator
    // The first entry for /a/x&y.suf reads "&1 /a/x&&y.suf". The path is put in by the last arg(),
    // so a "%1" inside a file name stays as it is.
    QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    action->setObjectName(QStringLiteral("Recent%1").arg(i));
    // Each entry keeps its own copy of the path. `paths` refers to the live list, and openRecent
    // may remove the entry from it.
    connect(action, &QAction::triggered, this, [this, path = paths[i]] { openRecent(path); });
  }
  if (paths.empty()) {
    QAction* none = menu->addAction(tr("(なし)"));
    none->setObjectName(QStringLiteral("RecentNone"));
    none->setEnabled(false);
  }
  return menu;
}

void TVemu_mainform::openRecent(const std::string& path) {
  openPath(QFile::decodeName(QByteArray::fromStdString(path)));
  // The open has said why it could not read a file that is gone; the list
  // no longer offers it.
  if (!QFile::exists(QFile::decodeName(QByteArray::fromStdString(path))) && recent_ &&
      recent_->forget(path)) {
    // Written back only when forget() returns true, so a path that was not in the list costs no
    // write.
    keepRecentFiles();
  }
}

// Drops the list read from the former settings; the next recentFiles() reads it again from the new
// ones.
void TVemu_mainform::setSettings(std::unique_ptr<QSettings> settings) {
  settings_ = std::move(settings);
  recent_.reset();
}

QSettings& TVemu_mainform::settings() {
  // Created on first use. A default QSettings takes its place from the application's organisation
  // and name, so these have to be set before anything here asks for the recent files.
  if (!settings_) settings_ = std::make_unique<QSettings>();
  return *settings_;
}

namespace {
const QString kRecentFilesKey = QStringLiteral("recentFiles");
}  // namespace

// Reads the list from the settings once and keeps it in recent_. From then on the memory copy
// leads, and keepRecentFiles writes it back after a change.
const RecentFiles& TVemu_mainform::recentFiles() {
  if (!recent_) {
    std::vector<std::string> paths;
    for (const QString& path : settings().value(kRecentFilesKey).toStringList()) {
      paths.push_back(pathBytes(path));
    }
    recent_.emplace(paths);
  }
  return *recent_;
}

// Needs recent_ to be loaded, since it dereferences it without a test. fileOpened makes sure by
// calling recentFiles() first, openRecent by testing recent_.
void TVemu_mainform::keepRecentFiles() {
  QStringList paths;
  for (const std::string& path : recent_->paths()) {
    paths << QFile::decodeName(QByteArray::fromStdString(path));
  }
  settings().setValue(kRecentFilesKey, paths);
}

void TVemu_mainform::fileOpened(const std::string& path) {
  (void)recentFiles();
  // Kept whole, so that it opens from wherever the program starts next.
  recent_->opened(
      pathBytes(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath()));
  keepRecentFiles();
}

// Opens a file without the dialog, for the recent list and for drops. The path becomes the open
// dialog's next proposal, as if it had been picked there.
void TVemu_mainform::openPath(const QString& path) {
  if (!commands_ || stepRunning_) return;
  const std::string bytes = pathBytes(path);
  // A copy, since the next line overwrites the member. It is put back only after a cancel; an open
  // that fails for another reason leaves the new path as the proposal.
  const std::string proposed = openFileName_;
  setOpenDialogFileName(bytes);
  command([&bytes](MainCommands& c) { c.OpenFile(bytes); });
  if (commands_ && commands_->wasCancelled()) setOpenDialogFileName(proposed);
}

void TVemu_mainform::releaseState() {
  commands_.reset();
  // The texture window asks for the commands through a callback, which now gives null, so this
  // refresh lets it notice that they are gone.
  if (textureWindow_) textureWindow_->refresh();
}

void TVemu_mainform::showTextureWindow() {
  if (!textureWindow_) {
    // The window is built on first use and then reused. It gets a function instead of a pointer to
    // the commands, because releaseState can destroy them while the window lives on.
    textureWindow_ = new TextureWindow([this] { return commands_.get(); }, this);
    // A conversion running beside the window changes V under its pictures.
    textureWindow_->setHeldBack([this] { return stepRunning_; });
    // Its pictures are drawn as this window's long steps: the same progress
    // box, and no command starts meanwhile.
    textureWindow_->setLongStepRunner(
        [this](StepProgress& progress, const std::function<void()>& work) {
          runLongStep(progress, work);
        });
    // Through this window's runner and sink, so tests answer for both.
    textureWindow_->setFileDialogRunner([this](const FileDialogRequest& request) {
      return runDialog_ ? runDialog_(request) : runFileDialog(textureWindow_, request);
    });
    textureWindow_->setMessageSink([this](const QString& text) {
      if (showMessage_) {
        showMessage_(text);
      } else {
        showMessageBox(textureWindow_, text);
      }
    });
    // Measured with the title bar and borders, so the new window stands 8 pixels beside the outer
    // edge, level with the top. Later calls leave it where the user moved it.
    const QRect frame = frameGeometry();
    textureWindow_->move(frame.right() + 8, frame.top());
  }
  textureWindow_->show();
  textureWindow_->raise();
  textureWindow_->activateWindow();
}

TextureWindow* TVemu_mainform::textureWindow() const { return textureWindow_; }

QProgressDialog* TVemu_mainform::progressBox() const { return progressBox_; }

// A null image in frozen_ means that no step is running and the live bitmap may be painted. During
// a step the worker may be writing to that bitmap, so the copy is used.
const QImage& TVemu_mainform::shownBitmap(TViewKind kind) const {
  return frozen_[kind].isNull() ? bitmap(kind) : frozen_[kind];
}

void TVemu_mainform::contextMenuEvent(QContextMenuEvent* event) {
  // The previews pass their context menu on to here (ViewXY even while
  // disabled).
  const std::array<const QWidget*, 3> previews = {ViewXY, ViewXZ, ViewYZ};
  const bool onPreview = std::any_of(previews.begin(), previews.end(), [event](const QWidget* box) {
    // Both sides are in this window's coordinates: a child's geometry() is relative to its parent,
    // and the event arrived here.
    return box->geometry().contains(event->pos());
  });
  if (!onPreview) {
    event->ignore();
    return;
  }
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("PreviewMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The key is only named here: the window's own shortcut acts on it.
  QAction* action =
      menu->addAction(tr("テクスチャ確認...\tCtrl+T"), this, &TVemu_mainform::showTextureWindow);
  action->setObjectName(QStringLiteral("ShowTextureWindow"));
  QAction* exportAction =
      menu->addAction(tr("エクスポート...\tCtrl+E"), this, &TVemu_mainform::exportShape);
  exportAction->setObjectName(QStringLiteral("ExportShape"));
  // Settled when the menu opens. Ctrl+E does not look at this flag and calls exportShape whether
  // or not a shape is loaded.
  exportAction->setEnabled(commands_ && commands_->state().CurrentShape);
  menu->popup(event->globalPos());
}

QMenu* TVemu_mainform::makeSphereMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("SphereMenu"));
  const SphereOptions options = commands_ ? commands_->sphereOptions() : SphereOptions{};
  // Adds one checkable entry whose `change` edits the options when it is chosen. It gets no copy
  // of `options`, which here only decides the ticks; changeSphereOptions fetches the current
  // values at that time.
  auto choice = [this](QMenu* into, QActionGroup* group, const char* name, const QString& text,
                       bool checked, std::function<void(SphereOptions&)> change) {
    QAction* action = into->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setChecked(checked);
    if (group != nullptr) group->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, change = std::move(change)] { changeSphereOptions(change); });
    return action;
  };
  // While poles are set, the extent and range entries are greyed out but keep their ticks, so the
  // choices show again unchanged once the poles are cleared.
  const bool poles = options.poles.has_value();
  QMenu* extent = menu->addMenu(tr("球の範囲"));
  auto* extents = new QActionGroup(extent);
  const std::pair<const char*, ExtentChoice> extentItems[] = {
      {"ExtentClassic", ExtentChoice::kClassic},
      {"ExtentRange", ExtentChoice::kRange},
      {"ExtentAuto", ExtentChoice::kAuto}};
  const QString extentTexts[] = {tr("classic (d = 幅 + 1)"), tr("range (d = 幅)"), tr("auto")};
  for (std::size_t i = 0; i < std::size(extentItems); ++i) {
    const ExtentChoice value = extentItems[i].second;
    choice(extent, extents, extentItems[i].first, extentTexts[i], options.extent == value,
           [value](SphereOptions& o) { o.extent = value; })
        ->setEnabled(!poles);
  }
  QMenu* scope = menu->addMenu(tr("V の範囲"));
  auto* scopes = new QActionGroup(scope);
  choice(scope, scopes, "RangeFile", tr("ファイル全体"), options.range == RangeScope::kFile,
         [](SphereOptions& o) { o.range = RangeScope::kFile; })
      ->setEnabled(!poles);
  choice(scope, scopes, "RangeSelected", tr("選択した属性"), options.range == RangeScope::kSelected,
         [](SphereOptions& o) { o.range = RangeScope::kSelected; })
      ->setEnabled(!poles);
  QAction* setPoles = menu->addAction(tr("極を指定..."));
  setPoles->setObjectName(QStringLiteral("SetPoles"));
  setPoles->setCheckable(true);
  setPoles->setChecked(poles);
  // `options` is captured by value because this runs long after makeSphereMenu has returned. The
  // tick that the click toggles needs no undoing on Cancel: the next menu is built from the
  // options.
  connect(setPoles, &QAction::triggered, this, [this, options] {
    const std::optional<Poles> chosen = runPolesDialog(options.poles.value_or(Poles{}));
    // Cancel keeps the poles as they were (or none).
    if (chosen) changeSphereOptions([&chosen](SphereOptions& o) { o.poles = chosen; });
  });
  QAction* clearPoles = menu->addAction(tr("極の指定をやめる"));
  clearPoles->setObjectName(QStringLiteral("ClearPoles"));
  clearPoles->setEnabled(poles);
  connect(clearPoles, &QAction::triggered, this,
          [this] { changeSphereOptions([](SphereOptions& o) { o.poles.reset(); }); });

  const std::optional<ConversionSummary> summary =
      commands_ ? commands_->sphereSummary() : std::nullopt;
  if (summary && summary->classicOnNormalizedV) {
    menu->addSeparator();
    // commands_ needs no test here: without it the summary would be empty and this branch not
    // taken.
    auto* hint = new QLabel(sphereHintText(*summary, commands_->decimalSeparator()), menu);
    hint->setObjectName(QStringLiteral("SphereHint"));
    hint->setWordWrap(true);
    hint->setFixedWidth(320);
    hint->setContentsMargins(8, 4, 8, 4);
    auto* item = new QWidgetAction(menu);
    item->setDefaultWidget(hint);
    menu->addAction(item);
  }
  // How Go writes, apart from the sphere's choices and their hint.
  menu->addSeparator();
  QAction* keep = menu->addAction(tr("レイアウトを保って保存"));
  keep->setObjectName(QStringLiteral("KeepLayout"));
  keep->setCheckable(true);
  keep->setChecked(commands_ && commands_->keepLayout());
  // Connected after setChecked, so showing the present setting does not fire toggled and run a
  // command.
  connect(keep, &QAction::toggled, this,
          [this](bool on) { command([on](MainCommands& c) { c.setKeepLayout(on); }); });
  return menu;
}

// Reads the options, changes them and writes them back inside one command, so an edit touches only
// its own field: choosing kAuto leaves the range and the poles alone. While a step runs, the
// change is dropped.
void TVemu_mainform::changeSphereOptions(const std::function<void(SphereOptions&)>& change) {
  command([&change](MainCommands& c) {
    SphereOptions options = c.sphereOptions();
    change(options);
    c.setSphereOptions(options);
  });
}

std::optional<Poles> TVemu_mainform::runPolesDialog(const Poles& start) {
  if (askPoles_) return askPoles_(start);
  QDialog dialog(this);
  dialog.setWindowTitle(tr("極を指定"));
  // Seventeen significant digits bring a double back exactly, so pressing OK without typing keeps
  // the value. The price is that 0.1 shows as 0.10000000000000001.
  auto* bottom = new QLineEdit(QString::number(start.bottom, 'g', 17), &dialog);
  auto* top = new QLineEdit(QString::number(start.top, 'g', 17), &dialog);
  auto* form = new QFormLayout(&dialog);
  form->addRow(tr("下の極の V"), bottom);
  form->addRow(tr("上の極の V"), top);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The same dialog is run again after a refusal, so the user finds what was typed and can correct
  // it. Only Cancel or closing leads out without poles.
  while (dialog.exec() == QDialog::Accepted) {
    bool bottomOk = false, topOk = false;
    const Poles poles{bottom->text().toDouble(&bottomOk), top->text().toDouble(&topOk)};
    if (bottomOk && topOk && poles.bottom < poles.top) return poles;
    showMessageBox(&dialog, tr("下の極は上の極より小さな数にしてください。"));
  }
  return std::nullopt;
}

void TVemu_mainform::setCaption(const std::string& text) {
  caption_ = text;
  setWindowTitle(messageToDisplay(text));
}

// `proposed` goes in as the path the dialog starts from and comes out as the path chosen. On
// cancel it is left alone and nothing is returned.
std::optional<std::string> TVemu_mainform::runDialog(FileDialogRequest request,
                                                     std::string& proposed) {
  request.proposedPath = pathText(proposed);
  const std::optional<QString> chosen =
      runDialog_ ? runDialog_(request) : runFileDialog(this, request);
  if (!chosen) return std::nullopt;
  proposed = pathBytes(*chosen);  // the dialog starts from its last choice
  return proposed;
}

std::optional<std::string> TVemu_mainform::runOpenDialog() {
  FileDialogRequest request;
  request.mode = FileDialogRequest::Mode::kOpen;
  request.nameFilter = tr("Fenro KVL SYSTEM 形状データ (*.suf)");
  request.defaultSuffix = QStringLiteral("SUF");
  // Opening and saving remember their last paths in separate members, so a save does not move the
  // folder that the next open starts from.
  return runDialog(std::move(request), openFileName_);
}

std::optional<std::string> TVemu_mainform::runSaveDialog() {
  FileDialogRequest request;
  request.mode = FileDialogRequest::Mode::kSave;
  request.nameFilter = tr("suf (*.suf)");
  request.defaultSuffix = QStringLiteral("suf");
  return runDialog(std::move(request), saveFileName_);
}

std::optional<std::string> TVemu_mainform::runExportDialog(const std::string& proposed) {
  FileDialogRequest request;
  request.mode = FileDialogRequest::Mode::kSave;
  request.nameFilter = tr("glTF / OBJ (*.glb *.gltf *.obj)");
  request.defaultSuffix = QStringLiteral("glb");
  // runDialog writes the choice into its argument. A local copy takes it here, so an export leaves
  // the remembered open and save paths alone.
  std::string path = proposed;
  return runDialog(std::move(request), path);
}

// Encodes in memory, without a file. `bytes` is assigned only on success; after false it still
// holds what the caller had put there.
bool TVemu_mainform::encodePng(const PixelImage& image, std::string& bytes) {
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !wrapPixels(image).save(&buffer, "PNG")) return false;
  bytes.assign(png.constData(), static_cast<std::size_t>(png.size()));
  return true;
}

void TVemu_mainform::exportShape() {
  ExportChoices choices;
  choices.generator = std::string("Vemu ") + kVersion;
  // If the texture window was never opened, the export goes ahead with the default units and no
  // texture.
  if (textureWindow_) {
    const TextureCommands& texture = textureWindow_->commands();
    choices.texturePath = texture.texturePath();
    // A pointer into the texture window's state, not a copy, so it has to hold until the command
    // returns. The window's input is blocked during a long step, so the user cannot pick another
    // texture meanwhile.
    if (!choices.texturePath.empty()) choices.texture = &texture.texture();
    choices.units = texture.uvUnits();
  }
  command([&choices](MainCommands& c) { c.ExportClick(choices); });
}

void TVemu_mainform::setGoEnabled(bool enabled) { Go->setEnabled(enabled); }

void TVemu_mainform::setRangeText(RangeField field, const std::string& text) {
  QLineEdit* edit = nullptr;
  switch (field) {
    case RangeField::kUMin:
      edit = UMin;
      break;
    case RangeField::kVMin:
      edit = VMin;
      break;
    case RangeField::kUMax:
      edit = UMax;
      break;
    case RangeField::kVMax:
      edit = VMax;
      break;
  }
  if (edit == nullptr) return;
  const QString shown = messageToDisplay(text);
  edit->setText(shown);
  edit->setCursorPosition(0);  // a long number shows its leading digits
  // The fields keep their designed width, which holds about four digits: a
  // number cut off there reads as another number, so the whole one is a
  // hover away.
  edit->setToolTip(fitsRangeField(*edit, shown) ? QString() : shown);
}

// update() only queues a repaint, and Qt merges several of them into one. The bitmap therefore has
// to be complete when control returns to the event loop, not yet when this is called.
void TVemu_mainform::showView(TViewKind kind) {
  switch (kind) {
    case vkXY:
      ViewXY->update();
      break;
    case vkXZ:
      ViewXZ->update();
      break;
    case vkYZ:
      ViewYZ->update();
      break;
  }
}

void TVemu_mainform::setBusy(bool busy) {
  if (busy) {
    // Qt stacks override cursors, so each call with true needs exactly one with false, or the wait
    // cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Returns only when the work has ended, so to the caller it looks like a plain call, though events
// are handled meanwhile. `work` must not touch widgets, as it runs off the GUI thread.
void TVemu_mainform::runLongStep(StepProgress& progress, const std::function<void()>& work) {
  // The step runs on a thread of its own; this thread turns the event loop
  // until it ends, so the window paints and the progress box answers.
  std::exception_ptr failure;
  QEventLoop loop;
  // The step may draw into the bitmaps: the previews paint from a copy.
  for (std::size_t k = 0; k < bitmaps_.size(); ++k) frozen_[k] = bitmaps_[k]->image().copy();
  // Undoes both changes on every way out, including the rethrow at the end and a thread that fails
  // to start. Otherwise the window would refuse commands for good.
  struct Thaw {
    std::array<QImage, 3>& images;
    bool& running;
    ~Thaw() {
      images.fill(QImage());
      running = false;
    }
  } thaw{frozen_, stepRunning_};
  // Set before the thread starts, so that no command can slip in between.
  stepRunning_ = true;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // An exception leaving a thread's function ends the program, so it is carried over to this
      // thread instead.
      failure = std::current_exception();
    }
    // Queued, because a short step can end before loop.exec() has begun. A direct quit() would
    // then be lost and the loop would never end; the queued one waits until the loop runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  const InputBlocker blocker(*this, progressBox_);
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer ticks;
  ticks.setInterval(50);
  // Runs on this thread, twenty times a second, and only reads the worker's numbers. The worker
  // itself never touches the box.
  QObject::connect(&ticks, &QTimer::timeout, this, [&] {
    // A step that ends sooner shows no box at all, which spares quick operations a flicker.
    if (elapsed.elapsed() < kProgressDelayMs) return;
    if (!progressBox_) {
      progressBox_ = new QProgressDialog(this);
      progressBox_->setObjectName(QStringLiteral("ProgressBox"));
      progressBox_->setWindowTitle(QStringLiteral("Vemu"));
      progressBox_->setCancelButtonText(tr("キャンセル"));
      // Without these two lines the box would reset and hide itself on reaching its maximum,
      // although the step may still have phases to go.
      progressBox_->setAutoReset(false);
      progressBox_->setAutoClose(false);
      progressBox_->setMinimumDuration(0);
      progressBox_->setRange(0, 1000);
      // Cancel only raises a flag; the step has to notice it and stop by itself. The captured
      // `progress` stays valid because the box is deleted before this function returns.
      QObject::connect(progressBox_, &QProgressDialog::canceled, this,
                       [&progress] { progress.watch.stopRequested = true; });
      progressBox_->show();
    }
    const StepPhase phase = progress.phase;
    const std::uint64_t total = progress.total;
    // The counters are read one after another while the worker moves on, so `done` may belong to a
    // later moment than `total`. The limit keeps the share from passing the whole.
    const std::uint64_t done = std::min(progress.watch.done.load(), total);
    progressBox_->setLabelText(progressLine(phase, done, total));
    if (!isCancellable(phase) || total == 0) {
      progressBox_->setRange(0, 0);  // busy, no measure
    } else {
      // The bar counts in thousandths: 512 of 2048 gives 512000 / 2048 = 250. A `total` of zero
      // was sorted out above, so the division holds.
      progressBox_->setValue(static_cast<int>(done * 1000 / total));
    }
    // Once the save has begun, the file is written whole.
    if (QPushButton* cancel = progressBox_->findChild<QPushButton*>()) {
      // Also greyed once a stop has been asked for, which shows that the click was taken while the
      // step winds down.
      cancel->setEnabled(isCancellable(phase) && !progress.watch.stopRequested);
    }
  });
  ticks.start();
  loop.exec();
  // The join has to come before `failure` is read: only then is the worker certain to have
  // finished with it and with the other locals it refers to.
  worker.join();
  ticks.stop();
  // Does nothing if the step was too short for a box. The pointer clears itself with the deletion,
  // so the next step builds its own box with its own `progress`.
  delete progressBox_;
  // To the caller the error looks as if `work` had been called directly.
  if (failure) std::rethrow_exception(failure);
}

void TVemu_mainform::showMessage(const std::string& text) {
  const QString message = messageToDisplay(text);
  if (showMessage_) {
    showMessage_(message);
  } else {
    showMessageBox(this, message);
  }
}

bool TVemu_mainform::askYesNo(const std::string& question) {
  const QString text = messageToDisplay(question);
  return askQuestion_ ? askQuestion_(text) : askYesNoBox(this, text);
}

void TVemu_mainform::showStatus(const std::string& text) {
  const QString line = messageToDisplay(text);
  // The whole line is in the tooltip when a long path cuts it off.
  StatusLine->setText(line);
  StatusLine->setToolTip(line);
  // Asks isHidden, not isVisible: the latter is also false while the window itself is not shown,
  // and the branch would run again. The first status adds 17 + 4 = 21 pixels of height, later ones
  // only change the text.
  if (StatusLine->isHidden()) {
    setFixedSize(kWindowClientWidth, kWindowClientHeight + kStatusLineHeight + 4);
    StatusLine->show();
  }
}

void TVemu_mainform::ViewXYPaint(QPainter& painter) { painter.drawImage(0, 0, shownBitmap(vkXY)); }
void TVemu_mainform::ViewXZPaint(QPainter& painter) { painter.drawImage(0, 0, shownBitmap(vkXZ)); }
void TVemu_mainform::ViewYZPaint(QPainter& painter) { painter.drawImage(0, 0, shownBitmap(vkYZ)); }

void TVemu_mainform::readDecimalSeparator() {
  if (commands_) commands_->setDecimalSeparator(localeDecimalSeparator());
}

bool TVemu_mainform::event(QEvent* event) {
  // Follows a change of locale while the program runs, so range texts written afterwards use the
  // new separator.
  if (event->type() == QEvent::LocaleChange) readDecimalSeparator();
  return QWidget::event(event);
}

void TVemu_mainform::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring a minimised window is no new show: the previews stay.
  if (!event->spontaneous()) command([](MainCommands& c) { c.FormShow(); });
}

void TVemu_mainform::convertFolder(const QString& input) {
  if (commands_ && !stepRunning_) folders_->ask(input);
}

void TVemu_mainform::dragEnterEvent(QDragEnterEvent* event) {
  // Only accepted drags lead to a drop, so this test has to admit the same two kinds that
  // dropEvent handles.
  if (droppedShapeFile(event->mimeData()) || droppedFolder(event->mimeData())) {
    event->acceptProposedAction();
  }
}

void TVemu_mainform::dropEvent(QDropEvent* event) {
  // A .suf file takes precedence: if a folder is dropped along with it, only the file is opened.
  const std::optional<QString> path = droppedShapeFile(event->mimeData());
  if (!path) {
    // A folder is converted whole, through the folder dialog.
    if (const std::optional<QString> folder = droppedFolder(event->mimeData())) {
      event->acceptProposedAction();
      // The folder's path is copied into the queued call, since the event and its data are gone by
      // the time it runs. If a step has started by then, convertFolder drops the request.
      QMetaObject::invokeMethod(
          this, [this, input = *folder] { convertFolder(input); }, Qt::QueuedConnection);
    }
    return;
  }
  event->acceptProposedAction();
  // Opened once the drop is over: a message box about the file must not
  // hold the dragging program up.
  QMetaObject::invokeMethod(
      this, [this, file = *path] { openPath(file); }, Qt::QueuedConnection);
}

}  // namespace vemu::app
