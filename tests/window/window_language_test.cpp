/*
 * Checks how the window language is chosen and that the windows then speak it. The first tests are
 * tables of inputs and expected results for the command line and the locale variables, followed by
 * a scan of the translation source for lost insertions. The WindowInLanguage tests run once in
 * Japanese and once in English: their fixture sets the language before it makes the main window,
 * and dialogs and messages go through a scripted bench that records what was asked. The language
 * is shared by the whole process, so a test that sets it itself puts Japanese back at its end for
 * the tests after it.
 */
#include "window_language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QXmlStreamReader>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "texture_window.h"
#include "vemu_mainform.h"
#include "window_test_support.h"
#include "zark/zark_source.h"
#include "zark_form.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

// Both spellings, `--lang en` and `--lang=en`, must be read, before or after the file. When the
// option is repeated the last one wins, so `--lang ja --lang=en` gives English. After `--` even
// `--lang` is a file name, and a lone `-` is one too.
TEST(WindowArguments, ReadLanguageAndFile) {
  struct Case {
    const char* name;
    QStringList arguments;
    // Empty when the arguments give no --lang, so that the choice stays open for the locale
    // variables.
    std::optional<Language> language;
    std::optional<QString> file;
    bool isError;
  };
  const QString file = QStringLiteral("a.suf");
  // clang-format off
  const Case cases[] = {
      // name                   arguments                                   language               file        isError
      {"nothing",               {},                                         {},                    {},         false},
      {"file only",             {file},                                     {},                    file,       false},
      {"lang en then file",     {"--lang", "en", file},                     Language::kEnglish,    file,       false},
      {"file then lang ja",     {file, "--lang", "ja"},                     Language::kJapanese,   file,       false},
      {"lang=en",               {"--lang=en"},                              Language::kEnglish,    {},         false},
      {"last lang wins",        {"--lang", "ja", "--lang=en"},              Language::kEnglish,    {},         false},
      {"dash dash, then file",  {"--", "--lang"},                           {},                    "--lang",   false},
      {"dash is a file",        {"-"},                                      {},                    "-",        false},
      {"unknown language",      {"--lang", "fr"},                           {},                    {},         true},
      {"full locale name",      {"--lang=en_US"},                           {},                    {},         true},
      {"lang without value",    {file, "--lang"},                           {},                    file,       true},
      {"unknown option",        {"--verbose", file},                        {},                    {},         true},
      {"two files",             {file, "b.suf"},                            {},                    file,       true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowArguments read = parseWindowArguments(c.arguments);
    // An error is known by its text alone: an empty one means the arguments were read. The text is
    // printed on a mismatch, which shows what was refused.
    EXPECT_EQ(!read.error.isEmpty(), c.isError) << read.error.toStdString();
    // After an error only the error counts, so the language and file columns of such a row are not
    // compared.
    if (c.isError) continue;
    EXPECT_EQ(read.language, c.language);
    EXPECT_EQ(read.file, c.file);
  }
}

// The rule main applies: --lang, else the locale variables, else the
// designed Japanese, whether or not any of those locales is installed.
TEST(WindowLanguage, OptionThenEnvironmentThenDesignedJapanese) {
  using Variables = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::optional<Language> option;
    // The whole environment the row's lookup can see. A variable that is not listed counts as
    // unset.
    Variables variables;
    Language expected;
  };
  // clang-format off
  const Case cases[] = {
      // name                        option               variables                                   expected
      {"nothing set",                {},                  {},                                         Language::kJapanese},
      {"C locale",                   {},                  {{"LANG", "C"}},                            Language::kJapanese},
      {"C.UTF-8 over English LANG",  {},                  {{"LC_ALL", "C.UTF-8"}, {"LANG", "en_US"}}, Language::kJapanese},
      {"POSIX",                      {},                  {{"LC_MESSAGES", "POSIX"}},                 Language::kJapanese},
      {"English desktop",            {},                  {{"LANG", "en_US.UTF-8"}},                  Language::kEnglish},
      {"German desktop",             {},                  {{"LANG", "de_DE.UTF-8"}},                  Language::kEnglish},
      {"Japanese desktop",           {},                  {{"LANG", "ja_JP.UTF-8"}},                  Language::kJapanese},
      {"LANGUAGE list first",        {},                  {{"LANGUAGE", "ja:en"}, {"LANG", "en_GB"}}, Language::kJapanese},
      {"--lang en on Japanese",      Language::kEnglish,  {{"LANG", "ja_JP.UTF-8"}},                  Language::kEnglish},
      {"--lang ja on English",       Language::kJapanese, {{"LANG", "en_US.UTF-8"}},                  Language::kJapanese},
      {"--lang en with nothing set", Language::kEnglish,  {},                                         Language::kEnglish},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has the shape of getenv: null for an unset variable, else a pointer to its text. The pointer
    // leads into the row's own map, which outlives the call. Since the lookup is passed in, the
    // locale of the machine running the test has no say.
    const auto lookup = [&c](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    // The environment is read first and the option laid over it. With LC_ALL=C.UTF-8 and
    // LANG=en_US the C locale hides LANG and names no language, so the result is Japanese; with
    // LANG=de_DE.UTF-8 a language is named that is not Japanese, so the result is English.
    EXPECT_EQ(chooseWindowLanguage(c.option, languageFromEnvironment(lookup)), c.expected);
  }
}

// Every English text keeps what its Japanese source inserts (%1, %n ...)
// and its key hint: a translation that drops one loses the path, the count
// or the reason from the message.
TEST(EnglishTranslation, EveryMessageKeepsItsPlaceholders) {
  QFile file(QStringLiteral(VEMU_SOURCE_DIR "/app/window/translations/vemu_en.ts"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Matches a numbered placeholder, %n, or a tab with all that follows it on the line, which is
  // how a key hint is attached. For "Open %1", a tab and "Ctrl+O" it finds two pieces: "%1" and
  // the tab with "Ctrl+O".
  const QRegularExpression inserted(QStringLiteral("%(\\d+|n)|\\t.*$"));
  const auto insertions = [&inserted](const QString& text) {
    // A multiset, since a translation may put the insertions in another order but must have each
    // as often as its source: "%2 of %1" matches "%1 of %2", while a single %1 does not match a
    // source that has it twice.
    std::multiset<QString> found;
    for (const QRegularExpressionMatch& match : inserted.globalMatch(text)) {
      found.insert(match.captured());
    }
    return found;
  };
  QXmlStreamReader xml(&file);
  // Kept from one element to the next: in a message the source comes before its translations, so
  // each translation is compared with the source read last.
  QString source;
  int messages = 0;
  // atEnd() is also true after a parse error, so broken XML ends the loop early. The hasError()
  // check below tells that from a complete read.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText();
      ++messages;
    } else if (xml.name() == QLatin1String("translation") ||
               xml.name() == QLatin1String("numerusform")) {
      const bool numerus = xml.name() == QLatin1String("numerusform");
      // The translation of a text with %n holds numerusform elements instead of plain text, and
      // readElementText() would raise an error on such children. Going on without reading it lets
      // the loop step into them and check each form by itself.
      if (!numerus && source.contains(QLatin1String("%n"))) continue;  // its forms follow
      const QString translation = xml.readElementText();
      SCOPED_TRACE(source.toStdString());
      EXPECT_FALSE(translation.isEmpty());
      // Holds for every plural form, so the singular must keep its %n as well.
      EXPECT_EQ(insertions(translation), insertions(source)) << translation.toStdString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // Without this the test would pass on a file in which no message was found.
  EXPECT_GT(messages, 0);
}

// The file dialogs and the overwrite question are Qt's own: under Japanese
// they speak Qt's Japanese translation; without it (not installed) Qt's
// English, and the program goes on.
TEST(QtTranslation, FollowsTheWindowLanguage) {
  // The Japanese row below can only succeed with Qt's own file in place, so its absence ends the
  // test here with a hint on how to get it.
  ASSERT_TRUE(QFile::exists(qtTranslationsFolder() + QStringLiteral("/qtbase_ja.qm")))
      << "Qt's translations are missing (scripts/setup.sh installs qt6-translations-l10n)";
  struct Case {
    const char* name;
    Language language;
    // Where Qt's translation is looked for. Only this differs between the first and the last row,
    // which expect different texts for the same language.
    QString qtFolder;
    QString yes;
    QString saveTitle;
  };
  // A folder that does not exist stands for a system on which Qt's translations are not installed.
  const QString missing = QStringLiteral(VEMU_SOURCE_DIR "/no-such-folder");
  // clang-format off
  const Case cases[] = {
      // name                  language             qtFolder                yes           saveTitle
      {"Japanese",             Language::kJapanese, qtTranslationsFolder(), "はい(&Y)",   "名前を付けて保存"},
      {"then English",         Language::kEnglish,  qtTranslationsFolder(), "&Yes",       "Save As"},
      {"Japanese, no Qt file", Language::kJapanese, missing,                "&Yes",       "Save As"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows build on each other in one process: the second shows that Qt's Japanese is gone
    // after a change to English, the third that Japanese without Qt's file still succeeds and
    // leaves Qt's texts in English.
    ASSERT_TRUE(setWindowLanguage(c.language, c.qtFolder));
    EXPECT_EQ(windowLanguage(), c.language);
    // Made anew in each row after the language is set, because the standard buttons get their
    // texts when the box is built.
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Vemu"), QStringLiteral("?"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text().toStdString(), c.yes.toStdString());
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.windowTitle().toStdString(), c.saveTitle.toStdString());
  }
  EXPECT_TRUE(setWindowLanguage(Language::kJapanese));
}

// One text in both languages, so that a table row serves both runs of a parameterised test.
struct Texts {
  QString ja;
  QString en;
  // Returns a reference into this object, so the Texts must live as long as the result is used.
  // Whatever is not Japanese gets the English text.
  const QString& in(Language language) const { return language == Language::kJapanese ? ja : en; }
};

// The windows made in one language, as main makes them after choosing it.
class WindowInLanguage : public MainFormFixture<::testing::TestWithParam<Language>> {
 protected:
  // SetUp of the base asks for this before it makes the main window, so the window is built in the
  // language of the run.
  Language formLanguage() const override { return GetParam(); }
  Language language() const { return GetParam(); }
};

// The commands object carries a language of its own beside that of the windows, and both must be
// the one of the run.
TEST_P(WindowInLanguage, MainWindowSpeaksTheLanguageAndKeepsItsCaption) {
  EXPECT_EQ(windowLanguage(), language());
  EXPECT_EQ(form->commands()->language(), language());
  const std::pair<const char*, Texts> controls[] = {
      {"OpenSuf", {"形状データを開く", "Open shape data..."}},
      {"Label1", {"形状データに含まれるアトリビュート", "Attributes in the shape data"}},
      {"AllSelect", {"全選択", "Select all"}},
      {"Label3", {"UV最小値", "UV min"}},
      {"Label5", {"UV最大値", "UV max"}},
      {"Go", {"Go", "Go"}},
  };
  for (const auto& [name, texts] : controls) {
    SCOPED_TRACE(name);
    // Looked up as a plain QWidget because the table mixes buttons and labels.
    QWidget* widget = control<QWidget>(form.get(), name);
    // What is not a push button is read as a label, so each name in the table has to be one of the
    // two.
    const QString shown = qobject_cast<QPushButton*>(widget)
                              ? qobject_cast<QPushButton*>(widget)->text()
                              : qobject_cast<QLabel*>(widget)->text();
    EXPECT_EQ(shown, texts.in(language()));
  }
  // The caption is the program's name and version: the same in both.
  EXPECT_EQ(form->caption(), std::string(kDesignedCaption) + kVersionText);

  // The dialogs' filters.
  bench.answers.push_back(examplePath("globe.suf"));
  click("OpenSuf");
  // Cancelling is enough here: the bench records the request before it answers, so the filter can
  // be checked without a file being written.
  bench.answers.push_back(std::nullopt);
  click("Go");
  // An ASSERT, since the lines below index both requests: the first is from OpenSuf, the second
  // from Go.
  ASSERT_EQ(bench.requests.size(), 2u);
  const Texts openFilter = {"Fenro KVL SYSTEM 形状データ (*.suf)",
                            "Fenro KVL SYSTEM shape data (*.suf)"};
  EXPECT_EQ(bench.requests[0].nameFilter, openFilter.in(language()));
  EXPECT_EQ(bench.requests[1].nameFilter, QStringLiteral("suf (*.suf)"));
  EXPECT_TRUE(bench.messages.empty());
}

// Within the fixed window every text must be readable whole: none wider
// than its control, and no label running into the control beside it.
TEST_P(WindowInLanguage, EveryTextFitsItsControl) {
  EXPECT_EQ(form->size(), QSize(532, 535));
  const QStyle* style = form->style();
  for (QPushButton* button : form->findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->objectName().toStdString());
    // The room a button's own drawing takes from its text: margin and frame, once on the left and
    // once on the right.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                             style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    // Measured with the font the button really has, so a substituted font that runs wider is
    // caught as well.
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()),
              button->width() - margins);
  }
  // The right edge each label must stay left of: the range fields, or the
  // attribute list's right edge.
  const std::pair<const char*, int> labels[] = {
      {"Label1", 272 + 257}, {"Label3", 432}, {"Label5", 432}, {"Label2", 488}, {"Label4", 488}};
  for (const auto& [name, limit] : labels) {
    SCOPED_TRACE(name);
    auto* label = control<QLabel>(form.get(), name);
    const QRect inside = label->contentsRect();
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), inside.width());
    // QRect::right() is the last pixel inside, not the edge after it. With a limit of 432 a label
    // may end at pixel 431, directly beside the field that starts at 432.
    EXPECT_LE(label->geometry().right(), limit - 1);
  }
}

TEST_P(WindowInLanguage, FailedLoadIsToldInTheLanguage) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no such file
    Texts reason;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, {"ﾌｧｲﾙが見つかりません", "File not found."}},
      // "テス" in Shift-JIS where a number belongs.
      {"word for a number",
       "obj suf a {\natr x\nprim poly (\n 0 \x83\x65\x83\x58 0\n)\n}\n",
       {"4行目: 'テス' は浮動小数点数ではありません", "Line 4: 'テス' is not a number."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bench keeps its messages from row to row, and each row expects exactly one.
    bench.messages.clear();
    // path() only names a file in the bench's fresh folder without making it, so the first row
    // asks for a file that is not there.
    const QString bad = c.bytes ? bench.write("bad.suf", *c.bytes) : bench.path("missing.suf");
    bench.answers.push_back(bad);
    click("OpenSuf");
    ASSERT_EQ(bench.messages.size(), 1u);
    // Both values go into one arg() call, which fills %1 and %2 together. A percent sign inside
    // the path is therefore not taken for a placeholder.
    const Texts whole = {QStringLiteral("「%1」を開けませんでした。\n%2").arg(bad, c.reason.ja),
                         QStringLiteral("Could not open \"%1\".\n%2").arg(bad, c.reason.en)};
    EXPECT_EQ(bench.messages[0], whole.in(language()));
  }
}

// Ctrl+O must lead to the same kind of file dialog as the button, and the file chosen there must
// fill the attribute list.
TEST_P(WindowInLanguage, CtrlOOpensAsTheButtonAndCtrlQCloses) {
  bench.answers.push_back(examplePath("mixed.suf"));
  pressOnForm(Qt::Key_O);
  ASSERT_EQ(bench.requests.size(), 1u);
  EXPECT_EQ(bench.requests[0].mode, FileDialogRequest::Mode::kOpen);
  EXPECT_EQ(control<QListWidget>(form.get(), "AttributeList")->count(), 3);

  pressOnForm(Qt::Key_Q);
  // Closing hides the window but does not delete it, so the form can still be asked for its
  // commands below.
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(form->commands(), nullptr);  // main releases the state once the loop is over
}

TEST_P(WindowInLanguage, TextureWindowAndTestBenchSpeakTheLanguageToo) {
  form->showTextureWindow();
  TextureWindow* window = form->textureWindow();
  ASSERT_NE(window, nullptr);
  const Texts title = {"テクスチャ確認 - Vemu", "Texture check - Vemu"};
  EXPECT_EQ(window->windowTitle(), title.in(language()));
  const std::pair<const char*, Texts> buttons[] = {
      {"PickTexture", {"テクスチャを選ぶ...", "Choose texture..."}},
      {"BuiltinTexture", {"標準テクスチャ", "Built-in texture"}},
  };
  for (const auto& [name, texts] : buttons) {
    EXPECT_EQ(control<QPushButton>(window, name)->text(), texts.in(language())) << name;
  }
  const Texts views = {"立体", "3D"};
  EXPECT_EQ(control<QComboBox>(window, "ViewChoice")->itemText(0), views.in(language()));
  const Texts noShape = {"形状データが開かれていません", "No shape data open"};
  EXPECT_EQ(window->summaryText(), noShape.in(language()));

  // A second window on the same bench. Being local, it is destroyed before TearDown releases the
  // reader's state.
  TZARK bench_window;
  bench_window.setFileDialogRunner(bench.dialog());
  // The main window shares this queue of requests, so it is emptied to leave only what the test
  // bench asks for.
  bench.requests.clear();
  bench.answers.push_back(std::nullopt);
  bench_window.LoadTestClick();
  ASSERT_EQ(bench.requests.size(), 1u);
  const Texts filter = {"形状ファイル (*.suf)", "Shape files (*.suf)"};
  EXPECT_EQ(bench.requests[0].nameFilter, filter.in(language()));
  EXPECT_EQ(control<QPushButton>(&bench_window, "EndButton")->text(), QStringLiteral("End"));

  // The reader's refusal, listed; an error it passes on, in a message box.
  auto* rows = control<QListWidget>(&bench_window, "ListBox1");
  // The attribute line stands before any object, so the reader refuses the data at its first line.
  // The reason becomes a row of the list.
  bench.answers.push_back(bench.write("broken.suf", "atr x\nobj suf a {\n}\n"));
  bench_window.LoadTestClick();
  ASSERT_EQ(rows->count(), 1);
  const Texts refusal = {"形状データの文法が1行において変です。",
                         "the shape data is malformed at line 1"};
  EXPECT_EQ(rows->item(0)->text(), refusal.in(language()));
  bench.answers.push_back(
      bench.write("bad.suf", "obj suf a {\natr x\nprim poly (\n 0 1.2.3 0\n)\n}\n"));
  bench.messages.clear();
  // Needed only from here on: the refusal above went into the list, while the malformed number
  // below is told through the message sink.
  bench_window.setMessageSink(bench.sink());
  bench_window.LoadTestClick();
  ASSERT_EQ(bench.messages.size(), 1u);
  const Texts passedOn = {"'1.2.3' は浮動小数点数ではありません",
                          "line 4: '1.2.3' is not a number"};
  EXPECT_EQ(bench.messages[0], passedOn.in(language()));
}

// The texture-check window opens beside the main window (532 pixels) on a
// 1280-pixel screen, so it must fit in 640, every text still whole there:
// no control below the size its text needs, and the long lines wrapped.
TEST_P(WindowInLanguage, TextureWindowFitsBesideTheMainWindowWithEveryTextWhole) {
  bench.answers.push_back(examplePath("globe.suf"));
  click("OpenSuf");
  form->showTextureWindow();
  TextureWindow* window = form->textureWindow();
  ASSERT_NE(window, nullptr);
  // Sizes are judged only once the window is on the screen, when its layout has placed the
  // controls.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_FALSE(window->hintText().isEmpty());  // classic on normalized V: the longest text
  EXPECT_LE(window->width(), 640);
  EXPECT_LE(window->minimumSizeHint().width(), 640);

  // Squeezes the window to the narrowest width it claims to manage, where a text that is cut off
  // would show first. The height stays as it is.
  window->resize(window->minimumSizeHint().width(), window->height());
  // Waits for the new width instead of reading it at once, since a resize may take effect only
  // after events are handled.
  QTRY_COMPARE(window->width(), window->minimumSizeHint().width());
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (qobject_cast<QAbstractButton*>(widget) == nullptr &&
        qobject_cast<QComboBox*>(widget) == nullptr && qobject_cast<QLabel*>(widget) == nullptr) {
      continue;
    }
    // Names the control in a failure. One without an object name is named by its text, read
    // through a QLabel cast, so buttons and combo boxes in this window need an object name.
    SCOPED_TRACE((widget->objectName().isEmpty() ? qobject_cast<QLabel*>(widget)->text()
                                                 : widget->objectName())
                     .toStdString());
    EXPECT_TRUE(widget->geometry().right() < window->width());
    auto* label = qobject_cast<QLabel*>(widget);
    // A wrapped label may be narrower than its size hint, as its text goes on in further lines.
    // What counts is that it is high enough for those lines at its present width.
    if (label != nullptr && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    } else if (label == nullptr || !label->text().isEmpty()) {
      // Controls that do not wrap need their full hinted width. Labels without text are left out,
      // having nothing to cut off.
      EXPECT_GE(widget->width(), widget->sizeHint().width());
    }
  }
}

// Calls the text function directly, without a window, so the language is set here and put back at
// the end.
TEST(TextureSummaryInEnglish, CountsAndInsertsAsTheJapaneseDoes) {
  ASSERT_TRUE(setWindowLanguage(Language::kEnglish));
  ConversionSummary summary;
  // Three names are written out and the rest counted: of these five, a, b and c appear and "2
  // more" stands for d and e.
  summary.attributes = {"a", "b", "c", "d", "e"};
  summary.vertices = 12;
  summary.vMin = -0.5;
  summary.vMax = 255;
  summary.d = 256.5;
  // The second argument is the decimal separator. With a comma -0.5 becomes "-0,5" and 256.5
  // becomes "256,5", while 255 is written without decimals.
  EXPECT_EQ(conversionSummaryText(summary, ','),
            QStringLiteral("Go: 12 vertices in a, b, c and 2 more, V -0,5 to 255, d = 256,5"));

  // One vertex, a name that looks like a placeholder, and V left as it is.
  summary.attributes = {"%2", ""};
  // One vertex needs the singular form. The attribute called "%2" has to come out as it is, not be
  // replaced by the next value, and the empty name shows as "(unnamed)".
  summary.vertices = 1;
  summary.vMin = summary.vMax = 3;
  summary.d = 0;
  summary.changesNothing = true;
  EXPECT_EQ(conversionSummaryText(summary, '.'),
            QStringLiteral("Go: 1 vertex in %2, (unnamed), V 3 to 3, d = 0 (V stays the same)"));

  // With no vertices the whole sentence is replaced: the names, the V range and the note on
  // unchanged V, all still set from above, must not appear.
  summary.vertices = 0;
  EXPECT_EQ(conversionSummaryText(summary, '.'), QStringLiteral("Go: no vertices selected"));
  EXPECT_TRUE(setWindowLanguage(Language::kJapanese));
}

// Runs each TEST_P above twice, Japanese first.
INSTANTIATE_TEST_SUITE_P(Languages, WindowInLanguage,
                         ::testing::Values(Language::kJapanese, Language::kEnglish),
                         [](const ::testing::TestParamInfo<Language>& row) {
                           // Ends the test names in a word instead of an index, as in
                           // EveryTextFitsItsControl/English. GoogleTest wants these endings
                           // unique and free of spaces.
                           return row.param == Language::kJapanese ? "Japanese" : "English";
                         });

}  // namespace
}  // namespace vemu::app
