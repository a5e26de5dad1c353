/*
 * Shows a model's texture before and after conversion in two panes, with controls for the view,
 * the sphere and the texture. A control passes its choice to commands_, which holds the options
 * and calls back the show... methods to bring the controls in line, with signals blocked where a
 * change would echo. Pictures are drawn lazily: invalidate() marks a pane stale, scheduleDrawing()
 * merges the requests into one timer shot, and drawPictures() fills all stale panes together.
 * Painting only copies the finished picture.
 */
#include "texture_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "display_text.h"
#include "texture_image.h"
#include "window_language.h"
#include "window_style.h"
#include "zark/number_text.h"

namespace vemu::app {
namespace {

// Degrees turned per pixel dragged, and the zoom per wheel notch.
constexpr double kDegreesPerPixel = 0.5;
// Raised to the number of notches: two notches give 1.15 * 1.15 = 1.3225, and one notch back about
// 0.87.
constexpr double kZoomPerNotch = 1.15;
// More names than this are counted, not listed, so the line stays one line.
constexpr std::size_t kNamesListed = 3;

// The choices behind the items of the combo boxes, in their order.
constexpr ExtentChoice kExtents[] = {ExtentChoice::kClassic, ExtentChoice::kRange,
                                     ExtentChoice::kAuto};
// A position here is the row in the combo box. A new entry therefore needs its item at the same
// place, and a wider clamp where the row is read.
constexpr RangeScope kScopes[] = {RangeScope::kFile, RangeScope::kSelected};
constexpr UvUnitsChoice kUvUnits[] = {UvUnitsChoice::kAuto, UvUnitsChoice::kNormalized,
                                      UvUnitsChoice::kTexels};

// Turns a choice back into its row. A choice missing from the list gives N, one past the last row.
template <typename T, std::size_t N>
int indexOf(const T (&choices)[N], T choice) {
  return static_cast<int>(std::find(choices, choices + N, choice) - choices);
}

// Infinite values get a sign of their own; finite ones are written with the file's decimal
// separator.
QString numberDisplay(double value, char separator) {
  if (!std::isfinite(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
  return QString::fromStdString(NumberText(value, separator));
}

// The formats Qt reads here, for the open dialog's filter.
QString imageNameFilter() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  }
  return TextureWindow::tr("画像 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

// Without vertices there is no range or d worth showing, so one fixed sentence takes the place of
// the numbers.
QString conversionSummaryText(const ConversionSummary& summary, char separator) {
  if (summary.vertices == 0) return TextureWindow::tr("Go: 選択された頂点はありません");
  QStringList names;
  for (std::size_t i = 0; i < summary.attributes.size() && i < kNamesListed; ++i) {
    const std::string& name = summary.attributes[i];
    // Names are kept as Shift-JIS bytes and must be converted for display; a nameless attribute
    // gets a placeholder, so the list shows no gap.
    names << (name.empty() ? TextureWindow::tr("(無名)") : shiftJisToDisplay(name));
  }
  QString attributes = names.join(QStringLiteral(", "));
  // With five attributes, three names are listed and the text adds that there are 2 more.
  if (summary.attributes.size() > kNamesListed) {
    attributes += TextureWindow::tr(" ほか %1 個").arg(summary.attributes.size() - kNamesListed);
  }
  // One arg() call for every text: a name holding "%2" stays as it is.
  const int vertices = static_cast<int>(std::min<std::size_t>(summary.vertices, INT_MAX));
  // tr() fills in %n itself from `vertices`, an int, which is why the count is capped at INT_MAX
  // above.
  QString text =
      TextureWindow::tr("Go: %1 の %n 頂点、V %2 ～ %3、d = %4", nullptr, vertices)
          .arg(attributes, numberDisplay(summary.vMin, separator),
               numberDisplay(summary.vMax, separator), numberDisplay(summary.d, separator));
  if (summary.changesNothing) text += TextureWindow::tr("（V は変わりません）");
  return text;
}

// The pane keeps a reference to its window and must not outlive it. The opaque attribute tells Qt
// not to clear the background, so paintEvent has to cover the whole area.
TexturePane::TexturePane(TextureWindow& window, UvSource source, QWidget* parent)
    : QWidget(parent), window_(window), source_(source) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(160, 160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::OpenHandCursor);
}

void TexturePane::invalidate() {
  stale_ = true;
  window_.scheduleDrawing();
}

// The pixels are moved in before they are wrapped, because picture_ points into pixels_ and holds
// no copy.
void TexturePane::setPicture(PixelImage pixels, const QString& note) {
  pixels_ = std::move(pixels);
  note_ = note;
  picture_ = wrapPixels(pixels_);  // valid until the next picture
  update();
}

void TexturePane::paintEvent(QPaintEvent*) {
  // Drawn outside the paint: a long step turns the event loop.
  if (stale_) window_.scheduleDrawing();
  QPainter painter(this);
  // After a resize the old picture no longer fits; the pane shows black instead of a scaled
  // picture until the new one is ready.
  if (picture_.size() == size()) {
    painter.drawImage(0, 0, picture_);
  } else {
    painter.fillRect(rect(), Qt::black);
  }
  if (!note_.isEmpty()) {
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, note_);
  }
}

void TexturePane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stale_ = true;  // the repaint that follows a resize has it drawn anew
}

void TexturePane::mousePressEvent(QMouseEvent* event) {
  // The starting point for the first move of the drag.
  if (event->button() == Qt::LeftButton) dragFrom_ = event->position().toPoint();
}

void TexturePane::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  // The options stay as they are while the pictures are drawn from them;
  // the next move after the drawing turns by the whole way.
  if (window_.isDrawing()) return;
  const QPoint at = event->position().toPoint();
  const QPoint moved = at - dragFrom_;
  // Each move turns only by the way since the last one: 10 pixels right and 4 up give 5 and -2
  // degrees.
  dragFrom_ = at;
  window_.commands().turnBy(moved.x() * kDegreesPerPixel, moved.y() * kDegreesPerPixel);
}

void TexturePane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) window_.commands().resetTurn();
}

// Qt reports 120 units for a usual wheel notch, and finer devices send less: 60 units are half a
// notch and zoom by about 1.07. The event is accepted even without vertical movement, so it does
// not pass on to the parent.
void TexturePane::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0.0) window_.commands().zoomBy(std::pow(kZoomPerNotch, notches));
  event->accept();
}

// The controls do not exist yet while commands_ is constructed. The font is set before
// createControls(), which measures a label's text for its minimum width.
TextureWindow::TextureWindow(std::function<MainCommands*()> commands, QWidget* parent)
    : QWidget(parent, Qt::Window), commands_(*this, std::move(commands)) {
  setObjectName(QStringLiteral("TextureWindow"));
  setWindowTitle(tr("テクスチャ確認 - Vemu"));
  setFont(designedFont());
  createControls();
  resize(640, 520);
}

// Works in a fixed order: widgets, layouts, connections, then the first values for commands_.
// Connecting late keeps the default choices set here from reaching commands_ one at a time.
void TextureWindow::createControls() {
  // Returns the widget with its own type, so creating, naming and storing it fit in one
  // expression.
  auto named = [](auto* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
  };

  viewChoice_ = named(new QComboBox(this), "ViewChoice");
  viewChoice_->addItems({tr("立体"), tr("UV 配置")});
  planeChoice_ = named(new QComboBox(this), "PlaneChoice");
  planeChoice_->addItems({QStringLiteral("XY"), QStringLiteral("XZ"), QStringLiteral("YZ")});
  planeChoice_->setCurrentIndex(1);  // XZ: a globe stands upright
  // The items in the order of kExtents, kScopes and kUvUnits.
  extentChoice_ = named(new QComboBox(this), "ExtentChoice");
  extentChoice_->addItems({tr("classic (d = 幅 + 1)"), tr("range (d = 幅)"), tr("auto")});
  extentChoice_->setToolTip(
      tr("classic: V の幅 + 1 を球の高さとみなします（0～255 の V 向け）\n"
         "range: V の最小値を下の極、最大値を上の極とします\n"
         "auto: UV が正規化されていれば range、テクセル単位なら classic"));
  rangeChoice_ = named(new QComboBox(this), "RangeChoice");
  rangeChoice_->addItems({tr("ファイル全体"), tr("選択した属性")});
  rangeChoice_->setToolTip(
      tr("V の範囲をとる頂点\n"
         "ファイル全体: すべての属性の頂点（ファイルを開いたときの範囲）\n"
         "選択した属性: 変換する属性の、UV を持つプリミティブの頂点だけ"));
  detectedUnitsLabel_ = named(new QLabel(this), "DetectedUnits");
  uvUnitsChoice_ = named(new QComboBox(this), "UvUnitsChoice");
  uvUnitsChoice_->addItems({tr("自動"), tr("正規化 (0～1)"), tr("テクセル (1 = 1 画素)")});
  uvUnitsChoice_->setToolTip(
      tr("テクスチャを貼るときの U と V の単位\n"
         "正規化: 画像は U と V の 0～1 に広がります\n"
         "テクセル: U と V の 1 が画像の 1 画素です（標準テクスチャは範囲に合う大きさ）"));
  pickButton_ = named(new QPushButton(tr("テクスチャを選ぶ..."), this), "PickTexture");
  builtinButton_ = named(new QPushButton(tr("標準テクスチャ"), this), "BuiltinTexture");
  bilinearBox_ = named(new QCheckBox(tr("バイリニア"), this), "Bilinear");
  textureLabel_ = named(new QLabel(this), "TextureName");
  // A picked file's name may be cut (its tooltip holds the path), never the
  // built-in texture's.
  textureLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Set here to be measured: the Ignored policy lets the label shrink, and the next line stops it
  // at the width of this name.
  textureLabel_->setText(tr("標準テクスチャ"));
  textureLabel_->setMinimumWidth(textureLabel_->sizeHint().width());
  summaryLabel_ = named(new QLabel(this), "Summary");
  summaryLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  summaryLabel_->setWordWrap(true);  // many attribute names make a long line
  summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  polesBox_ = named(new QCheckBox(tr("極"), this), "PolesBox");
  polesBox_->setToolTip(tr("下の極と上の極の V を指定します。球の範囲と V の範囲は使いません"));
  poleBottom_ = named(new QLineEdit(QStringLiteral("0"), this), "PoleBottom");
  poleTop_ = named(new QLineEdit(QStringLiteral("1"), this), "PoleTop");
  for (QLineEdit* pole : {poleBottom_, poleTop_}) pole->setMaximumWidth(64);
  hintLabel_ = named(new QLabel(this), "Hint");
  hintLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  hintLabel_->setWordWrap(true);
  hintLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Stays hidden until showSummary() has a hint, so it takes no room in the layout.
  hintLabel_->hide();
  before_ = named(new TexturePane(*this, UvSource::kModel, this), "BeforePane");
  after_ = named(new TexturePane(*this, UvSource::kConverted, this), "AfterPane");

  // Three rows, so that the window fits beside the main window on a screen
  // 1280 pixels wide in either language: the view, the sphere that Go
  // converts with, and the texture.
  auto* views = new QHBoxLayout;
  views->addWidget(new QLabel(tr("表示"), this));
  views->addWidget(viewChoice_);
  views->addWidget(planeChoice_);
  views->addStretch(1);

  auto* sphere = new QHBoxLayout;
  sphere->addWidget(new QLabel(tr("球の範囲"), this));
  sphere->addWidget(extentChoice_);
  sphere->addWidget(detectedUnitsLabel_);
  sphere->addSpacing(12);
  sphere->addWidget(new QLabel(tr("V の範囲"), this));
  sphere->addWidget(rangeChoice_);
  sphere->addStretch(1);

  // A row of its own, so the window keeps its width in every language.
  auto* polesRow = new QHBoxLayout;
  polesRow->addWidget(polesBox_);
  polesRow->addWidget(poleBottom_);
  polesRow->addWidget(new QLabel(QStringLiteral(":"), this));
  polesRow->addWidget(poleTop_);
  polesRow->addStretch(1);

  auto* textures = new QHBoxLayout;
  textures->addWidget(pickButton_);
  textures->addWidget(builtinButton_);
  textures->addSpacing(12);
  textures->addWidget(new QLabel(tr("単位"), this));
  textures->addWidget(uvUnitsChoice_);
  textures->addSpacing(12);
  textures->addWidget(bilinearBox_);
  textures->addWidget(textureLabel_, 1);

  auto* panes = new QGridLayout;
  panes->addWidget(named(new QLabel(tr("変換前"), this), "BeforeLabel"), 0, 0, Qt::AlignHCenter);
  panes->addWidget(named(new QLabel(tr("変換後"), this), "AfterLabel"), 0, 1, Qt::AlignHCenter);
  panes->addWidget(before_, 1, 0);
  panes->addWidget(after_, 1, 1);
  // The row of the panes takes the extra height, and the captions above them keep theirs.
  panes->setRowStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(views);
  layout->addLayout(sphere);
  layout->addLayout(polesRow);
  layout->addLayout(textures);
  layout->addLayout(panes, 1);
  layout->addWidget(summaryLabel_);
  layout->addWidget(hintLabel_);

  connect(viewChoice_, &QComboBox::currentIndexChanged, this, [this] { viewChanged(); });
  connect(planeChoice_, &QComboBox::currentIndexChanged, this, [this] { viewChanged(); });
  connect(bilinearBox_, &QCheckBox::toggled, this,
          [this](bool checked) { commands_.setBilinear(checked); });
  // A combo box without a current item reports -1; the clamp keeps the index inside the array.
  connect(extentChoice_, &QComboBox::currentIndexChanged, this,
          [this](int choice) { commands_.setExtent(kExtents[std::clamp(choice, 0, 2)]); });
  // The poles apply while the box is ticked and the two fields read as
  // bottom < top; otherwise the extent and the range scope decide.
  auto applyPoles = [this] {
    const std::optional<Poles> poles = fieldPoles();
    // Both fields turn red together, since the fault may lie in their order and not in one of
    // them. The colour follows the fields even while the box is not ticked.
    for (QLineEdit* pole : {poleBottom_, poleTop_}) {
      pole->setStyleSheet(poles ? QString() : QStringLiteral("color: red"));
    }
    commands_.setPoles(polesBox_->isChecked() ? poles : std::nullopt);
  };
  connect(polesBox_, &QCheckBox::toggled, this, applyPoles);
  // editingFinished comes on Return or when the focus leaves, so a half-typed number is not
  // applied.
  connect(poleBottom_, &QLineEdit::editingFinished, this, applyPoles);
  connect(poleTop_, &QLineEdit::editingFinished, this, applyPoles);
  connect(rangeChoice_, &QComboBox::currentIndexChanged, this,
          [this](int choice) { commands_.setRangeScope(kScopes[std::clamp(choice, 0, 1)]); });
  connect(uvUnitsChoice_, &QComboBox::currentIndexChanged, this,
          [this](int choice) { commands_.setUvUnits(kUvUnits[std::clamp(choice, 0, 2)]); });
  connect(pickButton_, &QPushButton::clicked, this, [this] { commands_.pickTexture(); });
  connect(builtinButton_, &QPushButton::clicked, this, [this] { commands_.useBuiltinTexture(); });
  // No signal has fired for the initial choices, so the view and the filter are handed to
  // commands_ once by hand.
  viewChanged();
  commands_.setBilinear(bilinearBox_->isChecked());
  textureLabel_->setText(textureName());
}

// The plane matters only for the solid view. Its box is disabled for UV but keeps its row, so
// switching back brings the same plane.
void TextureWindow::viewChanged() {
  const bool isUv = viewChoice_->currentIndex() == 1;
  planeChoice_->setEnabled(!isUv);
  static constexpr TextureViewKind kPlanes[] = {TextureViewKind::kXY, TextureViewKind::kXZ,
                                                TextureViewKind::kYZ};
  commands_.setView(isUv ? TextureViewKind::kUV
                         : kPlanes[std::clamp(planeChoice_->currentIndex(), 0, 2)]);
}

// commands_ works with paths as bytes in the file system's encoding, so the conversion happens at
// this border.
bool TextureWindow::loadTexture(const QString& path) {
  return commands_.loadTexture(QFile::encodeName(path).toStdString());
}

QString TextureWindow::textureName() const {
  const std::string& path = commands_.texturePath();
  // An empty path stands for the built-in texture.
  return path.empty() ? tr("標準テクスチャ")
                      : QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

QString TextureWindow::summaryText() const { return summaryLabel_->text(); }

QString TextureWindow::hintText() const {
  // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be false
  // whenever the window is not shown.
  return hintLabel_->isHidden() ? QString() : hintLabel_->text();
}

QString TextureWindow::detectedUnitsText() const { return detectedUnitsLabel_->text(); }

const TexturePane& TextureWindow::pane(UvSource source) const {
  return source == UvSource::kModel ? *before_ : *after_;
}

// The text a pane shows over its picture. kNone leads to an empty string, for which paintEvent
// draws no text.
QString TextureWindow::noteOf(const TexturePicture& picture) const {
  switch (picture.note) {
    case PictureNote::kNone:
      break;
    case PictureNote::kNoShape:
      return tr("形状データが開かれていません");
    case PictureNote::kNoSelection:
      return tr("選択されたアトリビュートがありません");
    case PictureNote::kCannotConvert:
      return tr("変換できません: %1").arg(messageToDisplay(picture.reason));
  }
  return {};
}

bool TextureWindow::isDrawPending() const { return before_->isStale() || after_->isStale(); }

// However many panes and options change within one turn of the event loop, only one drawing
// follows. The window is the timer's context, so the call is dropped if the window is destroyed
// first.
void TextureWindow::scheduleDrawing() {
  if (drawingScheduled_) return;
  drawingScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before drawing, so that a change made during the drawing can schedule the next one.
    drawingScheduled_ = false;
    drawPictures();
  });
}

// Returns false only when commands_ reports that the drawing was not completed; having nothing to
// do counts as true. The drawing_ guard is needed because a long step turns the event loop and
// could enter here again.
bool TextureWindow::drawPictures() {
  if (drawing_ || !isVisible() || isHeldBack()) return true;
  drawing_ = true;
  bool drawn = true;
  // A pane resized while its picture was drawn is stale again.
  while (drawn && isDrawPending()) {
    struct Pane {
      TexturePane* pane;
      PixelImage pixels;
      TexturePicture picture;
    };
    std::vector<Pane> panes;
    panes.reserve(2);
    for (TexturePane* pane : {before_, after_}) {
      if (!pane->isStale()) continue;
      // Comes before the size is read: a resize from here on marks the pane stale anew, and the
      // outer loop then draws it at its new size.
      pane->startDrawing();
      Pane drawing{pane, {}, {}};
      drawing.pixels.width = pane->width();
      drawing.pixels.height = pane->height();
      panes.push_back(std::move(drawing));
    }
    // The requests point into `panes`, so they are built only when that vector has stopped
    // growing; another push_back could move its elements.
    std::vector<PictureRequest> requests;
    requests.reserve(panes.size());
    for (Pane& p : panes) requests.push_back({p.pane->source(), &p.pixels, &p.picture});
    // Both panes go into one call and so share one progress and one outcome; neither gets a new
    // picture unless the whole call succeeds.
    drawn = commands_.drawPictures(requests);
    if (drawn) {
      for (Pane& p : panes) p.pane->setPicture(std::move(p.pixels), noteOf(p.picture));
    }
  }
  if (!drawn) {
    // The pictures stay; so do the choices they were drawn with, which the
    // commands have put back.
    before_->startDrawing();
    after_->startDrawing();
  }
  drawing_ = false;
  return drawn;
}

// Without a runner installed, the work simply runs here and `progress` is not used.
void TextureWindow::runLongStep(StepProgress& progress, const std::function<void()>& work) {
  if (runStep_) {
    runStep_(progress, work);
  } else {
    work();
  }
}

// Brings the controls in line with the options. The blocked signals keep each change from going
// back to commands_ as a new choice.
void TextureWindow::showDrawOptions(const TextureRenderOptions& options) {
  const QSignalBlocker viewBlocker(viewChoice_);
  const QSignalBlocker planeBlocker(planeChoice_);
  const QSignalBlocker bilinearBlocker(bilinearBox_);
  viewChoice_->setCurrentIndex(options.view == TextureViewKind::kUV ? 1 : 0);
  // viewChanged() does not run while the signals are blocked, so the plane box's state is set here
  // as well.
  planeChoice_->setEnabled(options.view != TextureViewKind::kUV);
  // UV has no plane of its own, so the last plane chosen stays in the box.
  if (options.view != TextureViewKind::kUV) {
    planeChoice_->setCurrentIndex(options.view == TextureViewKind::kXY   ? 0
                                  : options.view == TextureViewKind::kXZ ? 1
                                                                         : 2);
  }
  bilinearBox_->setChecked(options.bilinear);
}

// Returns nothing when the user cancels. A dialog function, if one is set, takes the place of the
// file dialog.
std::optional<std::string> TextureWindow::runTextureDialog(const std::string& proposedPath) {
  FileDialogRequest request;
  request.mode = FileDialogRequest::Mode::kOpen;
  request.nameFilter = imageNameFilter();
  request.proposedPath = QFile::decodeName(QByteArray::fromStdString(proposedPath));
  const std::optional<QString> chosen =
      runDialog_ ? runDialog_(request) : runFileDialog(this, request);
  if (!chosen) return std::nullopt;
  return QFile::encodeName(*chosen).toStdString();
}

// Returns nothing on failure, with `reason` put into words in the window's language.
std::optional<PixelImage> TextureWindow::readTexture(const std::string& path, std::string& reason) {
  PixelImage texture;
  pictures::PictureProblem problem;
  if (!readTextureImage(QFile::decodeName(QByteArray::fromStdString(path)), texture, problem)) {
    reason = pictureProblemText(problem, windowLanguage());
    return std::nullopt;
  }
  return texture;
}

void TextureWindow::showTextureRefused(const std::string& path, const std::string& reason) {
  // Both texts go into one arg() call, so a file name that contains "%2" is not filled in by
  // mistake.
  const QString text = tr("「%1」をテクスチャとして読めませんでした。\n%2")
                           .arg(QDir::toNativeSeparators(QFile::decodeName(
                                    QByteArray::fromStdString(nameForMessage(path)))),
                                messageToDisplay(reason));
  if (showMessage_) {
    showMessage_(text);
  } else {
    showMessageBox(this, text);
  }
}

// The label's name comes from commands_, and only the tooltip from `path`; commands_ must
// therefore hold the new path before this is called.
void TextureWindow::showTexture(const std::string& path) {
  textureLabel_->setText(textureName());
  textureLabel_->setToolTip(
      path.empty() ? QString()
                   : QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path))));
}

std::optional<Poles> TextureWindow::fieldPoles() const {
  bool bottomOk = false;
  bool topOk = false;
  const Poles poles{poleBottom_->text().toDouble(&bottomOk), poleTop_->text().toDouble(&topOk)};
  // Equal values fail as well, and the negated comparison also turns away NaN, for which every
  // comparison is false.
  if (!bottomOk || !topOk || !(poles.bottom < poles.top)) return std::nullopt;
  return poles;
}

// Shows the options without sending them back: the three blockers cover the boxes, and the pole
// fields need none because setText() does not emit editingFinished.
void TextureWindow::showSphereOptions(const SphereOptions& options) {
  const QSignalBlocker extentBlocker(extentChoice_);
  extentChoice_->setCurrentIndex(indexOf(kExtents, options.extent));
  const QSignalBlocker rangeBlocker(rangeChoice_);
  rangeChoice_->setCurrentIndex(indexOf(kScopes, options.range));
  const QSignalBlocker polesBlocker(polesBox_);
  // A ticked box whose fields make no sphere stays ticked, for the user to
  // mend them.
  if (options.poles || fieldPoles()) polesBox_->setChecked(options.poles.has_value());
  if (options.poles) {
    // 17 significant digits are enough to read the same double back, so applying the fields again
    // does not shift the poles.
    poleBottom_->setText(QString::number(options.poles->bottom, 'g', 17));
    poleTop_->setText(QString::number(options.poles->top, 'g', 17));
  }
  // Poles replace both the extent and the range, so these choices are disabled while poles are
  // set.
  extentChoice_->setEnabled(!options.poles);
  rangeChoice_->setEnabled(!options.poles);
}

// `detected` is what the data itself suggests and is shown beside the choice; it is empty when
// there are no UVs.
void TextureWindow::showUvUnits(UvUnitsChoice choice, std::optional<UvUnits> detected) {
  const QSignalBlocker blocker(uvUnitsChoice_);
  uvUnitsChoice_->setCurrentIndex(indexOf(kUvUnits, choice));
  detectedUnitsLabel_->setText(!detected                           ? tr("UV: なし")
                               : *detected == UvUnits::kNormalized ? tr("UV: 正規化")
                                                                   : tr("UV: テクセル"));
}

// Empty unless the classic extent meets normalized V. Both uses of %1 and of %2 in the text are
// filled by the same argument.
QString sphereHintText(const ConversionSummary& summary, char decimalSeparator) {
  QString text;
  if (summary.classicOnNormalizedV) {
    text = TextureWindow::tr(
               "V %1 ～ %2 は正規化された単位ですが、classic (d = %3) は 0～255 のような"
               "テクセル単位向けで、テクスチャは大きな球の一部に載ります。球の範囲を range か "
               "auto にすると、V %1 と %2 が極になります。")
               .arg(numberDisplay(summary.vMin, decimalSeparator),
                    numberDisplay(summary.vMax, decimalSeparator),
                    numberDisplay(summary.d, decimalSeparator));
  }
  // The second advice is added only when the selected attributes cover a narrower range than the
  // file.
  if (summary.classicOnNormalizedV && summary.narrowerSelection) {
    // The poles of the file's range miss the converted V: say what fits them.
    text += TextureWindow::tr(
                "変換する属性の V は %1 ～ %2 だけです。それだけで一つの球になる場合は、"
                "V の範囲を「選択した属性」にすると、そこが極になります。")
                .arg(numberDisplay(summary.narrowerSelection->RangeVMin, decimalSeparator),
                     numberDisplay(summary.narrowerSelection->RangeVMax, decimalSeparator));
  }
  return text;
}

void TextureWindow::showSummary(const std::optional<ConversionSummary>& summary,
                                char decimalSeparator) {
  summaryLabel_->setText(summary ? conversionSummaryText(*summary, decimalSeparator)
                                 : tr("形状データが開かれていません"));
  // The same condition decides the text and the visibility, so an old hint never stays behind once
  // it no longer applies.
  const bool hint = summary && summary->classicOnNormalizedV;
  const QString text = hint ? sphereHintText(*summary, decimalSeparator) : QString();
  hintLabel_->setText(text);
  hintLabel_->setVisible(hint);
}

// Both calls ask for a drawing, but scheduleDrawing() makes a single one of them.
void TextureWindow::redrawPictures() {
  before_->invalidate();
  after_->invalidate();
}

// drawPictures() does nothing while the window is hidden, so showing it has to catch up on what
// changed meanwhile.
void TextureWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

}  // namespace vemu::app
