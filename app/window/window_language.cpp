#include "window_language.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

namespace vemu::app {
namespace {

Language currentLanguage = Language::kJapanese;
// Owned by the application object, so it goes with it.
QPointer<QTranslator> englishTranslator;

}  // namespace

WindowArguments parseWindowArguments(const QStringList& arguments) {
  WindowArguments result;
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
        takeLanguage(arguments[++i]);
      }
    } else if (argument.startsWith(QLatin1String("--lang="))) {
      takeLanguage(argument.mid(7));
    } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
      result.error = QStringLiteral("unknown option '%1'").arg(argument);
    } else if (result.file) {
      result.error = QStringLiteral("only one file can be opened");
    } else {
      result.file = argument;
    }
  }
  return result;
}

Language chooseWindowLanguage(std::optional<Language> option, std::optional<Language> environment) {
  if (option) return *option;
  return environment.value_or(Language::kJapanese);
}

bool setWindowLanguage(Language language) {
  QCoreApplication* application = QCoreApplication::instance();
  if (englishTranslator) {
    QCoreApplication::removeTranslator(englishTranslator);
    delete englishTranslator;
  }
  currentLanguage = Language::kJapanese;
  if (language == Language::kJapanese) return true;

  auto* translator = new QTranslator(application);
  if (!translator->load(QStringLiteral(":/i18n/vemu_en.qm")) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  englishTranslator = translator;
  currentLanguage = language;
  return true;
}

Language windowLanguage() { return currentLanguage; }

}  // namespace vemu::app
