// vemu: the desktop program.
//
//   vemu [--lang ja|en] [FILE.suf]
//   vemu --help | --version

#include <QFile>
#include <QIcon>
#include <QMetaObject>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "vemu_application.h"
#include "vemu_mainform.h"
#include "vemu_version.h"
#include "window_language.h"
#include "window_style.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"
#include "zark_form.h"

namespace {
constexpr const char* kUsage = "usage: vemu [--lang ja|en] [FILE.suf]\n       vemu --version\n";
}  // namespace

int main(int argc, char** argv) {
  // Answered before any display is needed.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vemu %s\n", vemu::kVersion);
      return 0;
    }
  }

  // The library's state comes before the window's, and goes after it.
  vemu::initializeZarkSource();

  vemu::app::VemuApplication application(argc, argv);  // takes Qt's own options out of argv
  QStringList rest;
  for (int i = 1; i < argc; ++i) rest << QFile::decodeName(argv[i]);
  const vemu::app::WindowArguments arguments = vemu::app::parseWindowArguments(rest);
  if (!arguments.error.isEmpty()) {
    std::fprintf(stderr, "vemu: %s\n%s", arguments.error.toLocal8Bit().constData(), kUsage);
    vemu::finalizeZarkSource();
    return 2;
  }
  // Once, before any window exists: every text of the windows follows it.
  vemu::app::setWindowLanguage(
      vemu::app::chooseWindowLanguage(arguments.language, vemu::app::languageFromEnvironment()));
  QApplication::setOrganizationName(QStringLiteral("Vemu"));  // settings: ~/.config/Vemu/
  QApplication::setApplicationName(QStringLiteral("Vemu"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vemu"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vemu")));
  vemu::app::installFontSubstitutes();

  // The main window first, so it is the application's main window; then the
  // library's host window, which stays hidden.
  vemu::app::TVemu_mainform Vemu_mainform;
  vemu::app::TZARK ZARK;

  Vemu_mainform.show();
  if (arguments.file) {
    // Opened from within the loop, where an error is reported like any other.
    const QString path = *arguments.file;
    QMetaObject::invokeMethod(
        &Vemu_mainform, [&Vemu_mainform, path] { Vemu_mainform.openPath(path); },
        Qt::QueuedConnection);
  }
  const int result = QApplication::exec();

  // The window's state (model, attribute index) goes first, then the
  // library's; the windows are destroyed last.
  Vemu_mainform.releaseState();
  vemu::finalizeZarkSource();
  return result;
}
