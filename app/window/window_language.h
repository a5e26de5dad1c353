#pragma once

// The window program's language: chosen once at start, before any window is
// made. The Japanese texts are the program's own (its look as designed), so
// Japanese needs no translation; English comes from a translation built into
// the program.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/language.h"

namespace vemu::app {

// The program's own arguments, once Qt has taken out its options.
struct WindowArguments {
  std::optional<Language> language;  // --lang ja|en (or --lang=ja|en)
  std::optional<QString> file;       // the shape file to open
  QString error;                     // not empty: what is wrong with the arguments
};

// Reads `arguments` (without the program's name). An unknown language, a
// --lang without a value, an unknown option or a second file is an error.
WindowArguments parseWindowArguments(const QStringList& arguments);

// The language of the windows: --lang when given, else the one the locale
// variables ask for; with none (the C or POSIX locale, or nothing set) the
// designed Japanese.
Language chooseWindowLanguage(std::optional<Language> option, std::optional<Language> environment);

// Where Qt's own translations are installed (qtbase_ja.qm ...): Qt's
// translations folder.
QString qtTranslationsFolder();

// Makes `language` the language of the windows made from now on: installs
// the English translation into the application, or removes it for Japanese,
// and remembers the choice for windowLanguage(). Qt's own texts (the file
// dialogs, the buttons of a question) follow too: for Japanese, Qt's
// Japanese translation from `qtFolder` is installed; when it is missing
// they stay in English and the program works as before. Needs the
// application object. Returns false when the program's English translation
// cannot be loaded; the texts then stay Japanese.
bool setWindowLanguage(Language language, const QString& qtFolder = qtTranslationsFolder());

// The language set last; Japanese before any was set.
Language windowLanguage();

}  // namespace vemu::app
