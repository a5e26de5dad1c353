#include "texture_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "cli.h"
#include "core/picture_module.h"
#include "shape_fixtures.h"
#include "vemu_mainform.h"
#include "window_language.h"
#include "window_test_support.h"
#include "zark/shape_reader.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

QString writeImage(Workbench& bench, const QString& name, const QImage& image) {
  const QString path = bench.path(name);
  EXPECT_TRUE(image.save(path, "PNG")) << name.toStdString();
  return path;
}

QImage solid(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

class TextureWindowTest : public MainFormFixture<> {
 protected:
  // What a pane shows now, drawn afresh if stale (the window draws once
  // the event that made a picture stale is over; the test does not wait).
  QImage shown(TextureWindow& window, const char* pane) {
    window.drawPictures();
    return control<QWidget>(&window, pane)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  void choose(TextureWindow& window, const char* combo, int index) {
    control<QComboBox>(&window, combo)->setCurrentIndex(index);
  }
};

TEST_F(TextureWindowTest, OpensFromEachPreviewsContextMenuAndWithCtrlT) {
  for (const char* name : {"ViewXY", "ViewXZ", "ViewYZ"}) {
    SCOPED_TRACE(name);
    auto* preview = control<QWidget>(form.get(), name);
    // ViewXY is disabled: its menu comes from the main window all the same.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 30),
                            preview->mapToGlobal(QPoint(20, 30)));
    QCoreApplication::sendEvent(preview, &event);
    auto* menu = form->findChild<QMenu*>(QStringLiteral("PreviewMenu"));
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->isVisible());
    auto* action = menu->findChild<QAction*>(QStringLiteral("ShowTextureWindow"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    menu->close();
    ASSERT_NE(form->textureWindow(), nullptr);
    EXPECT_TRUE(form->textureWindow()->isVisible());
    EXPECT_EQ(form->textureWindow()->windowTitle(), QStringLiteral("テクスチャ確認 - Vemu"));
    EXPECT_TRUE(form->textureWindow()->isWindow());
    form->textureWindow()->close();
    QTRY_VERIFY(form->findChild<QMenu*>(QStringLiteral("PreviewMenu")) == nullptr);
  }

  // Elsewhere in the main window there is no menu.
  QContextMenuEvent away(QContextMenuEvent::Mouse, QPoint(268, 100),
                         form->mapToGlobal(QPoint(268, 100)));
  QCoreApplication::sendEvent(form.get(), &away);
  EXPECT_EQ(form->findChild<QMenu*>(QStringLiteral("PreviewMenu")), nullptr);

  // Ctrl+T shows the same window again, beside the main window.
  TextureWindow* first = form->textureWindow();
  EXPECT_EQ(openTextureWindow(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_GT(first->x(), form->x() + form->width() - 1);
  // The main window keeps its size.
  EXPECT_EQ(form->size(), QSize(532, 535));
}

TEST_F(TextureWindowTest, OpensEmptyAndSaysSoWithoutShape) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->summaryText(), QStringLiteral("形状データが開かれていません"));
  for (const char* pane : {"BeforePane", "AfterPane"}) {
    SCOPED_TRACE(pane);
    const QImage image = shown(*window, pane);
    EXPECT_EQ(pixelAt(image, 2, 2), kBlack);
    EXPECT_FALSE(isAllBlack(image));  // the line saying why
  }
}

TEST_F(TextureWindowTest, FollowsNewFileSelectionAndGo) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  choose(*window, "PlaneChoice", 0);  // XY: the square faces the viewer
  openThroughDialog(bench.write("halves.suf", kTwoHalves));
  const QString bothSummary = window->summaryText();
  EXPECT_EQ(bothSummary, QStringLiteral("Go: right, left の 8 頂点、V 0 ～ 1、d = 2"));
  const QImage bothBefore = shown(*window, "BeforePane");
  EXPECT_FALSE(isAllBlack(bothBefore));

  // One row alone: the view fits that half, the line names it.
  auto* list = control<QListWidget>(form.get(), "AttributeList");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(window->summaryText(), QStringLiteral("Go: left の 4 頂点、V 0 ～ 1、d = 2"));
  EXPECT_NE(shown(*window, "BeforePane"), bothBefore);

  // A new file: new pictures, new line.
  openThroughDialog(bench.write("one.suf", kOneSquare));
  EXPECT_EQ(window->summaryText(), QStringLiteral("Go: only の 8 頂点、V 0 ～ 1、d = 2"));
  const QImage afterBeforeGo = shown(*window, "AfterPane");
  EXPECT_NE(shown(*window, "BeforePane"), afterBeforeGo);  // the conversion moves V

  // After Go, "before" is what the model now holds: the former "after".
  bench.answers.push_back(bench.path("converted.suf"));
  click("Go");
  EXPECT_TRUE(bench.messages.empty());
  EXPECT_EQ(shown(*window, "BeforePane"), afterBeforeGo);
}

TEST_F(TextureWindowTest, ViewsTurnTogetherAndResetOnDoubleClick) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  openThroughDialog(examplePath("globe.suf"));
  const QImage before = shown(*window, "BeforePane");
  const QImage after = shown(*window, "AfterPane");

  auto* pane = control<QWidget>(window, "AfterPane");
  const QPoint middle = pane->rect().center();
  QTest::mousePress(pane, Qt::LeftButton, {}, middle);
  QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(60, 20)),
                   pane->mapToGlobal(QPointF(middle + QPoint(60, 20))), Qt::NoButton,
                   Qt::LeftButton, {});
  QCoreApplication::sendEvent(pane, &move);
  QTest::mouseRelease(pane, Qt::LeftButton, {}, middle + QPoint(60, 20));
  EXPECT_EQ(window->options().yawDegrees, 30.0);
  EXPECT_EQ(window->options().pitchDegrees, 10.0);
  EXPECT_NE(shown(*window, "BeforePane"), before);  // the other pane turned too
  EXPECT_NE(shown(*window, "AfterPane"), after);

  QTest::mouseDClick(pane, Qt::LeftButton, {}, middle);
  EXPECT_EQ(window->options().yawDegrees, 0.0);
  EXPECT_EQ(shown(*window, "BeforePane"), before);
  EXPECT_EQ(shown(*window, "AfterPane"), after);

  // The UV layout is another picture, the same for the unit texture's square.
  choose(*window, "ViewChoice", 1);
  EXPECT_FALSE(control<QComboBox>(window, "PlaneChoice")->isEnabled());
  EXPECT_NE(shown(*window, "BeforePane"), before);
}

// While held back (the main window's long step may be changing V), the
// panes show their last pictures; once let go, they draw anew.
TEST_F(TextureWindowTest, HeldBackPanesKeepTheirLastPictures) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  openThroughDialog(examplePath("globe.suf"));
  const QImage after = shown(*window, "AfterPane");
  bool heldBack = true;
  window->setHeldBack([&heldBack] { return heldBack; });
  window->commands().turnBy(30, 10);
  EXPECT_EQ(shown(*window, "AfterPane"), after);
  heldBack = false;
  EXPECT_NE(shown(*window, "AfterPane"), after);
}

// The pictures are drawn off the window's thread as a long step of the main
// window: its progress box shows, and Cancel keeps the pictures and takes
// back the choices made since they were drawn. The step is held by a hook
// until the test has cancelled it.
TEST_F(TextureWindowTest, SlowDrawingShowsProgressAndCancelKeepsThePictures) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  openThroughDialog(examplePath("globe.suf"));
  const QImage before = shown(*window, "BeforePane");
  const QImage after = shown(*window, "AfterPane");
  const QString summary = window->summaryText();
  EXPECT_FALSE(window->isDrawPending());

  window->setLongStepRunner([this](StepProgress& progress, const std::function<void()>& work) {
    form->runLongStep(progress, [&] {
      while (!progress.watch.stopRequested) std::this_thread::yield();
      work();
    });
  });
  QString shownLine;
  bool cancelled = false;
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QProgressDialog* box = form->progressBox();
    if (box == nullptr || !box->isVisible() || cancelled) return;
    shownLine = box->labelText();
    QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
    cancelled = true;
  });
  watcher.start();
  choose(*window, "ExtentChoice", 1);  // range: another "after"
  window->commands().turnBy(30, 0);
  EXPECT_TRUE(window->isDrawPending());
  EXPECT_FALSE(window->drawPictures());
  watcher.stop();

  EXPECT_TRUE(cancelled);
  EXPECT_EQ(shownLine, QStringLiteral("テクスチャ確認の絵を描いています..."));
  EXPECT_EQ(form->progressBox(), nullptr);
  EXPECT_TRUE(bench.messages.empty());
  EXPECT_FALSE(window->isDrawPending());
  EXPECT_EQ(form->commands()->sphereOptions().extent, ExtentChoice::kClassic);
  EXPECT_EQ(control<QComboBox>(window, "ExtentChoice")->currentIndex(), 0);
  EXPECT_EQ(window->options().yawDegrees, 0.0);
  EXPECT_EQ(window->summaryText(), summary);
  EXPECT_EQ(shown(*window, "BeforePane"), before);
  EXPECT_EQ(shown(*window, "AfterPane"), after);

  // Let through, a turn draws both pictures anew.
  window->setLongStepRunner([this](StepProgress& progress, const std::function<void()>& work) {
    form->runLongStep(progress, work);
  });
  window->commands().turnBy(30, 0);
  EXPECT_TRUE(window->drawPictures());
  EXPECT_FALSE(window->isDrawPending());
  EXPECT_EQ(window->options().yawDegrees, 30.0);
  EXPECT_NE(shown(*window, "BeforePane"), before);
  EXPECT_NE(shown(*window, "AfterPane"), after);
}

// Pictures made stale by an event are drawn once the event loop is back,
// with no call from outside.
TEST_F(TextureWindowTest, StalePicturesAreDrawnWhenTheEventIsOver) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  openThroughDialog(examplePath("globe.suf"));
  const QImage after = shown(*window, "AfterPane");
  choose(*window, "ExtentChoice", 1);
  EXPECT_TRUE(window->isDrawPending());
  QTRY_VERIFY(!window->isDrawPending());
  EXPECT_NE(shown(*window, "AfterPane"), after);
}

TEST_F(TextureWindowTest, PicksTextureThroughDialogAndGoesBackToBuiltin) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  choose(*window, "PlaneChoice", 0);
  openThroughDialog(bench.write("one.suf", kOneSquare));
  const QImage builtinPicture = shown(*window, "BeforePane");

  const QString red = writeImage(bench, "red.png", solid(4, 2, QColor(255, 0, 0)));
  bench.requests.clear();
  bench.answers.push_back(red);
  click("PickTexture", window);
  ASSERT_EQ(bench.requests.size(), 1u);
  EXPECT_EQ(bench.requests[0].mode, FileDialogRequest::Mode::kOpen);
  EXPECT_TRUE(bench.requests[0].nameFilter.contains(QStringLiteral("*.png")));
  EXPECT_TRUE(bench.messages.empty());
  EXPECT_EQ(window->texture().width, 4);
  EXPECT_EQ(control<QLabel>(window, "TextureName")->text(), QStringLiteral("red.png"));
  // The square faces the viewer squarely: the texture's own colour.
  const QImage redPicture = shown(*window, "BeforePane");
  EXPECT_EQ(pixelAt(redPicture, redPicture.width() / 2, redPicture.height() / 2), qRgb(255, 0, 0));

  // The dialog starts from the last choice.
  bench.answers.push_back(std::nullopt);
  click("PickTexture", window);
  ASSERT_EQ(bench.requests.size(), 2u);
  EXPECT_EQ(bench.requests[1].proposedPath, red);
  EXPECT_EQ(window->texture().width, 4);

  click("BuiltinTexture", window);
  EXPECT_EQ(window->texture().width, builtinTexture().width);
  EXPECT_EQ(shown(*window, "BeforePane"), builtinPicture);
}

TEST_F(TextureWindowTest, BadTextureIsRefusedWithMessageAndOldOneKept) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->loadTexture(writeImage(bench, "red.png", solid(4, 2, Qt::red))));

  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid(64, 64, Qt::blue).save(&buffer, "PNG");
  }
  struct Case {
    const char* name;
    QString path;
    const char* ja;  // the reason in the message, in each language
    const char* en;
  };
  // clang-format off
  const Case cases[] = {
      // name             file                                                   reason in the message
      {"missing",         bench.path("nothing.png"),                             "ファイルがありません",        "no such file"},
      {"not an image",    bench.write("notes.png", "just some text\n"),          "読める形式の画像ではありません", "not a picture"},
      {"empty file",      bench.write("empty.png", ""),                          "ファイルが空です",           "the file is empty"},
      {"truncated",       bench.write("cut.png", png.left(png.size() / 2).toStdString()), "画像を読めません", "cannot read the picture"},
      {"too wide",        writeImage(bench, "wide.png", solid(pictures::kMaxImageSide + 1, 1, Qt::blue)), "画像が大きすぎます", "too large"},
      {"a folder",        bench.dir.path(),                                      "ファイルではありません",      "not a file"},
  };
  // clang-format on
  // The reason follows the window's language, as the rest of the message does.
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    ASSERT_TRUE(setWindowLanguage(language));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (language == Language::kJapanese ? ", ja" : ", en"));
      bench.messages.clear();
      EXPECT_FALSE(window->loadTexture(c.path));
      ASSERT_EQ(bench.messages.size(), 1u);
      EXPECT_TRUE(bench.messages[0].contains(QDir::toNativeSeparators(c.path)))
          << bench.messages[0].toStdString();
      EXPECT_TRUE(bench.messages[0].startsWith(language == Language::kJapanese
                                                   ? QStringLiteral("「")
                                                   : QStringLiteral("Could not read “")))
          << bench.messages[0].toStdString();
      EXPECT_TRUE(bench.messages[0].contains(
          QString::fromUtf8(language == Language::kJapanese ? c.ja : c.en)))
          << bench.messages[0].toStdString();
      EXPECT_EQ(window->texture().width, 4);  // the red texture stays
      EXPECT_EQ(window->textureName(), QStringLiteral("red.png"));
    }
  }
  EXPECT_TRUE(setWindowLanguage(Language::kJapanese));

  // A name's control bytes show as escapes in the message.
  bench.messages.clear();
  EXPECT_FALSE(window->loadTexture(bench.path("\x1b]0;x\a\x1b[31mred.png")));
  ASSERT_EQ(bench.messages.size(), 1u);
  EXPECT_TRUE(bench.messages[0].contains(QStringLiteral("\\e]0;x\\a\\e[31mred.png")))
      << bench.messages[0].toStdString();
  EXPECT_FALSE(bench.messages[0].contains(QChar(0x1b)));
}

TEST_F(TextureWindowTest, GoConvertsWithTheExtentTheWindowShows) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(form->commands(), nullptr);
  EXPECT_EQ(form->commands()->sphereOptions().extent, ExtentChoice::kClassic);
  EXPECT_EQ(control<QComboBox>(window, "ExtentChoice")->currentIndex(), 0);

  choose(*window, "PlaneChoice", 0);
  openThroughDialog(bench.write("halves.suf", kTwoHalves));
  const QImage classicAfter = shown(*window, "AfterPane");
  choose(*window, "ExtentChoice", 1);
  EXPECT_EQ(form->commands()->sphereOptions().extent, ExtentChoice::kRange);
  EXPECT_EQ(window->summaryText(), QStringLiteral("Go: right, left の 8 頂点、V 0 ～ 1、d = 1"));
  EXPECT_NE(shown(*window, "AfterPane"), classicAfter);

  const QString output = bench.path("range.suf");
  bench.answers.push_back(output);
  click("Go");
  EXPECT_TRUE(bench.messages.empty());

  // On the unit range V becomes 1 - theta / pi: 0.25 (a height of -1/2) is
  // 1/3, the ends and the middle stay.
  ShapePtr written(LoadShape(output.toStdString()));
  ASSERT_NE(written, nullptr);
  std::vector<double> vs;
  for (const TZARK_Primitive* prim = written->Prims; prim != nullptr; prim = prim->Next) {
    for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) vs.push_back(v->V);
  }
  const std::vector<double> expected = {0, 0, 1, 1, 1.0 / 3, 1.0 / 3, 0.5, 0.5};
  ASSERT_EQ(vs.size(), expected.size());
  for (std::size_t i = 0; i < vs.size(); ++i) EXPECT_NEAR(vs[i], expected[i], 1e-14) << i;
  // Byte for byte what the command-line tool writes with the same extent.
  const QString cli = bench.path("range.cli.suf");
  std::ostringstream out, err;
  ASSERT_EQ(vemu::cli::runCli({"convert", bench.path("halves.suf").toStdString(), "-o",
                               cli.toStdString(), "--extent", "range"},
                              out, err),
            0)
      << err.str();
  EXPECT_TRUE(readBytes(output) == readBytes(cli));

  // The window follows the extent Go holds, also when closed and shown again.
  window->close();
  EXPECT_EQ(openTextureWindow(), window);
  EXPECT_EQ(control<QComboBox>(window, "ExtentChoice")->currentIndex(), 1);
}

TEST_F(TextureWindowTest, PolesOfOnesOwnAreWhatGoAndItsMenuUse) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  openThroughDialog(bench.write("halves.suf", kTwoHalves));
  auto* box = control<QCheckBox>(window, "PolesBox");
  auto* bottom = control<QLineEdit>(window, "PoleBottom");
  auto* top = control<QLineEdit>(window, "PoleTop");
  ASSERT_TRUE(box && bottom && top);
  EXPECT_FALSE(box->isChecked());

  // Poles that make no sphere are not taken.
  bottom->setText(QStringLiteral("2"));
  top->setText(QStringLiteral("1"));
  box->setChecked(true);
  EXPECT_FALSE(form->commands()->sphereOptions().poles.has_value());
  bottom->setText(QStringLiteral("-0.5"));
  emit bottom->editingFinished();
  ASSERT_TRUE(form->commands()->sphereOptions().poles.has_value());
  EXPECT_EQ(form->commands()->sphereOptions().poles->bottom, -0.5);
  EXPECT_EQ(form->commands()->sphereOptions().poles->top, 1.0);
  EXPECT_FALSE(control<QComboBox>(window, "ExtentChoice")->isEnabled());
  {
    std::unique_ptr<QMenu> menu(form->makeSphereMenu());
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("SetPoles"))->isChecked());
  }

  const QString output = bench.path("poles.suf");
  bench.answers.push_back(output);
  click("Go");
  EXPECT_TRUE(bench.messages.empty());
  const QString cli = bench.path("poles.cli.suf");
  std::ostringstream out, err;
  ASSERT_EQ(vemu::cli::runCli({"convert", bench.path("halves.suf").toStdString(), "-o",
                               cli.toStdString(), "--poles", "-0.5:1"},
                              out, err),
            0)
      << err.str();
  EXPECT_TRUE(readBytes(output) == readBytes(cli));

  // Cleared from Go's menu, the window follows.
  std::unique_ptr<QMenu> menu(form->makeSphereMenu());
  menu->findChild<QAction*>(QStringLiteral("ClearPoles"))->trigger();
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(control<QComboBox>(window, "ExtentChoice")->isEnabled());
}

TEST_F(TextureWindowTest, ShowsTheUnitsAndTheHintAndGoUsesAutoAndTheSelectedRange) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->detectedUnitsText(), QStringLiteral("UV: なし"));
  EXPECT_EQ(window->hintText(), QString());

  openThroughDialog(bench.write("halves.suf", kTwoHalves));
  EXPECT_EQ(window->detectedUnitsText(), QStringLiteral("UV: 正規化"));
  // The classic extent on V from 0 to 1: the hint under the summary.
  EXPECT_TRUE(window->hintText().startsWith(QStringLiteral("V 0 ～ 1 は正規化された単位ですが、")))
      << window->hintText().toStdString();
  EXPECT_TRUE(control<QLabel>(window, "Hint")->isVisible());
  EXPECT_TRUE(window->hintText().endsWith(
      QStringLiteral("V %1 と %2 が極になります。").arg(QStringLiteral("0"), QStringLiteral("1"))))
      << window->hintText().toStdString();

  // "right" alone spans V 0.25 to 0.5 of the file's 0 to 1: the hint says
  // what puts the poles there.
  auto* list = control<QListWidget>(form.get(), "AttributeList");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  EXPECT_TRUE(window->hintText().endsWith(QStringLiteral(
      "V 0 と 1 が極になります。変換する属性の V は 0.25 ～ 0.5 だけです。それだけで"
      "一つの球になる場合は、V の範囲を「選択した属性」にすると、そこが極になります。")))
      << window->hintText().toStdString();
  list->selectAll();

  choose(*window, "ExtentChoice", 2);  // auto
  EXPECT_EQ(form->commands()->sphereOptions().extent, ExtentChoice::kAuto);
  EXPECT_EQ(window->hintText(), QString());
  EXPECT_FALSE(control<QLabel>(window, "Hint")->isVisible());
  EXPECT_EQ(window->summaryText(), QStringLiteral("Go: right, left の 8 頂点、V 0 ～ 1、d = 1"));

  // "right" alone, with the range over the selection: its own V 0.25 to 0.5.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  choose(*window, "RangeChoice", 1);
  EXPECT_EQ(form->commands()->sphereOptions().range, RangeScope::kSelected);
  EXPECT_EQ(window->summaryText(), QStringLiteral("Go: right の 4 頂点、V 0.25 ～ 0.5、d = 0.25"));

  // Go writes what convert writes with the same choices.
  const QString output = bench.path("auto-selected.suf");
  bench.answers.push_back(output);
  click("Go");
  EXPECT_TRUE(bench.messages.empty());
  const QString cli = bench.path("auto-selected.cli.suf");
  std::ostringstream out, err;
  ASSERT_EQ(
      vemu::cli::runCli({"convert", bench.path("halves.suf").toStdString(), "-o", cli.toStdString(),
                         "--attr", "right", "--extent", "auto", "--range", "selected"},
                        out, err),
      0)
      << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(readBytes(output) == readBytes(cli));
}

TEST_F(TextureWindowTest, TexelUnitsLayOnePixelOfThePicturePerTexel) {
  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  choose(*window, "PlaneChoice", 0);  // XY: the square faces the viewer
  // Left half red, right half blue, 4 x 2 pixels; the square's U runs 0..4.
  QImage halves(4, 2, QImage::Format_RGB32);
  halves.fill(Qt::red);
  for (int y = 0; y < 2; ++y) {
    halves.setPixel(2, y, qRgb(0, 0, 255));
    halves.setPixel(3, y, qRgb(0, 0, 255));
  }
  ASSERT_TRUE(window->loadTexture(writeImage(bench, "halves.png", halves)));
  openThroughDialog(bench.write("texels.suf", kTexelSquare));
  EXPECT_EQ(window->detectedUnitsText(), QStringLiteral("UV: テクセル"));
  EXPECT_EQ(window->hintText(), QString());
  // Changes of colour along the middle row, black aside.
  const auto changes = [&] {
    const QImage image = shown(*window, "BeforePane");
    int count = 0;
    const int y = image.height() / 2;
    for (int x = 1; x < image.width(); ++x) {
      const QRgb a = image.pixel(x - 1, y), b = image.pixel(x, y);
      count += a != b && qGray(a) > 0 && qGray(b) > 0 ? 1 : 0;
    }
    return count;
  };
  EXPECT_EQ(control<QComboBox>(window, "UvUnitsChoice")->currentIndex(), 0);  // auto
  EXPECT_EQ(changes(), 1);
  choose(*window, "UvUnitsChoice", 1);  // normalised: the picture four times across
  EXPECT_EQ(window->commands().uvUnits(), UvUnitsChoice::kNormalized);
  EXPECT_EQ(changes(), 7);
}

TEST(TextureWindowSummary, SaysWhatGoWillDoInOneLine) {
  ConversionSummary summary;
  summary.attributes = {"a", "b", "c", "d", "e"};
  summary.vertices = 12;
  summary.vMin = -0.5;
  summary.vMax = 255;
  summary.d = 256.5;
  EXPECT_EQ(conversionSummaryText(summary, ','),
            QStringLiteral("Go: a, b, c ほか 2 個 の 12 頂点、V -0,5 ～ 255、d = 256,5"));

  summary.attributes = {std::string("\x8a\x43", 2)};  // Shift-JIS 海
  summary.vMin = summary.vMax = 3;
  summary.d = 0;
  summary.changesNothing = true;
  EXPECT_EQ(conversionSummaryText(summary, '.'),
            QStringLiteral("Go: 海 の 12 頂点、V 3 ～ 3、d = 0（V は変わりません）"));

  summary.vertices = 0;
  EXPECT_EQ(conversionSummaryText(summary, '.'), QStringLiteral("Go: 選択された頂点はありません"));
}

// Ctrl+E writes the shape as it stands, with the texture check's picture:
// byte for byte what convert writes with --passes 0 and the same picture.
TEST_F(TextureWindowTest, CtrlEExportsWhatConvertWritesWithoutPasses) {
  // No shape: a message, no dialog, nothing written; the menu entry is off.
  bench.answers.push_back(bench.path("none.glb"));
  pressOnForm(Qt::Key_E);
  ASSERT_EQ(bench.messages.size(), 1u);
  EXPECT_EQ(bench.messages[0],
            QStringLiteral("エクスポートする形状がありません。先に形状データを開いてください。"));
  EXPECT_FALSE(QFile::exists(bench.path("none.glb")));
  bench.messages.clear();
  bench.answers.clear();
  auto* preview = control<QWidget>(form.get(), "ViewXZ");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 30),
                          preview->mapToGlobal(QPoint(20, 30)));
  QCoreApplication::sendEvent(preview, &event);
  auto* menu = form->findChild<QMenu*>(QStringLiteral("PreviewMenu"));
  ASSERT_NE(menu, nullptr);
  auto* action = menu->findChild<QAction*>(QStringLiteral("ExportShape"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("エクスポート...\tCtrl+E"));
  EXPECT_FALSE(action->isEnabled());
  menu->close();

  // The tool itself, which finds its picture module beside it.
  const auto convert = [&](const QString& output, QStringList extra) {
    QStringList args = {QStringLiteral("convert"),  examplePath("globe.suf"),
                        QStringLiteral("-o"),       output,
                        QStringLiteral("--passes"), QStringLiteral("0")};
    args += extra;
    const ToolRun run = runTool(VEMU_CLI, args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  };
  const auto exportTo = [&](const QString& output) {
    bench.answers.push_back(output);
    pressOnForm(Qt::Key_E);
    EXPECT_TRUE(bench.messages.empty()) << bench.messages.front().toStdString();
  };

  openThroughDialog(examplePath("globe.suf"));
  const QString plain = bench.path("plain.glb");
  exportTo(plain);
  ASSERT_FALSE(bench.requests.empty());
  EXPECT_EQ(bench.requests.back().mode, FileDialogRequest::Mode::kSave);
  EXPECT_EQ(bench.requests.back().defaultSuffix, QStringLiteral("glb"));
  convert(bench.path("plain.cli.glb"), {});
  EXPECT_TRUE(readBytes(plain) == readBytes(bench.path("plain.cli.glb")));

  TextureWindow* window = openTextureWindow();
  ASSERT_NE(window, nullptr);
  const QString picture = writeImage(bench, "bands.png", solid(8, 4, Qt::green));
  ASSERT_TRUE(window->loadTexture(picture));
  const QString textured = bench.path("textured.glb");
  exportTo(textured);
  convert(bench.path("textured.cli.glb"), {QStringLiteral("--texture"), picture});
  EXPECT_TRUE(readBytes(textured) == readBytes(bench.path("textured.cli.glb")));
  EXPECT_FALSE(readBytes(textured) == readBytes(plain));
}

}  // namespace
}  // namespace vemu::app
