/*
 * Reads the program's arguments, settles on one language and swaps Qt translators to match it.
 * parseWindowArguments and chooseWindowLanguage only compute results, while setWindowLanguage
 * changes the state kept here: two guarded translator pointers and the language that
 * windowLanguage() reports. A new call takes out the translators of the previous one first, so
 * repeated calls don't pile them up.
 */
#include "window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace vemu::app {
namespace {

Language currentLanguage = Language::kJapanese;
// Owned by the application object, so they go with it.
QPointer<QTranslator> englishTranslator;
QPointer<QTranslator> qtTranslator;

// The pointer is null when nothing was installed, and also when the application object has already
// destroyed the translator, so neither case leads to a second delete.
void removeTranslator(QPointer<QTranslator>& translator) {
  QTranslator* installed = translator.data();
  translator = nullptr;
  if (installed == nullptr) return;
  QCoreApplication::removeTranslator(installed);
  delete installed;
}

// Qt's texts are English as built; only Japanese needs its translation.
// Installed before the program's own, which is therefore asked first.
void installQtTranslation(Language language, const QString& folder) {
  removeTranslator(qtTranslator);
  if (language != Language::kJapanese) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_ja"), folder) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;  // Qt's texts stay English
    return;
  }
  // Stored only after a successful install, so a set pointer stands for an installed translator.
  qtTranslator = translator;
}

}  // namespace

WindowArguments parseWindowArguments(const QStringList& arguments) {
  WindowArguments result;
  // A name that isn't a language leaves `language` empty and sets `error`, which ends the loop
  // below; the first error is the one reported.
  auto takeLanguage = [&result](const QString& name) {
    result.language = parseLanguageName(name.toStdString());
    if (!result.language) {
      result.error = QStringLiteral("unknown language '%1' (use ja or en)").arg(name);
    }
  };
  bool options = true;
  for (qsizetype i = 0; i < arguments.size() && result.error.isEmpty(); ++i) {
    const QString& argument = arguments[i];
    if (options && argument == QLatin1String("--")) {
      options = false;  // a file whose name starts with '-' follows
    } else if (!options) {
      if (result.file) {
        result.error = QStringLiteral("only one file can be opened");
      } else {
        result.file = argument;
      }
    } else if (argument == QLatin1String("--lang")) {
      if (i + 1 == arguments.size()) {
        result.error = QStringLiteral("--lang needs a language (ja or en)");
      } else {
        // The increment consumes the value: in "--lang en a.suf", "en" is taken here and the next
        // pass sees "a.suf".
        takeLanguage(arguments[++i]);
      }
    } else if (argument.startsWith(QLatin1String("--lang="))) {
      // Skips the 7 characters of "--lang=", so "--lang=en" leaves "en".
      takeLanguage(argument.mid(7));
    } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
      result.error = QStringLiteral("unknown option '%1'").arg(argument);
    } else if (result.file) {
      result.error = QStringLiteral("only one file can be opened");
    } else {
      // A lone "-" also arrives here as a file name, since the option test above asks for a second
      // character.
      result.file = argument;
    }
  }
  return result;
}

Language chooseWindowLanguage(std::optional<Language> option, std::optional<Language> environment) {
  if (option) return *option;
  return environment.value_or(Language::kJapanese);
}

QString qtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool setWindowLanguage(Language language, const QString& qtFolder) {
  QCoreApplication* application = QCoreApplication::instance();
  removeTranslator(englishTranslator);
  installQtTranslation(language, qtFolder);
  // Set before the English translation is tried, so a failed load leaves windowLanguage()
  // answering Japanese.
  currentLanguage = Language::kJapanese;
  if (language == Language::kJapanese) return true;

  auto* translator = new QTranslator(application);
  if (!translator->load(QStringLiteral(":/i18n/vemu_en.qm")) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    installQtTranslation(Language::kJapanese, qtFolder);  // Qt's texts match the windows'
    return false;
  }
  englishTranslator = translator;
  currentLanguage = language;
  return true;
}

Language windowLanguage() { return currentLanguage; }

}  // namespace vemu::app
