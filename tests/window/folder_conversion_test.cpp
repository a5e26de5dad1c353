#include "folder_conversion.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vemu_mainform.h"
#include "window_language.h"
#include "window_test_support.h"
#include "zark/zark_source.h"

namespace vemu::app {
namespace {

using testing::examplePath;
using testing::makeShownMainForm;
using testing::readBytes;
using testing::runTool;
using testing::ToolRun;
using testing::Workbench;

// Ends inside a primitive: the reader refuses it.
constexpr const char* kBroken = "obj suf broken {\natr face\nprim poly (\n  -1 -1 0\n";

// A report's lines without their last column, the time each file took.
std::vector<std::string> withoutSeconds(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    const std::size_t lastColumn = line.find_last_of(",:");
    lines.push_back(line.substr(0, lastColumn));
    start = end + 1;
  }
  return lines;
}

// Every file below `folder`, by its path relative to it, hidden ones too.
QStringList filesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

class FolderConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initializeZarkSource();
    makeForm();
    // Three shapes in a tree, the largest first in the work order, the
    // broken one last.
    ASSERT_TRUE(QDir().mkpath(bench.path("in/sub")));
    bench.write("in/globe.suf", readBytes(examplePath("globe.suf")));
    bench.write("in/sub/column.suf", readBytes(examplePath("column.suf")));
    bench.write("in/broken.suf", kBroken);
  }
  void TearDown() override {
    form.reset();
    finalizeZarkSource();
  }
  void makeForm() {
    form.reset();
    form = makeShownMainForm(bench);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Runs the conversion as the dialog would start it; its exit code.
  int convertFromWindow(const FolderChoice& choice) {
    FolderConversion* folders = form->folderConversion();
    QSignalSpy done(folders, &FolderConversion::finished);
    folders->start(choice);
    EXPECT_NE(folders->progressBox(), nullptr);
    if (!done.wait(60000)) return -1;
    EXPECT_EQ(folders->progressBox(), nullptr);
    return done.front().front().toInt();
  }

  QString in() const { return bench.path(QStringLiteral("in")); }

  Workbench bench;
  std::unique_ptr<TVemu_mainform> form;
};

// The window converts a folder through the engine of `vemu-cli convert DIR
// --out-dir OUT`: the same bytes in each output, the same report but for
// the time column (the messages in the window's language, as --lang gives
// them), with Go's sphere and keep-layout choices taken as the
// options of the same names, and the files converted in worker processes
// forked from the window's process as well as in it.
TEST_F(FolderConversionTest, OutputsAndReportEqualTheCommandLines) {
  struct Case {
    const char* name;
    unsigned jobs;
    bool keepLayout;
    std::optional<ExtentChoice> extent;
    QStringList options;
  };
  // clang-format off
  const std::vector<Case> cases{
      // name               jobs  keep   extent                 vemu-cli's options
      {"defaults",          2,    false, std::nullopt,          {}},
      {"in-process",        1,    false, std::nullopt,          {}},
      {"range, kept",       2,    true,  ExtentChoice::kRange,  {"--extent", "range", "--keep-layout"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = bench.path(QStringLiteral("out"));
    const QString report = bench.path(QStringLiteral("report.csv"));
    QDir(out).removeRecursively();
    QFile::remove(report);
    ASSERT_TRUE(QDir().mkpath(out));
    SphereOptions sphere;
    if (c.extent) sphere.extent = *c.extent;
    form->commands()->setSphereOptions(sphere);
    form->commands()->setKeepLayout(c.keepLayout);
    form->folderConversion()->setJobs(c.jobs);
    bench.messages.clear();
    EXPECT_EQ(convertFromWindow({in(), out, report, false}), 1);  // one file failed
    const QString windowOut = bench.path(QStringLiteral("window-out"));
    QDir(windowOut).removeRecursively();
    ASSERT_TRUE(QDir().rename(out, windowOut));
    const std::string windowReport = readBytes(report);
    ASSERT_TRUE(QDir().mkpath(out));

    const ToolRun cli =
        runTool(QStringLiteral(VEMU_CLI),
                QStringList{"--lang", "ja", "convert", in(), "--out-dir", out, "--report", report} +
                    c.options);
    EXPECT_EQ(cli.exitCode, 1) << cli.err.toStdString();
    EXPECT_EQ(filesBelow(windowOut), filesBelow(out));
    EXPECT_EQ(filesBelow(out), (QStringList{"globe.suf", "sub/column.suf"}));
    for (const QString& file : filesBelow(out)) {
      EXPECT_TRUE(readBytes(windowOut + "/" + file) == readBytes(out + "/" + file))
          << file.toStdString();
    }
    EXPECT_EQ(withoutSeconds(windowReport), withoutSeconds(readBytes(report)));
    EXPECT_NE(windowReport.find("broken.suf"), std::string::npos);

    // The summary: the counts, then the broken file and why, then the report.
    ASSERT_EQ(bench.messages.size(), 1u);
    EXPECT_TRUE(bench.messages[0].startsWith(QStringLiteral("変換 2 件、失敗 1 件\n「")))
        << bench.messages[0].toStdString();
    EXPECT_TRUE(bench.messages[0].contains(QStringLiteral("broken.suf」: ")));
    EXPECT_TRUE(bench.messages[0].endsWith(QStringLiteral("報告: ") + report));
  }
}

// Cancel acts as Ctrl-C on vemu-cli: the file under way is finished and put
// in place whole, no file starts after it, nothing half-written or
// temporary is left, and the report lists the file not started.
TEST_F(FolderConversionTest, CancelFinishesTheFileUnderWayAndStartsNoOther) {
  const QString out = bench.path(QStringLiteral("out"));
  const QString report = bench.path(QStringLiteral("report.jsonl"));
  ASSERT_TRUE(QDir().mkpath(out));
  FolderConversion* folders = form->folderConversion();
  // The second file waits, once started, until the test has pressed Cancel.
  std::mutex mutex;
  std::condition_variable released;
  bool cancelled = false;
  std::atomic<int> started{0};
  folders->setJobs(1);
  folders->setBeforeFile([&](const std::string&) {
    if (++started != 2) return;
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return cancelled; });
  });
  // Should the test stop early, the hook lets go all the same, and the run
  // ends before what the hook uses goes.
  const auto release = [&] {
    {
      const std::lock_guard lock(mutex);
      cancelled = true;
    }
    released.notify_all();
  };
  struct ReleaseAtExit {
    const std::function<void()>& release;
    std::unique_ptr<TVemu_mainform>& form;
    ~ReleaseAtExit() {
      release();
      form.reset();
    }
  };
  const std::function<void()> releaseHook = release;
  const ReleaseAtExit atExit{releaseHook, form};
  QSignalSpy done(folders, &FolderConversion::finished);
  folders->start({in(), out, report, true});
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.load() == 2; }, 30000));
  auto* cancel = folders->progressBox()->findChild<QPushButton*>(QStringLiteral("FolderCancel"));
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(cancel->isEnabled());
  release();
  ASSERT_TRUE(done.wait(60000));
  EXPECT_EQ(done.front().front().toInt(), 130);
  EXPECT_EQ(started.load(), 2);

  // Both finished files complete, as vemu-cli writes them; no temporary file.
  EXPECT_EQ(filesBelow(out), (QStringList{"globe.suf", "sub/column.suf"}));
  const QString expected = bench.path(QStringLiteral("expected"));
  ASSERT_TRUE(QDir().mkpath(expected));
  ASSERT_EQ(runTool(QStringLiteral(VEMU_CLI), {"convert", in(), "--out-dir", expected}).exitCode,
            1);
  for (const QString& file : filesBelow(out)) {
    EXPECT_TRUE(readBytes(out + "/" + file) == readBytes(expected + "/" + file))
        << file.toStdString();
  }
  const std::string written = readBytes(report);
  EXPECT_NE(written.find("broken.suf\",\"result\":\"failed\",\"message\":\"not converted: "
                         "interrupted\""),
            std::string::npos)
      << written;
  ASSERT_EQ(bench.messages.size(), 1u);
  EXPECT_TRUE(
      bench.messages[0].startsWith(QStringLiteral("変換 2 件、失敗 0 件、中断のため未着手 1 件")))
      << bench.messages[0].toStdString();
}

// A folder dropped on the window opens the dialog with it filled in; the
// report's extension chooses its format, and the dialog's Convert starts
// the run.
TEST_F(FolderConversionTest, DroppedFolderPrefillsTheDialog) {
  auto mime = std::make_unique<QMimeData>();
  mime->setUrls({QUrl::fromLocalFile(in())});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &drop);
  FolderConversion* folders = form->folderConversion();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return folders->dialog() != nullptr && folders->dialog()->isVisible(); }, 5000));
  FolderDialog* dialog = folders->dialog();
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("FolderInput"))->text(), in());
  auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  EXPECT_FALSE(ok->isEnabled());  // nowhere to write yet

  const QString out = bench.path(QStringLiteral("out"));
  const QString report = bench.path(QStringLiteral("list.JSONL"));
  dialog->findChild<QLineEdit*>(QStringLiteral("FolderOutput"))->setText(out);
  dialog->findChild<QLineEdit*>(QStringLiteral("FolderReport"))->setText(report);
  EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("FolderReportFormat"))->currentIndex(), 1);
  ASSERT_TRUE(ok->isEnabled());
  QSignalSpy done(folders, &FolderConversion::finished);
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(done.wait(60000));
  EXPECT_EQ(filesBelow(out), (QStringList{"globe.suf", "sub/column.suf"}));
  EXPECT_EQ(readBytes(report).rfind("{\"input\":", 0), 0u);
}

// The menu entry, the progress and the summary speak the window's language;
// the counts and the failures are the engine's own texts.
TEST_F(FolderConversionTest, JapaneseAndEnglishTexts) {
  struct Case {
    Language language;
    QString entry;
    QString summary;
  };
  const std::vector<Case> cases{
      {Language::kJapanese, QStringLiteral("フォルダを変換..."),
       QStringLiteral("変換 2 件、失敗 1 件\n「")},
      {Language::kEnglish, QStringLiteral("Convert a folder..."),
       QStringLiteral("2 converted, 1 failed\n\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    ASSERT_TRUE(setWindowLanguage(c.language));
    makeForm();
    {
      QMenu menu;
      form->folderConversion()->addMenuEntry(menu);
      auto* entry = menu.findChild<QAction*>(QStringLiteral("ConvertFolder"));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->text(), c.entry);
    }
    const QString out = bench.path(c.language == Language::kJapanese ? "out-ja" : "out-en");
    ASSERT_TRUE(QDir().mkpath(out));
    bench.messages.clear();
    EXPECT_EQ(convertFromWindow({in(), out, {}, false}), 1);
    ASSERT_EQ(bench.messages.size(), 1u);
    EXPECT_TRUE(bench.messages[0].startsWith(c.summary)) << bench.messages[0].toStdString();
  }
  EXPECT_TRUE(setWindowLanguage(Language::kJapanese));
}

}  // namespace
}  // namespace vemu::app
