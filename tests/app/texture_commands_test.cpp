#include "core/texture_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/main_commands.h"
#include "core/messages.h"
#include "shape_fixtures.h"
#include "zark/errors.h"
#include "zark/shape_reader.h"

namespace vemu::app {
namespace {

using testing::FakeMainView;
using testing::kOneSquare;
using testing::kTexelSquare;
using testing::kTwoHalves;
using testing::TempDir;
using testing::writeFile;

constexpr std::uint32_t kOpaqueBlack = 0xff000000u;
constexpr std::uint32_t kOpaqueRed = 0xffff0000u;

// V spans more than the double range: the range is shown, but no
// conversion can be computed.
constexpr const char* kBeyondDoubles = R"(obj suf far {
atr far
prim uvpoly (
  0 0 0  0 -1.5e308
  1 0 0  1 -1.5e308
  1 1 0  1 1.5e308
  0 1 0  0 1.5e308
)
}
)";

// A texture check view with scripted dialog answers and pictures; it keeps
// what it was told to show.
class FakeTextureView final : public TextureCheckView {
 public:
  std::optional<std::string> runTextureDialog(const std::string& proposedPath) override {
    dialogProposals.push_back(proposedPath);
    if (dialogAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }
  std::optional<PixelImage> readTexture(const std::string& path, std::string& reason) override {
    reads.push_back(path);
    const auto picture = pictures.find(path);
    if (picture == pictures.end()) {
      reason = "not a picture";
      return std::nullopt;
    }
    return picture->second;
  }
  void showTextureRefused(const std::string& path, const std::string& reason) override {
    refusals.push_back(path + ": " + reason);
  }
  void showTexture(const std::string& path) override { texturePath = path; }
  void showSphereOptions(const SphereOptions& shown) override { sphereOptions = shown; }
  void showUvUnits(UvUnitsChoice choice, std::optional<UvUnits> detected) override {
    uvUnitsChoice = choice;
    detectedUnits = detected;
  }
  void showSummary(const std::optional<ConversionSummary>& shown, char separator) override {
    summary = shown;
    decimalSeparator = separator;
    ++summariesShown;
  }
  void redrawPictures() override { ++redraws; }
  void showDrawOptions(const TextureRenderOptions& options) override { drawOptions = options; }
  // Each long step is recorded; with cancelSteps the user cancels it at once.
  void runLongStep(StepProgress& progress, const std::function<void()>& work) override {
    steps.push_back({progress.phase, progress.total});
    if (cancelSteps) progress.watch.stopRequested = true;
    work();
  }

  // Dialog answers, taken front first; nullopt or an empty queue cancels.
  std::deque<std::optional<std::string>> dialogAnswers;
  std::vector<std::string> dialogProposals;
  std::map<std::string, PixelImage> pictures;  // what readTexture reads; others fail
  std::vector<std::string> reads;
  std::vector<std::string> refusals;

  std::string texturePath = "(never shown)";
  std::optional<SphereOptions> sphereOptions;
  std::optional<UvUnitsChoice> uvUnitsChoice;
  std::optional<UvUnits> detectedUnits;
  std::optional<ExtentChoice> extent() const {
    return sphereOptions ? std::optional(sphereOptions->extent) : std::nullopt;
  }
  std::optional<ConversionSummary> summary;
  char decimalSeparator = 0;
  int summariesShown = 0;
  int redraws = 0;
  std::optional<TextureRenderOptions> drawOptions;
  struct Step {
    StepPhase phase;
    std::uint64_t total;
  };
  std::vector<Step> steps;
  bool cancelSteps = false;
};

PixelImage solid(int width, int height, std::uint32_t argb) {
  PixelImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), argb);
  return image;
}

std::uint32_t centre(const PixelImage& image) {
  return image.pixels[static_cast<std::size_t>(image.height / 2 * image.width + image.width / 2)];
}

class TextureCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.FormCreate();
    main.FormShow();
    textures.setView(TextureViewKind::kXY);  // the squares face the viewer
  }

  // Opens shape text through the main window's open command, then refreshes
  // as the window does after every main-window command.
  void open(const std::string& name, const char* text) {
    const std::string path = dir.file(name);
    writeFile(path, text);
    mainView.openAnswers.push_back(path);
    main.OpenSufClick();
    textures.refresh();
  }
  PixelImage picture(UvSource source, TexturePicture* drawn = nullptr) const {
    PixelImage image;
    image.width = 64;
    image.height = 48;
    const TexturePicture result = textures.render(image, source);
    if (drawn != nullptr) *drawn = result;
    return image;
  }
  std::vector<double> writtenVs(const std::string& path) const {
    ShapePtr written(LoadShape(path));
    std::vector<double> vs;
    if (!written) return vs;
    for (const TZARK_Primitive* prim = written->Prims; prim != nullptr; prim = prim->Next) {
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) vs.push_back(v->V);
    }
    return vs;
  }

  TempDir dir;
  FakeMainView mainView;
  MainCommands main{mainView};
  bool mainGone = false;
  FakeTextureView view;
  TextureCommands textures{view, [this] { return mainGone ? nullptr : &main; }};
};

TEST_F(TextureCommandsTest, WithoutShapeSaysSoAndDrawsBlack) {
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "main commands gone" : "nothing opened");
    mainGone = gone;
    textures.refresh();
    EXPECT_GT(view.summariesShown, 0);
    EXPECT_FALSE(view.summary);
    EXPECT_EQ(view.extent(), ExtentChoice::kClassic);
    for (const UvSource source : {UvSource::kModel, UvSource::kConverted}) {
      TexturePicture drawn;
      const PixelImage image = picture(source, &drawn);
      EXPECT_EQ(drawn.note, PictureNote::kNoShape);
      EXPECT_EQ(drawn.stats.primitives, 0u);
      EXPECT_EQ(image.pixels, solid(64, 48, kOpaqueBlack).pixels);
    }
  }
  // Without the main commands an extent has nowhere to go, and nothing fails.
  textures.setExtent(ExtentChoice::kRange);
  EXPECT_EQ(view.extent(), ExtentChoice::kClassic);
}

TEST_F(TextureCommandsTest, SummaryAndPicturesFollowOpenSelectionAndGo) {
  main.setDecimalSeparator(',');
  open("halves.suf", kTwoHalves);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->attributes, (std::vector<std::string>{"right", "left"}));
  EXPECT_EQ(view.summary->vertices, 8u);
  EXPECT_EQ(view.summary->vMin, 0.0);
  EXPECT_EQ(view.summary->vMax, 1.0);
  EXPECT_EQ(view.summary->d, 2.0);
  EXPECT_FALSE(view.summary->changesNothing);
  EXPECT_EQ(view.decimalSeparator, ',');
  TexturePicture drawn;
  const PixelImage both = picture(UvSource::kModel, &drawn);
  EXPECT_EQ(drawn.note, PictureNote::kNone);
  EXPECT_EQ(drawn.stats.primitives, 2u);

  // One row alone: the summary names it, the picture fits that half.
  mainView.list.setRowSelected(0, false);
  main.AttributeListClick();
  textures.refresh();
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->attributes, (std::vector<std::string>{"left"}));
  EXPECT_EQ(view.summary->vertices, 4u);
  EXPECT_NE(picture(UvSource::kModel).pixels, both.pixels);

  // No row: nothing to draw, and the pictures say why.
  mainView.list.setRowSelected(1, false);
  main.AttributeListClick();
  textures.refresh();
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->vertices, 0u);
  picture(UvSource::kConverted, &drawn);
  EXPECT_EQ(drawn.note, PictureNote::kNoSelection);

  // A new file; the conversion moves its middle V.
  open("one.suf", kOneSquare);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->attributes, (std::vector<std::string>{"only"}));
  const PixelImage after = picture(UvSource::kConverted);
  EXPECT_NE(picture(UvSource::kModel).pixels, after.pixels);

  // After Go, "before" is what the model now holds: the former "after".
  mainView.saveAnswers.push_back(dir.file("converted.suf"));
  main.GoClick();
  textures.refresh();
  EXPECT_TRUE(mainView.messages.empty());
  EXPECT_EQ(picture(UvSource::kModel).pixels, after.pixels);
}

TEST_F(TextureCommandsTest, BothPicturesTurnTogetherAndReset) {
  open("one.suf", kOneSquare);
  const PixelImage before = picture(UvSource::kModel);
  const PixelImage after = picture(UvSource::kConverted);

  int redraws = view.redraws;
  textures.turnBy(30, 10);
  EXPECT_GT(view.redraws, redraws);
  EXPECT_EQ(textures.options().yawDegrees, 30.0);
  EXPECT_EQ(textures.options().pitchDegrees, 10.0);
  EXPECT_NE(picture(UvSource::kModel).pixels, before.pixels);
  EXPECT_NE(picture(UvSource::kConverted).pixels, after.pixels);

  // Turns stay within a half turn either way; the zoom within its limits.
  textures.turnBy(340, -200);
  EXPECT_DOUBLE_EQ(textures.options().yawDegrees, 10.0);
  EXPECT_DOUBLE_EQ(textures.options().pitchDegrees, 170.0);
  textures.zoomBy(1e9);
  EXPECT_EQ(textures.options().zoom, kMaxTextureZoom);
  textures.zoomBy(1e-12);
  EXPECT_EQ(textures.options().zoom, kMinTextureZoom);

  textures.resetTurn();
  EXPECT_EQ(textures.options().zoom, 1.0);
  EXPECT_EQ(picture(UvSource::kModel).pixels, before.pixels);
  EXPECT_EQ(picture(UvSource::kConverted).pixels, after.pixels);

  // The UV layout is flat: another picture, and it does not turn.
  textures.setView(TextureViewKind::kUV);
  EXPECT_NE(picture(UvSource::kModel).pixels, before.pixels);
  redraws = view.redraws;
  textures.turnBy(45, 45);
  EXPECT_EQ(textures.options().yawDegrees, 0.0);
  EXPECT_EQ(view.redraws, redraws);
}

TEST_F(TextureCommandsTest, PickedTextureIsDrawnAndTheDialogStartsFromTheLastChoice) {
  open("one.suf", kOneSquare);
  const PixelImage builtinPicture = picture(UvSource::kModel);
  EXPECT_EQ(textures.texturePath(), "");

  view.pictures["red.png"] = solid(4, 2, kOpaqueRed);
  view.dialogAnswers.push_back("red.png");
  textures.pickTexture();
  EXPECT_EQ(view.dialogProposals, (std::vector<std::string>{""}));
  EXPECT_TRUE(view.refusals.empty());
  EXPECT_EQ(textures.texture().width, 4);
  EXPECT_EQ(textures.texturePath(), "red.png");
  EXPECT_EQ(view.texturePath, "red.png");
  // The square faces the viewer squarely: the texture's own colour.
  EXPECT_EQ(centre(picture(UvSource::kModel)), kOpaqueRed);

  // A cancel changes nothing; the dialog started from the last choice.
  view.dialogAnswers.push_back(std::nullopt);
  textures.pickTexture();
  EXPECT_EQ(view.dialogProposals, (std::vector<std::string>{"", "red.png"}));
  EXPECT_EQ(view.reads, (std::vector<std::string>{"red.png"}));
  EXPECT_EQ(textures.texture().width, 4);

  textures.useBuiltinTexture();
  EXPECT_EQ(textures.texture().width, builtinTexture().width);
  EXPECT_EQ(textures.texturePath(), "");
  EXPECT_EQ(view.texturePath, "");
  EXPECT_EQ(picture(UvSource::kModel).pixels, builtinPicture.pixels);
}

TEST_F(TextureCommandsTest, RefusedTextureIsToldAndTheOneInUseStays) {
  view.pictures["red.png"] = solid(4, 2, kOpaqueRed);
  ASSERT_TRUE(textures.loadTexture("red.png"));

  const int redraws = view.redraws;
  EXPECT_FALSE(textures.loadTexture("notes.png"));
  EXPECT_EQ(view.refusals, (std::vector<std::string>{"notes.png: not a picture"}));
  EXPECT_EQ(textures.texture().width, 4);
  EXPECT_EQ(textures.texturePath(), "red.png");
  EXPECT_EQ(view.texturePath, "red.png");
  EXPECT_EQ(view.redraws, redraws);

  // Through the dialog the same; the dialog still starts from the refused file.
  view.dialogAnswers.push_back("notes.png");
  textures.pickTexture();
  EXPECT_EQ(view.refusals.size(), 2u);
  EXPECT_EQ(textures.texturePath(), "red.png");
  view.dialogAnswers.push_back(std::nullopt);
  textures.pickTexture();
  EXPECT_EQ(view.dialogProposals.back(), "notes.png");
}

TEST_F(TextureCommandsTest, ExtentIsTheOneGoConvertsWith) {
  textures.refresh();
  EXPECT_EQ(view.extent(), ExtentChoice::kClassic);
  open("halves.suf", kTwoHalves);
  const PixelImage classicAfter = picture(UvSource::kConverted);

  textures.setExtent(ExtentChoice::kRange);
  EXPECT_EQ(main.sphereOptions().extent, ExtentChoice::kRange);
  EXPECT_EQ(view.extent(), ExtentChoice::kRange);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->d, 1.0);
  EXPECT_NE(picture(UvSource::kConverted).pixels, classicAfter.pixels);

  // On the unit range V becomes 1 - theta / pi: 0.25 (a height of -1/2) is
  // 1/3, the ends and the middle stay.
  const std::string output = dir.file("range.suf");
  mainView.saveAnswers.push_back(output);
  main.GoClick();
  EXPECT_TRUE(mainView.messages.empty());
  const std::vector<double> vs = writtenVs(output);
  const std::vector<double> expected = {0, 0, 1, 1, 1.0 / 3, 1.0 / 3, 0.5, 0.5};
  ASSERT_EQ(vs.size(), expected.size());
  for (std::size_t i = 0; i < vs.size(); ++i) EXPECT_NEAR(vs[i], expected[i], 1e-14) << i;

  // The extent shown follows the main commands' own.
  main.setSphereOptions(SphereOptions{});
  textures.refresh();
  EXPECT_EQ(view.extent(), ExtentChoice::kClassic);
}

TEST_F(TextureCommandsTest, AutoExtentAndTheHintFollowTheUnits) {
  open("halves.suf", kTwoHalves);
  EXPECT_EQ(view.detectedUnits, UvUnits::kNormalized);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->units, UvUnits::kNormalized);
  EXPECT_TRUE(view.summary->classicOnNormalizedV);  // d = 2 on 0..1: the hint
  const PixelImage classicAfter = picture(UvSource::kConverted);

  textures.setExtent(ExtentChoice::kAuto);
  EXPECT_EQ(view.extent(), ExtentChoice::kAuto);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->d, 1.0);  // the range extent
  EXPECT_FALSE(view.summary->classicOnNormalizedV);
  const PixelImage autoAfter = picture(UvSource::kConverted);
  EXPECT_NE(autoAfter.pixels, classicAfter.pixels);
  textures.setExtent(ExtentChoice::kRange);
  EXPECT_EQ(picture(UvSource::kConverted).pixels, autoAfter.pixels);
  EXPECT_FALSE(view.summary->classicOnNormalizedV);

  // Texels: auto is classic, and classic there is no reason for a hint.
  textures.setExtent(ExtentChoice::kAuto);
  open("texels.suf", kTexelSquare);
  EXPECT_EQ(view.detectedUnits, UvUnits::kTexels);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->d, 3.0);
  textures.setExtent(ExtentChoice::kClassic);
  EXPECT_FALSE(view.summary->classicOnNormalizedV);
}

TEST_F(TextureCommandsTest, SelectedRangeIsTheOneGoConvertsWith) {
  open("halves.suf", kTwoHalves);
  // Rows: right, then left. "right" alone has V from 0.25 to 0.5.
  mainView.list.setRowSelected(1, false);
  main.AttributeListClick();
  textures.setExtent(ExtentChoice::kRange);
  textures.setRangeScope(RangeScope::kSelected);
  EXPECT_EQ(main.sphereOptions().range, RangeScope::kSelected);
  ASSERT_TRUE(view.sphereOptions);
  EXPECT_EQ(view.sphereOptions->range, RangeScope::kSelected);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->vMin, 0.25);
  EXPECT_EQ(view.summary->vMax, 0.5);
  EXPECT_EQ(view.summary->d, 0.25);
  // Its V all lie on its poles: nothing moves, before or after Go.
  EXPECT_EQ(picture(UvSource::kConverted).pixels, picture(UvSource::kModel).pixels);
  const std::string output = dir.file("selected.suf");
  mainView.saveAnswers.push_back(output);
  main.GoClick();
  EXPECT_EQ(writtenVs(output), (std::vector<double>{0, 0, 1, 1, 0.25, 0.25, 0.5, 0.5}));

  // Over the file, the same selection gets a sphere from 0 to 1.
  textures.setRangeScope(RangeScope::kFile);
  EXPECT_EQ(view.summary->d, 1.0);
  EXPECT_NE(picture(UvSource::kConverted).pixels, picture(UvSource::kModel).pixels);
}

TEST_F(TextureCommandsTest, TexelUnitsTakeOnePixelOfThePicturePerTexel) {
  // Two red columns, then two blue ones.
  PixelImage halves = solid(4, 2, kOpaqueRed);
  for (const std::size_t i : {2u, 3u, 6u, 7u}) halves.pixels[i] = 0xff0000ffu;
  view.pictures["halves.png"] = halves;
  ASSERT_TRUE(textures.loadTexture("halves.png"));
  open("texels.suf", kTexelSquare);
  // Colour changes along the picture's middle row.
  const auto changes = [this] {
    const PixelImage image = picture(UvSource::kModel);
    int count = 0;
    const std::size_t row = static_cast<std::size_t>(image.height / 2 * image.width);
    for (std::size_t x = 1; x < static_cast<std::size_t>(image.width); ++x) {
      const std::uint32_t a = image.pixels[row + x - 1], b = image.pixels[row + x];
      count += a != b && a != kOpaqueBlack && b != kOpaqueBlack ? 1 : 0;
    }
    return count;
  };
  EXPECT_EQ(view.uvUnitsChoice, UvUnitsChoice::kAuto);
  EXPECT_EQ(changes(), 1);  // the picture once: red, then blue
  textures.setUvUnits(UvUnitsChoice::kNormalized);
  EXPECT_EQ(view.uvUnitsChoice, UvUnitsChoice::kNormalized);
  EXPECT_EQ(view.detectedUnits, UvUnits::kTexels);
  EXPECT_EQ(changes(), 7);  // U 0..4 repeats it four times
  textures.setUvUnits(UvUnitsChoice::kTexels);
  EXPECT_EQ(changes(), 1);
}

TEST_F(TextureCommandsTest, ConversionBeyondDoublesIsNotedOnAfterOnly) {
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    SCOPED_TRACE(static_cast<int>(language));
    main.setLanguage(language);
    open("far.suf", kBeyondDoubles);
    ASSERT_TRUE(view.summary);
    EXPECT_EQ(view.summary->d, std::numeric_limits<double>::infinity());

    TexturePicture drawn;
    picture(UvSource::kModel, &drawn);
    EXPECT_EQ(drawn.note, PictureNote::kNone);
    EXPECT_EQ(drawn.stats.primitives, 1u);
    picture(UvSource::kConverted, &drawn);
    EXPECT_EQ(drawn.note, PictureNote::kCannotConvert);
    EXPECT_EQ(drawn.reason, errorText(OverflowError(), language));
    EXPECT_FALSE(drawn.reason.empty());
  }
}

// Both pictures are drawn in one long step, in the order asked, each as
// render draws it alone.
TEST_F(TextureCommandsTest, PicturesAreDrawnInOneStepAsRenderDrawsThem) {
  open("halves.suf", kTwoHalves);
  PixelImage before, after;
  before.width = after.width = 64;
  before.height = after.height = 48;
  TexturePicture drawnBefore, drawnAfter;
  const PictureRequest requests[] = {{UvSource::kModel, &before, &drawnBefore},
                                     {UvSource::kConverted, &after, &drawnAfter}};
  EXPECT_TRUE(textures.drawPictures(requests));
  ASSERT_EQ(view.steps.size(), 1u);
  EXPECT_EQ(view.steps[0].phase, StepPhase::kDrawingTexture);
  EXPECT_EQ(view.steps[0].total, 4u);  // two primitives, twice
  EXPECT_TRUE(before.pixels == picture(UvSource::kModel).pixels);
  EXPECT_TRUE(after.pixels == picture(UvSource::kConverted).pixels);
  EXPECT_FALSE(before.pixels == after.pixels);
  EXPECT_EQ(drawnBefore.stats.primitives, 2u);
  EXPECT_EQ(drawnAfter.note, PictureNote::kNone);
}

// A cancelled drawing takes back what the texture check changed since its
// pictures were last drawn in full, and nothing the main window chose.
TEST_F(TextureCommandsTest, CancelledDrawingPutsTheTextureChecksChoicesBack) {
  open("halves.suf", kTwoHalves);
  PixelImage target;
  target.width = target.height = 32;
  TexturePicture drawn;
  const PictureRequest request[] = {{UvSource::kConverted, &target, &drawn}};
  ASSERT_TRUE(textures.drawPictures(request));

  // Go's own menu chooses the range extent; the window refreshes.
  SphereOptions chosenByGo = main.sphereOptions();
  chosenByGo.extent = ExtentChoice::kRange;
  main.setSphereOptions(chosenByGo);
  textures.refresh();
  // Then the texture check turns, zooms, picks a picture, the units and the
  // selected range, and the user cancels the drawing.
  view.pictures["red.png"] = solid(2, 2, kOpaqueRed);
  ASSERT_TRUE(textures.loadTexture("red.png"));
  textures.setView(TextureViewKind::kUV);
  textures.setBilinear(true);
  textures.zoomBy(2.0);
  textures.setUvUnits(UvUnitsChoice::kTexels);
  textures.setRangeScope(RangeScope::kSelected);
  view.cancelSteps = true;
  EXPECT_FALSE(textures.drawPictures(request));

  EXPECT_EQ(textures.options().view, TextureViewKind::kXY);
  EXPECT_FALSE(textures.options().bilinear);
  EXPECT_EQ(textures.options().zoom, 1.0);
  EXPECT_EQ(textures.uvUnits(), UvUnitsChoice::kAuto);
  EXPECT_EQ(textures.texturePath(), "");
  EXPECT_EQ(textures.texture().width, builtinTexture().width);
  EXPECT_EQ(main.sphereOptions().extent, ExtentChoice::kRange);
  EXPECT_EQ(main.sphereOptions().range, RangeScope::kFile);
  // ... and shown so.
  ASSERT_TRUE(view.drawOptions);
  EXPECT_EQ(view.drawOptions->view, TextureViewKind::kXY);
  EXPECT_EQ(view.texturePath, "");
  EXPECT_EQ(view.uvUnitsChoice, UvUnitsChoice::kAuto);
  ASSERT_TRUE(view.sphereOptions);
  EXPECT_EQ(view.sphereOptions->range, RangeScope::kFile);
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->d, 1.0);

  // A drawing done in full is the new point to come back to.
  view.cancelSteps = false;
  textures.setBilinear(true);
  ASSERT_TRUE(textures.drawPictures(request));
  textures.zoomBy(2.0);
  view.cancelSteps = true;
  EXPECT_FALSE(textures.drawPictures(request));
  EXPECT_TRUE(textures.options().bilinear);
  EXPECT_EQ(textures.options().zoom, 1.0);
}

}  // namespace
}  // namespace vemu::app
