#include "vemu_mainform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "cli.h"
#include "window_test_support.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

const std::string kStartCaption = std::string(kDesignedCaption) + kVersionText;

// U from 0.25 to 0.75, V from -2 to 0.5: every range field differs.
constexpr const char* kUVRange = R"(obj suf tile {
atr skin
prim uvpoly (
  0 0 0  0.25 -2
  1 0 0  0.75 0
  1 1 0  0.5 0.5
)
}
)";

// Two attributes far apart along X: either alone fills the XY view.
constexpr const char* kTwoSquares = R"(obj suf pair {
atr left
prim poly (
  0 0 0
  1 0 0
  1 1 0
  0 1 0
)
atr right
prim poly (
  10 0 0
  11 0 0
  11 1 0
  10 1 0
)
}
)";

class MainFormTest : public MainFormFixture<> {
 protected:
  QListWidget* list() { return control<QListWidget>("AttributeList"); }
  QString field(const char* name) { return control<QLineEdit>(name)->text(); }

  void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    const QRect rect = list()->visualItemRect(list()->item(row));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  std::vector<bool> selection() {
    std::vector<bool> rows;
    for (int i = 0; i < list()->count(); ++i) rows.push_back(list()->item(i)->isSelected());
    return rows;
  }
  QImage shown(const char* box) { return control<QWidget>(box)->grab().toImage(); }
};

TEST_F(MainFormTest, StartsWithDesignedCaptionGoOffAndBlackPreviews) {
  EXPECT_EQ(form->caption(), kStartCaption);
  EXPECT_EQ(form->windowTitle().toStdString(), kStartCaption);
  EXPECT_FALSE(control<QPushButton>("Go")->isEnabled());
  EXPECT_EQ(list()->count(), 0);
  for (const char* name : {"UMin", "VMin", "UMax", "VMax"}) EXPECT_EQ(field(name), "0") << name;
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) EXPECT_TRUE(isAllBlack(form->bitmap(kind)));
  for (const char* box : {"ViewXY", "ViewXZ", "ViewYZ"}) EXPECT_TRUE(isAllBlack(shown(box))) << box;
}

TEST_F(MainFormTest, ControlsSitWhereDesigned) {
  EXPECT_EQ(form->size(), QSize(532, 535));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());  // not resizable

  struct Placed {
    const char* name;
    QRect rect;
    QString text;
  };
  // clang-format off
  const Placed controls[] = {
      // name           left, top, width, height     text
      {"ViewXY",        {8, 8, 256, 256},            {}},
      {"Bevel1",        {16, 267, 241, 4},           {}},
      {"ViewXZ",        {8, 272, 256, 256},          {}},
      {"Bevel2",        {267, 280, 4, 241},          {}},
      {"ViewYZ",        {272, 272, 256, 256},        {}},
      {"OpenSuf",       {272, 8, 257, 21},           QStringLiteral("形状データを開く")},
      {"AttributeList", {272, 48, 257, 121},         {}},
      {"AllSelect",     {272, 168, 257, 21},         QStringLiteral("全選択")},
      {"UMin",          {432, 192, 41, 20},          QStringLiteral("0")},
      {"VMin",          {488, 192, 41, 20},          QStringLiteral("0")},
      {"UMax",          {432, 216, 41, 20},          QStringLiteral("0")},
      {"VMax",          {488, 216, 41, 20},          QStringLiteral("0")},
      {"Go",            {272, 240, 257, 21},         QStringLiteral("Go")},
  };
  const Placed labels[] = {
      {"Label1", {312, 36, 0, 0}, QStringLiteral("形状データに含まれるアトリビュート")},
      {"Label3", {376, 196, 0, 0}, QStringLiteral("UV最小値")},
      {"Label2", {476, 196, 0, 0}, QStringLiteral(",")},
      {"Label5", {376, 220, 0, 0}, QStringLiteral("UV最大値")},
      {"Label4", {476, 220, 0, 0}, QStringLiteral(",")},
  };
  // clang-format on
  for (const Placed& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control<QWidget>(c.name);
    EXPECT_EQ(widget->geometry(), c.rect);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), c.text);
    }
  }
  for (const Placed& l : labels) {
    SCOPED_TRACE(l.name);
    auto* label = control<QLabel>(l.name);
    EXPECT_EQ(label->pos(), l.rect.topLeft());
    EXPECT_EQ(label->text(), l.text);
    EXPECT_GE(label->width(), label->sizeHint().width());  // fits its text
  }
  EXPECT_TRUE(control<QLabel>("Label2")->font().bold());
  EXPECT_FALSE(control<QWidget>("ViewXY")->isEnabled());
  EXPECT_EQ(list()->selectionMode(), QAbstractItemView::ExtendedSelection);

  // Black with lime text, the selection included.
  for (const char* name : {"AttributeList", "UMin", "VMin", "UMax", "VMax"}) {
    SCOPED_TRACE(name);
    const QPalette palette = control<QWidget>(name)->palette();
    EXPECT_EQ(palette.color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(palette.color(QPalette::Text), QColor(0, 255, 0));
    EXPECT_EQ(palette.color(QPalette::HighlightedText), QColor(0, 255, 0));
    EXPECT_NE(palette.color(QPalette::Highlight), palette.color(QPalette::Base));
  }

  // The tab order visits the V field of each line before its U field.
  std::vector<QString> order;
  QWidget* widget = control<QWidget>("OpenSuf");
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != control<QWidget>("OpenSuf"));
  const std::vector<QString> expected = {"OpenSuf", "AttributeList", "AllSelect", "VMin",
                                         "UMin",    "VMax",          "UMax",      "Go"};
  EXPECT_EQ(order, expected);
}

TEST_F(MainFormTest, OpeningAnExampleListsDrawsAndMeasuresIt) {
  const QString path = examplePath("globe.suf");
  openThroughDialog(path);

  ASSERT_EQ(bench.requests.size(), 1u);
  EXPECT_EQ(bench.requests[0].mode, FileDialogRequest::Mode::kOpen);
  EXPECT_EQ(bench.requests[0].nameFilter, QStringLiteral("Fenro KVL SYSTEM 形状データ (*.suf)"));
  EXPECT_EQ(bench.requests[0].defaultSuffix, QStringLiteral("SUF"));
  EXPECT_TRUE(bench.messages.empty());

  EXPECT_EQ(form->caption(), std::string("Vemu ") + kVersionText + " - " + path.toStdString());
  EXPECT_TRUE(control<QPushButton>("Go")->isEnabled());
  // The attribute first named last in the file heads the list.
  ASSERT_EQ(list()->count(), 3);
  EXPECT_EQ(list()->item(0)->text(), "ocean");
  EXPECT_EQ(list()->item(1)->text(), "land");
  EXPECT_EQ(list()->item(2)->text(), "ice");
  EXPECT_EQ(selection(), std::vector<bool>(3, true));
  EXPECT_EQ(field("UMin"), "0");
  EXPECT_EQ(field("VMin"), "0");
  EXPECT_EQ(field("UMax"), "1");
  EXPECT_EQ(field("VMax"), "1");
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) EXPECT_FALSE(isAllBlack(form->bitmap(kind)));
  // The paint boxes show their bitmaps.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown("ViewXZ") == form->bitmap(vkXZ); }, 5000));

  // Cancelling the next open changes nothing.
  const std::string caption = form->caption();
  click("OpenSuf");
  ASSERT_EQ(bench.requests.size(), 2u);
  EXPECT_EQ(bench.requests[1].proposedPath, path);  // starts from the last choice
  EXPECT_EQ(form->caption(), caption);
  EXPECT_EQ(list()->count(), 3);
}

TEST_F(MainFormTest, RangeFieldsTakeEachBoundAndTheLocaleSeparator) {
  const QString path = bench.write("tile.suf", kUVRange);
  openThroughDialog(path);
  EXPECT_EQ(field("UMin"), "0.25");
  EXPECT_EQ(field("VMin"), "-2");
  EXPECT_EQ(field("UMax"), "0.75");
  EXPECT_EQ(field("VMax"), "0.5");

  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(form.get(), &change);
  EXPECT_EQ(field("UMin"), "0.25");  // shown text stays until the next range
  openThroughDialog(path);
  QLocale::setDefault(saved);
  EXPECT_EQ(field("UMin"), "0,25");
  EXPECT_EQ(field("VMax"), "0,5");
}

// The fields hold about four digits: a longer number is still there whole,
// in the field and in its tooltip, so it never reads as a shorter one.
TEST_F(MainFormTest, RangeFieldsShowLongNumbersWholeInATooltip) {
  openThroughDialog(bench.write("long.suf", R"(obj suf a {
atr a
prim uvpoly (
  0 0 0  0.000499 0
  1 0 0  1 0.9997505
  1 1 0  0.5 0.25
)
}
)"));
  struct Field {
    const char* name;
    const char* whole;
    bool fits;
  };
  const Field fields[] = {{"UMin", "0.000499", false},
                          {"VMin", "0", true},
                          {"UMax", "1", true},
                          {"VMax", "0.9997505", false}};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    auto* edit = control<QLineEdit>(f.name);
    EXPECT_EQ(edit->text(), f.whole);
    EXPECT_EQ(edit->toolTip(), f.fits ? QString() : QString(f.whole));
  }
  EXPECT_EQ(form->geometry().size(), QSize(532, 535));
}

TEST_F(MainFormTest, FlatSquareFillsXYAndLinesTheOtherViews) {
  openThroughDialog(bench.write("square.suf", kFlatSquare));
  ASSERT_EQ(list()->count(), 1);

  // The square maps to columns 0..256 and rows 255..-1: the right and top
  // edges fall outside and are clipped away.
  const QImage xy = form->bitmap(vkXY);
  int wrong = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const QRgb expected = (x == 0 || y == 255) ? kLime : kGreen;
      if (pixelAt(xy, x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "XY pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  // Z is flat: every up value is 0, the bottom row.
  for (const TViewKind kind : {vkXZ, vkYZ}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const QImage view = form->bitmap(kind);
    EXPECT_EQ(singleColour(view.copy(0, 255, 256, 1)), kLime);
    EXPECT_EQ(singleColour(view.copy(0, 0, 256, 255)), kBlack);
  }
}

TEST_F(MainFormTest, UserSelectionRedrawsButProgramSelectionDoesNot) {
  openThroughDialog(bench.write("pair.suf", kTwoSquares));
  ASSERT_EQ(list()->count(), 2);
  EXPECT_EQ(list()->item(0)->text(), "right");
  // Both squares on one scale: the middle of the XY view is the gap.
  EXPECT_EQ(pixelAt(form->bitmap(vkXY), 128, 128), kBlack);

  // A selection set by the program raises no redraw.
  form->viewCanvas(vkXY).fill(0x0000FF);
  AttributeRows shown = form->commands()->state().Rows;
  shown.setRowSelected(1, false);
  form->showAttributeSelection(shown);
  EXPECT_EQ(pixelAt(form->bitmap(vkXY), 128, 128), qRgb(255, 0, 0));

  // A click selects that row alone; the view rescales to it.
  clickRow(1);
  EXPECT_EQ(selection(), (std::vector<bool>{false, true}));
  EXPECT_EQ(pixelAt(form->bitmap(vkXY), 128, 128), kGreen);

  clickRow(0, Qt::ControlModifier);
  EXPECT_EQ(selection(), (std::vector<bool>{true, true}));
  EXPECT_EQ(pixelAt(form->bitmap(vkXY), 128, 128), kBlack);

  clickRow(0);
  form->viewCanvas(vkXY).fill(0x0000FF);
  click("AllSelect");
  EXPECT_EQ(selection(), (std::vector<bool>{true, true}));
  EXPECT_EQ(pixelAt(form->bitmap(vkXY), 128, 128), kBlack);
}

// Go writes the same bytes as `vemu-cli convert` for the same selection.
TEST_F(MainFormTest, GoWritesWhatTheCommandLineToolWrites) {
  struct Case {
    const char* name;
    int onlyRow;  // -1: all rows
    std::vector<std::string> attrs;
  };
  const Case cases[] = {{"all attributes", -1, {}}, {"land alone", 1, {"land"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString input = examplePath("globe.suf");
    openThroughDialog(input);
    ASSERT_EQ(list()->item(1)->text(), "land");
    if (c.onlyRow >= 0) clickRow(c.onlyRow);

    const QString output = bench.path(QString::fromLatin1(c.name) + ".suf");
    bench.requests.clear();
    bench.answers.push_back(output);
    click("Go");
    ASSERT_EQ(bench.requests.size(), 1u);
    EXPECT_EQ(bench.requests[0].mode, FileDialogRequest::Mode::kSave);
    EXPECT_EQ(bench.requests[0].nameFilter, QStringLiteral("suf (*.suf)"));
    EXPECT_EQ(bench.requests[0].defaultSuffix, QStringLiteral("suf"));
    EXPECT_EQ(bench.requests[0].proposedPath, input);  // the file just opened
    EXPECT_TRUE(bench.messages.empty());
    EXPECT_EQ(form->caption(), std::string("Vemu ") + kVersionText + " - " + output.toStdString());

    const QString expected = bench.path(QString::fromLatin1(c.name) + ".cli.suf");
    std::vector<std::string> args = {"convert", input.toStdString(), "-o", expected.toStdString()};
    for (const std::string& attr : c.attrs) args.insert(args.end(), {"--attr", attr});
    std::ostringstream out, err;
    ASSERT_EQ(vemu::cli::runCli(args, out, err), 0) << err.str();
    const std::string written = readBytes(output);
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(written == readBytes(expected));

    // The next open starts at the file just written.
    bench.requests.clear();
    click("OpenSuf");
    ASSERT_EQ(bench.requests.size(), 1u);
    EXPECT_EQ(bench.requests[0].proposedPath, output);
  }
}

TEST_F(MainFormTest, GoMenuSphereChoicesWriteWhatTheCommandLineWrites) {
  struct Case {
    const char* name;
    std::vector<const char*> actions;  // triggered in Go's menu, in order
    std::vector<std::string> cliOptions;
    bool hint;  // the classic-extent hint shows in the menu afterwards
  };
  const Case cases[] = {
      {"default", {}, {}, true},
      {"range", {"ExtentRange"}, {"--extent", "range"}, false},
      {"auto", {"ExtentAuto"}, {"--extent", "auto"}, false},
      {"classic selected", {"ExtentClassic", "RangeSelected"}, {"--range", "selected"}, true},
      {"range selected",
       {"ExtentRange", "RangeSelected"},
       {"--extent", "range", "--range", "selected"},
       false},
      {"poles", {"SetPoles"}, {"--poles", "-0.5:1.5"}, false},
  };
  form->setPolesRunner([](const Poles&) { return Poles{-0.5, 1.5}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString input = examplePath("globe.suf");
    openThroughDialog(input);
    // Each case starts from the default.
    form->commands()->setSphereOptions(SphereOptions{});
    for (const char* name : c.actions) {
      std::unique_ptr<QMenu> menu(form->makeSphereMenu());
      auto* action = menu->findChild<QAction*>(QLatin1String(name));
      ASSERT_NE(action, nullptr) << name;
      ASSERT_TRUE(action->isEnabled()) << name;
      action->trigger();
    }
    {
      std::unique_ptr<QMenu> menu(form->makeSphereMenu());
      EXPECT_EQ(menu->findChild<QLabel*>(QStringLiteral("SphereHint")) != nullptr, c.hint);
    }

    const QString output = bench.path(QString::fromLatin1(c.name) + ".suf");
    bench.answers.push_back(output);
    click("Go");
    EXPECT_TRUE(bench.messages.empty());
    const QString expected = bench.path(QString::fromLatin1(c.name) + ".cli.suf");
    std::vector<std::string> args = {"convert", input.toStdString(), "-o", expected.toStdString()};
    args.insert(args.end(), c.cliOptions.begin(), c.cliOptions.end());
    std::ostringstream out, err;
    ASSERT_EQ(vemu::cli::runCli(args, out, err), 0) << err.str();
    const std::string written = readBytes(output);
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(written == readBytes(expected));
  }
  // Poles of one's own lay the extent and scope aside until cleared.
  std::unique_ptr<QMenu> menu(form->makeSphereMenu());
  EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("ExtentRange"))->isEnabled());
  menu->findChild<QAction*>(QStringLiteral("ClearPoles"))->trigger();
  EXPECT_FALSE(form->commands()->sphereOptions().poles.has_value());
}

// A shape laid out by hand: LF line ends, comments, numbers as people write
// them.
constexpr const char* kLaidOut =
    "/* laid out by hand */\n"
    "obj suf cap {\n"
    "atr ocean\n"
    "prim uvpoly (\n"
    "    0 0 1.0000000000000002  0.5 0        /* pole */\n"
    "    1 0 0.5  0 0.25\n"
    "    0 1 0.5  0.25 0.2/*fix*/5\n"
    "    1 1 0  1 1\n"
    ")\n"
    "}\n";

// Keep layout in Go's menu writes what `vemu-cli convert --keep-layout`
// writes with the same sphere; a file changed on disk since it was opened
// is refused, the window as it was.
TEST_F(MainFormTest, GoMenuKeepLayoutWritesWhatTheCommandLineWrites) {
  const QString laidOut = bench.write(QStringLiteral("laid-out.suf"), kLaidOut);
  struct Case {
    const char* name;
    QString input;
    const char* extent;  // triggered in Go's menu
    std::vector<std::string> cliOptions;
  };
  const Case cases[] = {
      {"laid out", laidOut, "ExtentClassic", {}},
      {"laid out auto", laidOut, "ExtentAuto", {"--extent", "auto"}},
      {"globe", examplePath("globe.suf"), "ExtentClassic", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openThroughDialog(c.input);
    for (const char* name : {c.extent, "KeepLayout"}) {
      std::unique_ptr<QMenu> menu(form->makeSphereMenu());
      auto* action = menu->findChild<QAction*>(QLatin1String(name));
      ASSERT_NE(action, nullptr) << name;
      if (!action->isChecked()) action->trigger();
    }
    EXPECT_TRUE(form->commands()->keepLayout());

    const QString output = bench.path(QString::fromLatin1(c.name) + ".suf");
    bench.answers.push_back(output);
    click("Go");
    EXPECT_TRUE(bench.messages.empty());
    const QString expected = bench.path(QString::fromLatin1(c.name) + ".cli.suf");
    std::vector<std::string> args = {"convert", c.input.toStdString(), "-o", expected.toStdString(),
                                     "--keep-layout"};
    args.insert(args.end(), c.cliOptions.begin(), c.cliOptions.end());
    std::ostringstream out, err;
    ASSERT_EQ(vemu::cli::runCli(args, out, err), 0) << err.str();
    const std::string written = readBytes(output);
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(written == readBytes(expected));
  }
  EXPECT_NE(readBytes(bench.path(QStringLiteral("laid out.suf"))).find("/*fix*/"),
            std::string::npos);

  // Changed on disk after the open: refused, nothing written, the window
  // as it was.
  openThroughDialog(laidOut);
  const std::string caption = form->caption();
  const QString vMax = field("VMax");
  bench.write(QStringLiteral("laid-out.suf"), std::string(kLaidOut) + "/* edited */\n");
  const QString refused = bench.path(QStringLiteral("refused.suf"));
  bench.answers.push_back(refused);
  click("Go");
  ASSERT_EQ(bench.messages.size(), 1u);
  EXPECT_EQ(bench.messages[0].toStdString(),
            "「" + refused.toStdString() +
                "」に書き込めませんでした。ファイルは保存されておらず、変換も行われていません。\n"
                "「" +
                laidOut.toStdString() +
                "」: 変換の間にファイルが変わったため、レイアウトを保てません。");
  EXPECT_FALSE(QFile::exists(refused));
  EXPECT_EQ(form->caption(), caption);
  EXPECT_EQ(list()->count(), 1);
  EXPECT_EQ(field("VMax"), vMax);
  EXPECT_FALSE(form->commands()->state().convertedHere);

  // Unticked, Go writes as designed again.
  {
    std::unique_ptr<QMenu> menu(form->makeSphereMenu());
    menu->findChild<QAction*>(QStringLiteral("KeepLayout"))->trigger();
  }
  EXPECT_FALSE(form->commands()->keepLayout());
}

TEST_F(MainFormTest, FailedLoadIsShownAndLeavesNoModel) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no such file
    QString message;                   // empty: any text
  };
  const Case cases[] = {
      {"attribute before any object", "atr x\nobj suf a {\n}\n",
       QStringLiteral("形状データの文法が1行において変です。")},
      {"unknown format", "\nobj dxf a {\n}\n",
       QStringLiteral("2行において未知の形式の形状ファイルです。")},
      {"file ends inside a vertex", "obj suf a {\nprim poly (\n 0 0 0\n", {}},
      {"bad number", "obj suf a {\natr x\nprim poly (\n 0 1.2.3 0\n)\n}\n",
       QStringLiteral("4行目: '1.2.3' は浮動小数点数ではありません")},
      {"no object", "", QString::fromStdString(noObjectMessage())},
      {"missing file", std::nullopt, QStringLiteral("ﾌｧｲﾙが見つかりません")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openThroughDialog(examplePath("mixed.suf"));
    ASSERT_EQ(list()->count(), 3);
    bench.messages.clear();

    const QString bad = c.bytes ? bench.write("bad.suf", *c.bytes) : bench.path("missing.suf");
    openThroughDialog(bad);
    ASSERT_EQ(bench.messages.size(), 1u);
    EXPECT_FALSE(bench.messages[0].isEmpty());
    EXPECT_TRUE(bench.messages[0].startsWith(QStringLiteral("「") + bad));
    if (!c.message.isEmpty()) {
      EXPECT_EQ(bench.messages[0],
                QString::fromStdString(loadFailedMessage(QFile::encodeName(bad).toStdString(),
                                                         c.message.toStdString())));
    }
    EXPECT_EQ(list()->count(), 0);
    EXPECT_FALSE(control<QPushButton>("Go")->isEnabled());
    EXPECT_EQ(form->caption(), kStartCaption);
    for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) EXPECT_TRUE(isAllBlack(form->bitmap(kind)));
    // No shape, no range: the last file's would pass for this one's.
    for (const char* name : {"UMin", "VMin", "UMax", "VMax"}) {
      EXPECT_EQ(field(name), QString()) << name;
      EXPECT_EQ(control<QLineEdit>(name)->toolTip(), QString()) << name;
    }
  }
}

TEST_F(MainFormTest, FailedSaveIsShownAndAConvertsOnceRetryFollows) {
  const QString input = examplePath("globe.suf");
  openThroughDialog(input);
  const std::string caption = form->caption();

  const QString nowhere = bench.path("no-such-folder/out.suf");
  bench.answers.push_back(nowhere);
  click("Go");
  ASSERT_EQ(bench.messages.size(), 1u);
  EXPECT_EQ(bench.messages[0].toStdString(),
            "「" + nowhere.toStdString() +
                "」に書き込めませんでした。ファイルは保存されておらず、変換も行われていません。\n"
                "保存先のフォルダ「" +
                bench.path("no-such-folder").toStdString() + "」がありません。");
  EXPECT_EQ(form->caption(), caption);
  EXPECT_FALSE(QFile::exists(nowhere));

  const QString retry = bench.path("retry.suf");
  bench.answers.push_back(retry);
  click("Go");
  const QString expected = bench.path("expected.suf");
  std::ostringstream out, err;
  ASSERT_EQ(
      vemu::cli::runCli({"convert", input.toStdString(), "-o", expected.toStdString()}, out, err),
      0);
  EXPECT_TRUE(readBytes(retry) == readBytes(expected));
}

TEST_F(MainFormTest, CommandLineFileAndDroppedFileOpenLikeTheButton) {
  const QString first = examplePath("mixed.suf");
  form->openPath(first);
  EXPECT_EQ(list()->count(), 3);
  EXPECT_EQ(form->openDialogFileName(), first.toStdString());

  const QString second = bench.write("square.suf", kFlatSquare);
  auto mime = std::make_unique<QMimeData>();
  mime->setUrls({QUrl::fromLocalFile(second)});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &drop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return list()->count() == 1; }, 5000));
  EXPECT_EQ(form->caption(), std::string("Vemu ") + kVersionText + " - " + second.toStdString());

  // Other files are refused at the door.
  auto text = std::make_unique<QMimeData>();
  text->setUrls({QUrl::fromLocalFile(bench.write("notes.txt", "hello"))});
  QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, text.get(), Qt::LeftButton,
                          Qt::NoModifier);
  refused.setAccepted(false);
  QCoreApplication::sendEvent(form.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

// File → Recent: the open button's context menu (and Ctrl+R) lists the
// files last opened, newest first, kept in the settings between runs; a
// file gone since gives the open's message and leaves the list.
TEST_F(MainFormTest, RecentFilesListTheLastOpenedAndForgetTheMissing) {
  const QString settingsFile = bench.path(QStringLiteral("settings.ini"));
  form->setSettings(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat));
  auto recentTexts = [](TVemu_mainform& window) {
    std::unique_ptr<QMenu> menu(window.makeRecentMenu());
    std::vector<QString> texts;
    for (QAction* action : menu->actions()) {
      if (action->isEnabled()) texts.push_back(action->text());
    }
    return texts;
  };
  EXPECT_TRUE(recentTexts(*form).empty());
  {
    std::unique_ptr<QMenu> menu(form->makeRecentMenu());
    auto* none = menu->findChild<QAction*>(QStringLiteral("RecentNone"));
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isEnabled());
  }

  const QString globe = examplePath("globe.suf");
  const QString square = bench.write("square & co.suf", kFlatSquare);
  openThroughDialog(globe);
  form->openPath(square);
  openThroughDialog(globe);  // again: to the front, once
  EXPECT_EQ(recentTexts(*form),
            (std::vector<QString>{"&1 " + globe, "&2 " + bench.path("square && co.suf")}));
  // A failed open is no recent file.
  form->openPath(bench.path(QStringLiteral("never.suf")));
  EXPECT_EQ(recentTexts(*form).size(), 2u);
  bench.messages.clear();

  // The next run lists the same; choosing one opens it.
  Workbench other;
  auto next = makeShownMainForm(other);
  next->setSettings(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat));
  EXPECT_EQ(recentTexts(*next), recentTexts(*form));
  {
    std::unique_ptr<QMenu> menu(next->makeRecentMenu());
    menu->findChild<QAction*>(QStringLiteral("Recent1"))->trigger();
  }
  EXPECT_EQ(next->caption(), std::string("Vemu ") + kVersionText + " - " + square.toStdString());
  EXPECT_EQ(next->openDialogFileName(), square.toStdString());
  EXPECT_EQ(recentTexts(*next).front(), "&1 " + bench.path("square && co.suf"));
  next.reset();

  // Gone since: the open's own message, and the list forgets it, here and
  // in the settings.
  form->setSettings(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat));
  ASSERT_TRUE(QFile::remove(square));
  {
    std::unique_ptr<QMenu> menu(form->makeRecentMenu());
    menu->findChild<QAction*>(QStringLiteral("Recent0"))->trigger();
  }
  ASSERT_EQ(bench.messages.size(), 1u);
  const QString opened = bench.messages[0];
  bench.messages.clear();
  form->openPath(square);
  ASSERT_EQ(bench.messages.size(), 1u);
  EXPECT_EQ(opened, bench.messages[0]);
  EXPECT_EQ(form->caption(), kStartCaption);
  EXPECT_EQ(recentTexts(*form), (std::vector<QString>{"&1 " + globe}));
  EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value("recentFiles").toStringList(),
            QStringList{globe});

  // Ctrl+R shows the list under the open button.
  pressOnForm(Qt::Key_R);
  QMenu* shown = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        shown = form->findChild<QMenu*>(QStringLiteral("RecentMenu"));
        return shown != nullptr && shown->isVisible();
      },
      5000));
  if (shown != nullptr) shown->close();
}

// Go on a shape converted in this window asks, No the default: No asks for
// no file and writes none; Yes converts again. After each save the status
// line, a row under the designed layout, says what was converted and where.
TEST_F(MainFormTest, GoTwiceAsksAndTheStatusLineSaysWhatWasDone) {
  auto* status = control<QLabel>("StatusLine");
  EXPECT_TRUE(status->isHidden());
  openThroughDialog(examplePath("globe.suf"));
  const QString first = bench.path("first.suf");
  bench.answers.push_back(first);
  click("Go");
  EXPECT_TRUE(bench.questions.empty());
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->text().startsWith(
      QStringLiteral("属性 3 個（「ocean」「land」「ice」）を変換、頂点 ")))
      << status->text().toStdString();
  EXPECT_TRUE(status->text().endsWith(QStringLiteral("。保存先: ") + first));
  // The designed layout keeps its place; the window grows by the row.
  EXPECT_EQ(control<QPushButton>("Go")->geometry(), QRect(272, 240, 257, 21));
  EXPECT_GT(form->height(), 535);
  EXPECT_GE(form->height(), status->geometry().bottom());

  const QString second = bench.path("second.suf");
  bench.requests.clear();
  bench.answers.push_back(second);
  click("Go");  // no answer given: No
  ASSERT_EQ(bench.questions.size(), 1u);
  EXPECT_TRUE(bench.questions[0].endsWith(QStringLiteral("もう一度変換しますか？")));
  EXPECT_TRUE(bench.requests.empty());
  EXPECT_FALSE(QFile::exists(second));
  bench.answers.clear();

  bench.yesNo.push_back(true);
  bench.answers.push_back(second);
  click("Go");
  EXPECT_EQ(bench.questions.size(), 2u);
  const std::string again = readBytes(second);
  EXPECT_FALSE(again.empty());
  EXPECT_FALSE(again == readBytes(first));  // V bent a second time
  EXPECT_TRUE(status->text().endsWith(second));
}

// A load that takes long shows its progress in a box whose Cancel leaves
// the window as it was; the window takes no other input meanwhile. The file
// is a pipe fed by hand, so the load lasts exactly as long as the test wants.
TEST_F(MainFormTest, SlowOpenShowsProgressAndCancelLeavesTheWindowAsItWas) {
  openThroughDialog(examplePath("mixed.suf"));
  const std::string caption = form->caption();
  const QString pipe = bench.path("slow.suf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  std::atomic<bool> cancelled{false};
  std::thread feeder([&] {
    std::ofstream out(QFile::encodeName(pipe).toStdString(), std::ios::binary);
    out << "obj suf slow {\natr a\nprim poly (\n  0 0 0\n" << std::flush;
    cancelled.wait(false);
    out << "  1 0 0\n" << std::flush;  // wakes the reader, which then sees the cancel
  });

  QString shownLine;
  bool openRefused = false;
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QProgressDialog* box = form->progressBox();
    if (box == nullptr || !box->isVisible() || cancelled) return;
    shownLine = box->labelText();
    // The window's own buttons are deaf while the load runs.
    const std::size_t asked = bench.requests.size();
    click("OpenSuf");
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    control<QPushButton>("OpenSuf")->click();  // as a shortcut would
    form->openPath(examplePath("globe.suf"));  // as a drop would
    openRefused = bench.requests.size() == asked && list()->count() == 3;
    QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
    cancelled = true;
    cancelled.notify_one();
  });
  watcher.start();
  openThroughDialog(pipe);
  watcher.stop();
  feeder.join();

  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(shownLine.startsWith(QStringLiteral("形状データを読み込んでいます: ")))
      << shownLine.toStdString();
  EXPECT_TRUE(openRefused);
  EXPECT_EQ(form->progressBox(), nullptr);
  EXPECT_TRUE(bench.messages.empty());
  EXPECT_EQ(list()->count(), 3);
  EXPECT_EQ(form->caption(), caption);
  EXPECT_TRUE(control<QPushButton>("Go")->isEnabled());
  EXPECT_FALSE(isAllBlack(form->bitmap(vkXY)));
}

TEST_F(MainFormTest, ReleasedStateLeavesAWindowThatNoLongerActs) {
  openThroughDialog(examplePath("mixed.suf"));
  form->releaseState();
  EXPECT_EQ(form->commands(), nullptr);
  bench.answers.push_back(examplePath("globe.suf"));
  click("OpenSuf");
  EXPECT_TRUE(bench.answers.size() == 1u);  // no dialog ran
}

}  // namespace
}  // namespace vemu::app
