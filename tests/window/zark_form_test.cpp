/*
 * Runs the load, save and free commands of the TZARK window and checks three results together: the
 * rows of its list, the shape held in the reader's shared state, and the messages sent to the
 * user. Most tests call the click handlers directly on a window that is never shown, after
 * queueing the file dialog's answer in the bench. Each test gets a fresh reader state, made before
 * the window and released after it.
 */
#include "zark_form.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "window_test_support.h"
#include "zark/shape_reader.h"
#include "zark/zark_source.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

class ZarkFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the window is made, and TearDown goes the other way round, so the window never
    // outlives the state its commands work on.
    initializeZarkSource();
    zark = std::make_unique<TZARK>();
    zark->setFileDialogRunner(bench.dialog());
    zark->setMessageSink(bench.sink());
  }
  void TearDown() override {
    zark.reset();
    finalizeZarkSource();
  }

  QListWidget* list() { return zark->findChild<QListWidget*>(QStringLiteral("ListBox1")); }
  QPushButton* button(const char* name) {
    return zark->findChild<QPushButton*>(QLatin1String(name));
  }
  // Copies the texts, so a result can be kept and compared after later loads have changed the
  // list.
  std::vector<QString> rows() {
    std::vector<QString> texts;
    for (int i = 0; i < list()->count(); ++i) texts.push_back(list()->item(i)->text());
    return texts;
  }
  void load(const QString& path) {
    // The answer must be queued before the click, because the handler runs the dialog at once and
    // takes it from the queue.
    bench.answers.push_back(path);
    zark->LoadTestClick();
  }

  Workbench bench;
  std::unique_ptr<TZARK> zark;
};

TEST_F(ZarkFormTest, IsAHiddenTestBenchAsDesigned) {
  EXPECT_FALSE(zark->isVisible());
  struct Placed {
    const char* name;
    QRect rect;
    const char* text;
  };
  const Placed controls[] = {
      {"FreeSufTest", {240, 80, 137, 33}, "FreeSufTest"},
      {"LoadTest", {240, 152, 137, 33}, "LoadTest"},
      {"SaveTest", {240, 192, 137, 33}, "SaveTest"},
      {"EndButton", {240, 232, 137, 33}, "End"},
  };
  for (const Placed& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(button(c.name), nullptr);
    EXPECT_EQ(button(c.name)->geometry(), c.rect);
    EXPECT_EQ(button(c.name)->text(), QLatin1String(c.text));
  }
  EXPECT_EQ(list()->geometry(), QRect(8, 8, 217, 249));
  // Before the first load there is no shape to save.
  EXPECT_FALSE(button("SaveTest")->isEnabled());
}

TEST_F(ZarkFormTest, LoadListsObjectsAndSaveWritesTheModel) {
  load(examplePath("mixed.suf"));
  ASSERT_EQ(bench.requests.size(), 1u);
  EXPECT_EQ(bench.requests[0].nameFilter, QStringLiteral("形状ファイル (*.suf)"));
  EXPECT_NE(zarkSource().TestShape, nullptr);
  EXPECT_EQ(rows(), (std::vector<QString>{"table", "lamp"}));
  EXPECT_TRUE(button("SaveTest")->isEnabled());

  const QString saved = bench.path("saved.suf");
  bench.answers.push_back(saved);
  zark->SaveTestClick();
  EXPECT_EQ(bench.requests.back().defaultSuffix, QStringLiteral("suf"));
  EXPECT_EQ(rows(), (std::vector<QString>{"table", "lamp"}));  // a save that works keeps the list
  // Reads the saved file back with the reader itself; ShapePtr owns the shape, which is separate
  // from the one in the shared state. Its name is that of the first row, "table".
  ShapePtr reread(LoadShape(saved.toStdString()));
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->Name, "table");

  // A save that fails leaves one empty row.
  bench.answers.push_back(bench.path("no-such-folder/x.suf"));
  // The folder in this path does not exist, so the file cannot be created. The failure shows only
  // in the list, with no message.
  zark->SaveTestClick();
  EXPECT_EQ(rows(), std::vector<QString>{QString()});
  EXPECT_TRUE(bench.messages.empty());

  zark->FreeSufTestClick();
  EXPECT_EQ(zarkSource().TestShape, nullptr);
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(button("SaveTest")->isEnabled());
}

TEST_F(ZarkFormTest, FailedLoadsShowTheirReason) {
  load(examplePath("mixed.suf"));
  const std::vector<QString> before = rows();

  // Refused by the reader: its message is the only row.
  load(bench.write("broken.suf", "atr x\nobj suf a {\n}\n"));
  // The shape loaded before is gone too: a refused load does not fall back to it.
  EXPECT_EQ(zarkSource().TestShape, nullptr);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0], QStringLiteral("形状データの文法が1行において変です。"));

  // An error the reader passes on goes to the user; the list stays.
  load(examplePath("mixed.suf"));
  load(bench.write("bad.suf", "obj suf a {\natr x\nprim poly (\n 0 1.2.3 0\n)\n}\n"));
  // The list and the state part ways here: the old rows stay, yet the shape they came from is no
  // longer held.
  EXPECT_EQ(zarkSource().TestShape, nullptr);
  EXPECT_EQ(rows(), before);
  ASSERT_EQ(bench.messages.size(), 1u);
  EXPECT_EQ(bench.messages[0], QStringLiteral("'1.2.3' は浮動小数点数ではありません"));

  // Cancelling changes nothing.
  zark->LoadTestClick();
  EXPECT_EQ(rows(), before);
}

TEST_F(ZarkFormTest, EndHidesTheWindowOnly) {
  // Shown first because the mouse click goes to the real button; the other tests call the handlers
  // directly.
  zark->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(zark.get()));
  QTest::mouseClick(button("EndButton"), Qt::LeftButton);
  EXPECT_FALSE(zark->isVisible());
}

}  // namespace
}  // namespace vemu::app
