#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/language.h"
#include "file_dialogs.h"
#include "texture_window.h"
#include "vemu_mainform.h"
#include "window_language.h"
#include "zark/zark_source.h"

namespace vemu::app::testing {

// What a program run as a user runs it did: exit code (-1 when it crashed or
// hung), its standard output as bytes and its standard error.
struct ToolRun {
  int exitCode = -1;
  QByteArray out;
  QString err;
};

inline ToolRun runTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  ToolRun run;
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

inline const QRgb kBlack = qRgb(0, 0, 0);
inline const QRgb kGreen = qRgb(0, 128, 0);
inline const QRgb kLime = qRgb(0, 255, 0);

// A square in the plane Z = 0 with corners at X, Y = +-1.
inline constexpr const char* kFlatSquare = R"(obj suf square {
atr face
prim poly (
  -1 -1 0
  1 -1 0
  1 1 0
  -1 1 0
)
}
)";

inline QString examplePath(const char* name) {
  return QStringLiteral(VEMU_SOURCE_DIR "/examples/") + QLatin1String(name);
}

inline std::string readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// The colour of every pixel, or nothing when they differ.
inline std::optional<QRgb> singleColour(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const QRgb first = rgb.pixel(0, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      if (rgb.pixel(x, y) != first) return std::nullopt;
    }
  }
  return qRgb(qRed(first), qGreen(first), qBlue(first));
}

inline bool isAllBlack(const QImage& image) { return singleColour(image) == kBlack; }

inline QRgb pixelAt(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return qRgb(qRed(p), qGreen(p), qBlue(p));
}

// Files in a fresh folder, and a dialog that answers from a script and
// records what it was asked.
class Workbench {
 public:
  QString write(const QString& name, const std::string& bytes) const {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    return path;
  }
  QString path(const QString& name) const { return dir.filePath(name); }

  FileDialogRunner dialog() {
    return [this](const FileDialogRequest& request) {
      requests.push_back(request);
      std::optional<QString> answer;
      if (!answers.empty()) {
        answer.swap(answers.front());
        answers.pop_front();
      }
      return answer;
    };
  }
  MessageSink sink() {
    return [this](const QString& text) { messages.push_back(text); };
  }
  QuestionRunner question() {
    return [this](const QString& text) {
      questions.push_back(text);
      if (yesNo.empty()) return false;
      const bool yes = yesNo.front();
      yesNo.pop_front();
      return yes;
    };
  }

  QTemporaryDir dir;
  std::deque<std::optional<QString>> answers;  // nullopt: the user cancels
  std::vector<FileDialogRequest> requests;
  std::vector<QString> messages;
  std::deque<bool> yesNo;  // answers to questions; an empty queue answers No
  std::vector<QString> questions;
};

// A main window that answers its dialogs and shows its messages through
// `bench`, shown on the offscreen screen. The caller waits for it to be
// exposed (QTest::qWaitForWindowExposed) under ASSERT.
inline std::unique_ptr<TVemu_mainform> makeShownMainForm(Workbench& bench) {
  auto form = std::make_unique<TVemu_mainform>();
  form->setFileDialogRunner(bench.dialog());
  form->setMessageSink(bench.sink());
  form->setQuestionRunner(bench.question());
  form->show();
  return form;
}

// A main window made for one test, as main makes it: in a language (the
// designed Japanese unless the test says another), with the reader's state
// made before it and released after it, its dialogs, questions and
// messages answered through `bench`, and shown on the offscreen screen.
// After the test the windows speak the designed Japanese again. `Base` is
// ::testing::Test, or a ::testing::TestWithParam for a parameterised test.
template <typename Base = ::testing::Test>
class MainFormFixture : public Base {
 protected:
  // The language the window is made in.
  virtual Language formLanguage() const { return Language::kJapanese; }

  void SetUp() override {
    ASSERT_TRUE(setWindowLanguage(formLanguage()));
    initializeZarkSource();
    form = makeShownMainForm(bench);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override {
    form.reset();
    finalizeZarkSource();
    EXPECT_TRUE(setWindowLanguage(Language::kJapanese));
  }

  // The child of `parent` named `name`; the test fails when there is none.
  template <typename T>
  T* control(QWidget* parent, const char* name) {
    T* widget = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // The main window's control named `name`.
  template <typename T>
  T* control(const char* name) {
    return control<T>(form.get(), name);
  }
  // Clicks the button `name` of `parent`, the main window unless given. A
  // command it starts runs to its end, long step and all, before this
  // returns.
  void click(const char* button, QWidget* parent = nullptr) {
    QTest::mouseClick(control<QPushButton>(parent != nullptr ? parent : form.get(), button),
                      Qt::LeftButton);
  }
  // Opens `path` through the open button and the dialog.
  void openThroughDialog(const QString& path) {
    bench.answers.push_back(path);
    click("OpenSuf");
  }
  // Presses Ctrl+`key` on the main window, made the active one first: the
  // offscreen platform gives no window the focus by itself, and hands
  // activation back to no window once another has closed.
  void pressOnForm(Qt::Key key) {
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), key, Qt::ControlModifier);
  }
  // Opens the texture-check window with Ctrl+T on the main window, and
  // waits until it shows.
  TextureWindow* openTextureWindow() {
    pressOnForm(Qt::Key_T);
    TextureWindow* window = form->textureWindow();
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    return window;
  }

  Workbench bench;
  std::unique_ptr<TVemu_mainform> form;
};

}  // namespace vemu::app::testing
