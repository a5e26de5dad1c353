#include "core/main_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app_test_support.h"
#include "core/texts.h"
#include "zark/shape_reader.h"

namespace vemu::app {
namespace {

using testing::FakeMainView;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kStartCaption =
    "Cylindrical map to  Sphrical map  UV Converter -Vemu- Version 1.0e-37 By T.Ubarek/Fenro ";

std::string fileCaption(const std::string& path) {
  return "Vemu  Version 1.0e-37 By T.Ubarek/Fenro  - " + path;
}

// Rows: cloth, skin. Range U 0..0.5, V 0..255.
constexpr const char* kBall = R"(obj suf ball {
atr skin
prim uvpoly (
  0 0 0  0.5 0
  1 0 0  0.5 64
  1 1 0  0.25 255
)
atr cloth
prim uvpoly (
  0 0 1  0 192
)
}
)";

constexpr const char* kCube = R"(obj suf cube {
atr red
prim uvpoly ( 0 0 0 0 -2  2 0 0 1 0.5 )
atr green
prim poly ( 0 2 2 )
atr blue
prim poly ( 2 2 2 )
}
)";

class MainCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ball = dir.file("ball.suf");
    cube = dir.file("cube.suf");
    writeFile(ball, kBall);
    writeFile(cube, kCube);
    commands.FormCreate();
    commands.FormShow();
  }

  void open(const std::string& path) {
    view.openAnswers.push_back(path);
    commands.OpenSufClick();
  }
  void go(const std::optional<std::string>& answer) {
    view.saveAnswers.push_back(answer);
    commands.GoClick();
  }
  std::vector<std::string> logSince(std::size_t start) const {
    return {view.log.begin() + static_cast<std::ptrdiff_t>(start), view.log.end()};
  }
  bool hasPolygons() const {
    for (const auto& canvas : view.canvases) {
      if (canvas.polygons.empty()) return false;
    }
    return true;
  }
  void expectNoModel() const {
    EXPECT_EQ(commands.state().CurrentShape, nullptr);
    EXPECT_TRUE(commands.state().Rows.empty());
    EXPECT_EQ(view.list.rowCount(), 0u);
    EXPECT_FALSE(view.goEnabled);
    EXPECT_EQ(view.caption(), kStartCaption);
    for (const auto& [field, text] : view.range) EXPECT_EQ(text, "") << static_cast<int>(field);
    for (const auto& canvas : view.canvases) {
      ASSERT_FALSE(canvas.calls.empty());
      EXPECT_EQ(canvas.calls.back(), "fill 000000");
    }
  }

  TempDir dir;
  std::string ball, cube;
  FakeMainView view;
  MainCommands commands{view};
};

TEST_F(MainCommandsTest, StartState) {
  EXPECT_EQ(commands.state().BaseCaption, "Cylindrical map to  Sphrical map  UV Converter -Vemu-");
  EXPECT_EQ(view.caption(), kStartCaption);
  EXPECT_FALSE(view.goEnabled);
  EXPECT_EQ(view.log, (std::vector<std::string>{"caption " + std::string(kDesignedCaption),
                                                "go off", "caption " + kStartCaption, "show XY",
                                                "show XZ", "show YZ"}));
  for (const auto& canvas : view.canvases) {
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"brush 000000", "fill 000000"}));
  }
  // Go without a model does nothing, not even ask for a file.
  go(dir.file("out.suf"));
  EXPECT_EQ(view.log.size(), 6u);
}

TEST_F(MainCommandsTest, OpenListsDrawsAndShowsTheRange) {
  open(ball);
  EXPECT_EQ(view.rowNames(), (std::vector<std::string>{"cloth", "skin"}));
  EXPECT_TRUE(view.allRowsSelected());
  EXPECT_EQ(commands.state().CurrentFileName, ball);
  EXPECT_TRUE(hasPolygons());
  const std::vector<std::string> log = view.log;
  ASSERT_GE(log.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 9, log.end()),
            (std::vector<std::string>{"caption " + fileCaption(ball), "go on", "show XY", "show XZ",
                                      "show YZ", "field UMin 0", "field VMin 0", "field UMax 0.5",
                                      "field VMax 255"}));
}

TEST_F(MainCommandsTest, DecimalSeparatorIsUsedInTheFields) {
  commands.setDecimalSeparator(',');
  open(cube);
  EXPECT_EQ(view.range[RangeField::kUMax], "1");
  EXPECT_EQ(view.range[RangeField::kVMax], "0,5");
  EXPECT_EQ(view.range[RangeField::kVMin], "-2");
}

TEST_F(MainCommandsTest, CancelledDialogsChangeNothing) {
  open(ball);
  view.list.setRowSelected(1, false);
  commands.AttributeListClick();
  const TZARK_Object* model = commands.state().CurrentShape.get();
  std::size_t start = view.log.size();

  view.openAnswers.push_back(std::nullopt);
  commands.OpenSufClick();
  EXPECT_EQ(logSince(start), (std::vector<std::string>{"open dialog"}));
  EXPECT_EQ(commands.state().CurrentShape.get(), model);
  EXPECT_FALSE(view.list.isRowSelected(1));

  start = view.log.size();
  go(std::nullopt);
  EXPECT_EQ(logSince(start), (std::vector<std::string>{"save dialog proposing " + ball}));
  EXPECT_EQ(commands.state().CurrentFileName, ball);
  // Nothing was converted: a later Go converts once.
  view.list.setRowSelected(1, true);
  commands.AttributeListClick();
  go(dir.file("out.suf"));
  EXPECT_NE(readFile(dir.file("out.suf")).find("0.5 85.3333333333333\r\n"), std::string::npos);
}

TEST_F(MainCommandsTest, SecondFileReplacesTheFirst) {
  open(ball);
  view.list.setRowSelected(0, false);
  commands.AttributeListClick();
  open(cube);
  EXPECT_EQ(view.rowNames(), (std::vector<std::string>{"blue", "green", "red"}));
  EXPECT_TRUE(view.allRowsSelected());
  EXPECT_EQ(view.caption(), fileCaption(cube));
  EXPECT_EQ(view.range[RangeField::kVMin], "-2");
  EXPECT_EQ(view.range[RangeField::kVMax], "0.5");
  EXPECT_EQ(commands.state().Rows.record(0)->Name, "blue");
}

TEST_F(MainCommandsTest, GoProposesTheLastPathAndConvertsAgainEachTime) {
  open(ball);
  const std::string first = dir.file("first.suf");
  const std::string second = dir.file("second.suf");

  std::size_t start = view.log.size();
  go(first);
  EXPECT_EQ(logSince(start), (std::vector<std::string>{"save dialog proposing " + ball,
                                                       "caption " + fileCaption(first)}));
  EXPECT_EQ(commands.state().CurrentFileName, first);
  EXPECT_EQ(view.openProposed, first);
  EXPECT_EQ(readFile(first),
            "obj suf ball {\r\natr skin\r\nprim uvpoly (\r\n    0 0 0  0.5 0\r\n"
            "    1 0 0  0.5 85.3333333333333\r\n    1 1 0  0.25 245.807440502124\r\n)\r\n"
            "atr cloth\r\nprim uvpoly (\r\n    0 0 1  0 170.666666666667\r\n)\r\n}\r\n");

  // The second Go asks first; on Yes it starts from the file just written
  // and converts the converted values again, with the range of the open.
  start = view.log.size();
  view.yesNoAnswers.push_back(true);
  go(second);
  EXPECT_EQ(view.log[start], "ask " + text(TextId::kWindowConvertAgain, Language::kJapanese));
  EXPECT_EQ(view.log[start + 1], "save dialog proposing " + first);
  EXPECT_NE(readFile(second).find("0.5 100.307597319835\r\n"), std::string::npos);
  EXPECT_EQ(view.range[RangeField::kVMax], "255");

  // Opening the written file shows the converted range.
  open(first);
  EXPECT_EQ(view.range[RangeField::kVMax], "245.807440502124");
}

// The ball laid out by hand: LF line ends, comments, a V written "0.0" and
// one "2.55e2".
constexpr const char* kLaidOutBall =
    "/* a ball, laid out by hand */\n"
    "obj suf ball {\n"
    "atr skin\n"
    "prim uvpoly (\n"
    "  0 0 0    0.5 0.0      /* bottom */\n"
    "  1 0 0    0.5 64\n"
    "  1 1 0    0.25 2.55e2\n"
    ")\n"
    "atr cloth\n"
    "prim uvpoly ( 0 0 1  0 192 )\n"
    "}\n";
// Converted by Go keeping the layout.
constexpr const char* kLaidOutBallKept =
    "/* a ball, laid out by hand */\n"
    "obj suf ball {\n"
    "atr skin\n"
    "prim uvpoly (\n"
    "  0 0 0    0.5 0.0      /* bottom */\n"
    "  1 0 0    0.5 85.3333333333333\n"
    "  1 1 0    0.25 245.807440502124\n"
    ")\n"
    "atr cloth\n"
    "prim uvpoly ( 0 0 1  0 170.666666666667 )\n"
    "}\n";

// Keeping the layout, Go writes the opened file's own text with only the
// converted V numbers written anew, whenever the choice is made; a file
// changed on disk since the open is refused, nothing written and nothing
// changed, so the next Go converts once.
TEST_F(MainCommandsTest, GoKeepingTheLayoutCopiesTheOpenedText) {
  const std::string laidOut = dir.file("laid-out.suf");
  writeFile(laidOut, kLaidOutBall);
  open(laidOut);
  commands.setKeepLayout(true);  // after the open
  go(dir.file("kept.suf"));
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(readFile(dir.file("kept.suf")), kLaidOutBallKept);
  EXPECT_EQ(view.statuses.size(), 1u);
  // Go again (Yes): the opened text with the values converted twice.
  view.yesNoAnswers.push_back(true);
  go(dir.file("twice.suf"));
  EXPECT_NE(readFile(dir.file("twice.suf")).find("  1 0 0    0.5 100.307597319835\n"),
            std::string::npos);

  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    SCOPED_TRACE(language == Language::kJapanese ? "Japanese" : "English");
    commands.setLanguage(language);
    open(laidOut);
    // Rewritten in place since the open: another size, the same file.
    writeFile(laidOut, std::string(kLaidOutBall) + "/* edited */\n");
    view.messages.clear();
    const std::string refused = dir.file("refused.suf");
    const std::size_t statuses = view.statuses.size();
    go(refused);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0],
              language == Language::kJapanese
                  ? "「" + refused +
                        "」に書き込めませんでした。ファイルは保存されておらず、変換も行われていませ"
                        "ん。\n「" +
                        laidOut + "」: 変換の間にファイルが変わったため、レイアウトを保てません。"
                  : "Could not write \"" + refused + "\". Nothing was saved or converted.\n\"" +
                        laidOut +
                        "\": the file changed while it was converted, so its layout cannot be "
                        "kept.");
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_EQ(view.caption(), fileCaption(laidOut));
    EXPECT_FALSE(commands.state().convertedHere);
    EXPECT_EQ(view.statuses.size(), statuses);

    // The model is as it was: the default Go converts once.
    commands.setKeepLayout(false);
    go(dir.file("default.suf"));
    EXPECT_NE(readFile(dir.file("default.suf")).find("    1 0 0  0.5 85.3333333333333\r\n"),
              std::string::npos);
    commands.setKeepLayout(true);
    writeFile(laidOut, kLaidOutBall);
  }
}

// The open is a plain load, which may take two threads, and notes nothing
// for the kept layout; the first Go that keeps it reads the file again to
// note its V numbers, within its own long step, which a cancel stops with
// nothing written and nothing noted.
TEST_F(MainCommandsTest, OpenLoadsPlainlyAndGoKeepingTheLayoutNotesTheVNumbers) {
  const std::string laidOut = dir.file("laid-out.suf");
  writeFile(laidOut, kLaidOutBall);
  const std::size_t joined = vemu::detail::joinedSplitLoads();
  vemu::detail::setSplitLoadForTesting(std::string_view(kLaidOutBall).find("atr cloth"));
  open(laidOut);
  vemu::detail::setSplitLoadForTesting(0);
  EXPECT_EQ(vemu::detail::joinedSplitLoads(), joined + 1);
  ASSERT_TRUE(commands.state().OpenedText);
  EXPECT_EQ(commands.state().OpenedText->vNumbersNoted(), 0u);

  commands.setKeepLayout(true);
  view.cancelSteps = true;
  go(dir.file("cancelled.suf"));
  EXPECT_TRUE(commands.wasCancelled());
  EXPECT_FALSE(std::filesystem::exists(dir.file("cancelled.suf")));
  EXPECT_EQ(commands.state().OpenedText->vNumbersNoted(), 0u);
  EXPECT_FALSE(commands.state().convertedHere);

  view.cancelSteps = false;
  view.steps.clear();
  go(dir.file("kept.suf"));
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(readFile(dir.file("kept.suf")), kLaidOutBallKept);
  EXPECT_EQ(commands.state().OpenedText->vNumbersNoted(), 4u);
  ASSERT_EQ(view.steps.size(), 1u);
  EXPECT_EQ(view.steps[0].first, StepPhase::kReading);
  EXPECT_EQ(view.steps[0].last, StepPhase::kSaving);
  EXPECT_EQ(view.steps[0].total, 4u);  // the vertices converted
}

// Go on a model Go converted already asks, No the default: No writes
// nothing and asks for no file. A fresh open, and a Go whose save failed,
// leave nothing converted, so the next Go asks nothing.
TEST_F(MainCommandsTest, GoTwiceAsksAndNoKeepsEverything) {
  open(ball);
  go((dir.path() / "no such folder" / "out.suf").string());
  go(dir.file("first.suf"));
  EXPECT_EQ(std::count_if(view.log.begin(), view.log.end(),
                          [](const std::string& line) { return line.rfind("ask ", 0) == 0; }),
            0);
  const std::string written = readFile(dir.file("first.suf"));

  for (const bool viaDefault : {true, false}) {
    SCOPED_TRACE(viaDefault ? "no answer given" : "No");
    if (!viaDefault) view.yesNoAnswers.push_back(false);
    const std::size_t start = view.log.size();
    view.saveAnswers.push_back(dir.file("first.suf"));
    commands.GoClick();
    view.saveAnswers.clear();
    EXPECT_EQ(logSince(start), (std::vector<std::string>{"ask " + text(TextId::kWindowConvertAgain,
                                                                       Language::kJapanese)}));
    EXPECT_EQ(readFile(dir.file("first.suf")), written);
  }
  EXPECT_EQ(view.statuses.size(), 1u);

  open(ball);
  const std::size_t start = view.log.size();
  go(dir.file("again.suf"));
  EXPECT_EQ(view.log[start], "save dialog proposing " + ball);
  EXPECT_EQ(readFile(dir.file("again.suf")), written);
}

// After a save the status line says what was converted, onto which sphere,
// and where, in the window's language; nothing is said without a save.
TEST_F(MainCommandsTest, GoSaysWhatItConvertedAndWhere) {
  open(ball);
  go(std::nullopt);
  EXPECT_TRUE(view.statuses.empty());
  view.list.setRowSelected(0, false);  // cloth
  commands.AttributeListClick();
  go(dir.file("out.suf"));
  ASSERT_EQ(view.statuses.size(), 1u);
  EXPECT_EQ(view.statuses[0],
            "属性 1 個（「skin」）を変換、頂点 3 個、球の範囲 classic、V 0..255、d 256。保存先: " +
                dir.file("out.suf"));

  struct Case {
    const char* name;
    SphereOptions options;
    std::string expected;
  };
  const Case cases[] = {
      {"range extent",
       {ExtentChoice::kRange, RangeScope::kFile, std::nullopt, std::nullopt},
       "converted 2 attributes ('cloth', 'skin'), 4 vertices, range extent, V 0..255, d 255"},
      {"poles",
       {ExtentChoice::kClassic, RangeScope::kFile, Poles{-1, 1}, std::nullopt},
       "converted 2 attributes ('cloth', 'skin'), 4 vertices, poles -1..1, d 2"},
  };
  commands.setLanguage(Language::kEnglish);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(ball);
    commands.setSphereOptions(c.options);
    go(dir.file("out.suf"));
    ASSERT_FALSE(view.statuses.empty());
    EXPECT_EQ(view.statuses.back(), c.expected + "; saved to " + dir.file("out.suf"));
  }
}

// The load and the conversion report how far they came; a cancelled one
// leaves the window as it was before the command and writes nothing.
TEST_F(MainCommandsTest, LongStepsReportProgressAndCancelLeavesAllAsItWas) {
  open(ball);
  ASSERT_EQ(view.steps.size(), 2u);  // the load, then the previews
  EXPECT_EQ(view.steps[1].first, StepPhase::kDrawing);
  EXPECT_EQ(view.steps[0].first, StepPhase::kReading);
  EXPECT_EQ(view.steps[0].done, std::string_view(kBall).size());
  EXPECT_EQ(view.steps[0].total, std::string_view(kBall).size());

  view.cancelSteps = true;
  const std::vector<std::string> rows = view.rowNames();
  const auto fields = view.range;
  const TZARK_Object* model = commands.state().CurrentShape.get();
  std::size_t start = view.log.size();
  open(cube);
  EXPECT_EQ(logSince(start), (std::vector<std::string>{"open dialog"}));
  EXPECT_EQ(commands.state().CurrentShape.get(), model);
  EXPECT_EQ(view.rowNames(), rows);
  EXPECT_EQ(view.range, fields);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(commands.state().CurrentFileName, ball);

  start = view.log.size();
  go(dir.file("cancelled.suf"));
  EXPECT_EQ(logSince(start), (std::vector<std::string>{"save dialog proposing " + ball}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("cancelled.suf")));
  EXPECT_TRUE(view.statuses.empty());

  // Nothing was converted: the next Go asks nothing and writes what a first
  // Go writes.
  view.cancelSteps = false;
  view.steps.clear();
  start = view.log.size();
  go(dir.file("out.suf"));
  EXPECT_EQ(view.log[start], "save dialog proposing " + ball);
  EXPECT_NE(readFile(dir.file("out.suf")).find("0.5 85.3333333333333\r\n"), std::string::npos);
  ASSERT_EQ(view.steps.size(), 1u);
  EXPECT_EQ(view.steps[0].first, StepPhase::kConverting);
  EXPECT_EQ(view.steps[0].last, StepPhase::kSaving);
  EXPECT_EQ(view.steps[0].done, 4u);
  EXPECT_EQ(view.steps[0].total, 4u);
}

// The busy cursor covers the load and the conversion with its save, and
// never a dialog or a message box, which must get the normal cursor.
TEST_F(MainCommandsTest, OpenAndGoAreBusyOnlyAroundTheirLongSteps) {
  using Busy = std::vector<std::pair<bool, std::size_t>>;
  view.openAnswers.push_back(ball);
  commands.OpenSufClick();
  ASSERT_EQ(view.busy.size(), 2u);
  const auto dialog = std::find(view.log.begin(), view.log.end(), "open dialog");
  ASSERT_NE(dialog, view.log.end());
  EXPECT_LT(static_cast<std::size_t>(dialog - view.log.begin()), view.busy[0].second);
  EXPECT_EQ(view.busy[1].second, view.busy[0].second);  // nothing shown in between

  view.busy.clear();
  const std::size_t before = view.log.size();
  go(dir.file("out.suf"));
  EXPECT_EQ(view.busy, (Busy{{true, before + 1}, {false, before + 1}}));

  view.busy.clear();
  view.yesNoAnswers.push_back(true);  // converted already: Go asks
  go((dir.path() / "no such folder" / "out.suf").string());
  ASSERT_EQ(view.busy.size(), 2u);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.log.back().rfind("message ", 0), 0u);
  EXPECT_LT(view.busy[1].second, view.log.size());  // the message comes after
}

TEST_F(MainCommandsTest, GoConvertsOnlyTheSelectedRows) {
  open(ball);
  view.list.setRowSelected(1, false);  // skin
  commands.AttributeListClick();
  go(dir.file("out.suf"));
  const std::string text = readFile(dir.file("out.suf"));
  EXPECT_NE(text.find("0.5 64\r\n"), std::string::npos);
  EXPECT_NE(text.find("0 170.666666666667\r\n"), std::string::npos);
}

TEST_F(MainCommandsTest, FailedSaveRestoresTheValuesAndSaysSo) {
  open(ball);
  const std::string bad = (dir.path() / "no such folder" / "out.suf").string();
  go(bad);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0],
            "「" + bad +
                "」に書き込めませんでした。ファイルは保存されておらず、変換も行われていません。\n"
                "保存先のフォルダ「" +
                (dir.path() / "no such folder").string() + "」がありません。");
  EXPECT_NE(view.messages[0].find(bad), std::string::npos);
  EXPECT_EQ(view.caption(), fileCaption(ball));
  EXPECT_EQ(commands.state().CurrentFileName, ball);
  EXPECT_EQ(view.openProposed, ball);
  EXPECT_TRUE(view.goEnabled);

  // A retry under another name converts once, not twice.
  const std::size_t start = view.log.size();
  go(dir.file("retry.suf"));
  EXPECT_EQ(view.log[start], "save dialog proposing " + ball);
  const std::string text = readFile(dir.file("retry.suf"));
  EXPECT_NE(text.find("0.5 85.3333333333333\r\n"), std::string::npos);
  EXPECT_EQ(view.caption(), fileCaption(dir.file("retry.suf")));
}

// Export writes the model as it stands: as loaded, or as Go converted it,
// never converted once more.
TEST_F(MainCommandsTest, ExportWritesTheModelAsItStands) {
  const auto exportTo = [&](const std::optional<std::string>& answer,
                            const ExportChoices& choices = {}) {
    view.exportAnswers.push_back(answer);
    commands.ExportClick(choices);
  };
  // No shape: a message and no dialog.
  exportTo(dir.file("none.glb"));
  EXPECT_EQ(view.messages,
            std::vector<std::string>{
                "エクスポートする形状がありません。先に形状データを開いてください。"});
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.glb")));
  view.messages.clear();
  view.exportAnswers.clear();

  open(ball);
  std::size_t start = view.log.size();
  exportTo(dir.file("loaded.glb"));
  EXPECT_EQ(view.log[start], "export dialog proposing " + dir.file("ball.glb"));
  const std::string loaded = readFile(dir.file("loaded.glb"));
  EXPECT_EQ(loaded.substr(0, 4), "glTF");
  exportTo(dir.file("again.glb"));
  EXPECT_EQ(readFile(dir.file("again.glb")), loaded);

  go(dir.file("out.suf"));
  exportTo(dir.file("converted.glb"));
  const std::string converted = readFile(dir.file("converted.glb"));
  EXPECT_NE(converted, loaded);
  // The same as opening what Go wrote and exporting it.
  FakeMainView otherView;
  MainCommands other(otherView);
  other.OpenFile(dir.file("out.suf"));
  otherView.exportAnswers.push_back(dir.file("reopened.glb"));
  other.ExportClick({});
  EXPECT_EQ(readFile(dir.file("reopened.glb")), converted);
  // .obj and .gltf through the same dialog, with their companions.
  exportTo(dir.file("ball.obj"));
  exportTo(dir.file("ball.gltf"));
  for (const char* name : {"ball.obj", "ball.mtl", "ball.gltf", "ball.bin"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
  }
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.caption(), fileCaption(dir.file("out.suf")));
}

// Every failure says so and writes nothing; a cancel does nothing.
TEST_F(MainCommandsTest, FailedExportsLeaveNothing) {
  open(ball);
  const std::string bmp = dir.file("picture.bmp");
  writeFile(bmp, "BM not a png");
  const std::string png = dir.file("picture.png");
  writeFile(png, "\x89PNG\r\n\x1a\n");
  PixelImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = {0xFF000000u, 0xFFFFFFFFu};
  struct Case {
    const char* output;
    std::string texture;
    const char* message;  // the start of the message
  };
  const std::vector<Case> cases = {
      {"ball.txt", "", "「"},
      {"no such folder/ball.glb", "", "「"},
      {"ball.gltf", bmp, "テクスチャ「"},
      {"ball.glb", bmp, ".glb に入れるため"},  // the fake view makes no PNG
      {"ball.glb", dir.file("missing.png"), "エクスポートに使うテクスチャ「"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + (" " + c.texture));
    view.messages.clear();
    ExportChoices choices;
    choices.texturePath = c.texture;
    choices.texture = &image;
    view.exportAnswers.push_back(dir.file(c.output));
    commands.ExportClick(choices);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].rfind(c.message, 0), 0u) << view.messages[0];
  }
  view.exportAnswers.push_back(std::nullopt);
  commands.ExportClick({});
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ball.suf", "cube.suf", "picture.bmp", "picture.png"}));

  // A PNG picture goes into the .glb.
  ExportChoices choices;
  choices.texturePath = png;
  choices.texture = &image;
  view.exportAnswers.push_back(dir.file("textured.glb"));
  commands.ExportClick(choices);
  EXPECT_NE(readFile(dir.file("textured.glb")).find("image/png"), std::string::npos);
}

// The export is a long step: its files are written aside and put in place
// together, so a cancel before then leaves nothing, not even a temporary
// file, and says nothing.
TEST_F(MainCommandsTest, ExportIsALongStepThatACancelTakesBack) {
  open(ball);
  const auto folder = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = folder();
  view.cancelSteps = true;  // asked for as the step starts, seen before the commit
  for (const char* name : {"ball.gltf", "ball.obj", "ball.glb"}) {
    SCOPED_TRACE(name);
    view.exportAnswers.push_back(dir.file(name));
    commands.ExportClick({});
    EXPECT_TRUE(commands.wasCancelled());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(folder(), before);
  }
  view.cancelSteps = false;
  view.steps.clear();
  view.exportAnswers.push_back(dir.file("ball.gltf"));
  commands.ExportClick({});
  EXPECT_FALSE(commands.wasCancelled());
  ASSERT_EQ(view.steps.size(), 1u);
  EXPECT_EQ(view.steps[0].first, StepPhase::kExporting);
  EXPECT_EQ(view.steps[0].last, StepPhase::kSaving);
  EXPECT_TRUE(std::filesystem::exists(dir.file("ball.gltf")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("ball.bin")));
}

TEST_F(MainCommandsTest, SelectionChangesRedrawWithoutTouchingTheRange) {
  open(ball);
  view.list.setRowSelected(0, false);
  for (auto& canvas : view.canvases) canvas.reset();
  std::size_t start = view.log.size();
  commands.AttributeListClick();
  EXPECT_EQ(logSince(start), (std::vector<std::string>{"show XY", "show XZ", "show YZ"}));
  EXPECT_EQ(view.canvases[vkXY].polygons.size(), 1u);  // skin only

  for (auto& canvas : view.canvases) canvas.reset();
  start = view.log.size();
  commands.AllSelectClick();
  EXPECT_TRUE(view.allRowsSelected());
  EXPECT_EQ(logSince(start), (std::vector<std::string>{"show XY", "show XZ", "show YZ"}));
  EXPECT_EQ(view.canvases[vkXY].polygons.size(), 2u);
}

struct FailedLoadCase {
  const char* name;
  const char* content;  // null: the file does not exist
  const char* message;
};

class FailedLoad : public MainCommandsTest, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoad, LeavesNoTraceOfTheOldModel) {
  open(ball);
  const std::string path = dir.file("broken.suf");
  if (GetParam().content != nullptr) writeFile(path, GetParam().content);
  open(path);

  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], loadFailedMessage(path, GetParam().message));
  expectNoModel();

  // Go stays off, and even when called writes nothing.
  const std::size_t start = view.log.size();
  go(dir.file("out.suf"));
  EXPECT_TRUE(logSince(start).empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.suf")));

  // The next good open works as usual.
  open(cube);
  EXPECT_EQ(view.caption(), fileCaption(cube));
  EXPECT_TRUE(view.goEnabled);
}

// clang-format off
const FailedLoadCase kFailedLoads[] = {
  // name, file content, message shown
  {"UnknownFormat", "obj SUF x {\n", "1行において未知の形式の形状ファイルです。"},
  {"Grammar",       "\n\natr red\n", "形状データの文法が3行において変です。"},
  {"NoObject",      "/* only a comment */\n", "形状データにオブジェクトがありません。"},
  {"BadNumber",     "obj suf x {\natr a\nprim poly ( 1 2 zz )\n}\n",
                    "3行目: 'zz' は浮動小数点数ではありません"},
  {"Overflow",      "obj suf x {\natr a\nprim poly ( 1 2 1e400 )\n}\n", "3行目: 浮動小数点数のｵｰﾊﾞｰﾌﾛｰ"},
  {"MissingFile",   nullptr, "ﾌｧｲﾙが見つかりません"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Kinds, FailedLoad, ::testing::ValuesIn(kFailedLoads),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainCommandsTest, OpenFileNeedsNoDialog) {
  commands.OpenFile(cube);
  EXPECT_EQ(view.caption(), fileCaption(cube));
  EXPECT_EQ(view.rowNames().size(), 3u);
  EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "open dialog"), 0);
}

}  // namespace
}  // namespace vemu::app
