// How convert and texture fit the sphere: --extent, --range and --poles,
// the units info shows, and the line that says when the default extent met
// normalised V. In-process, before any picture is drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli.h"
#include "cli_test_support.h"
#include "shape_fixtures.h"
#include "zark/shape_reader.h"

namespace vemu::cli {
namespace {

using app::testing::kBesideUntextured;
using app::testing::readFile;
using app::testing::writeFile;
using testing::CliRun;
using testing::runInProcess;

namespace fs = std::filesystem;

// Turns a polar angle of 0..pi into a share of 0..1, so a converted V can be checked against 1 -
// theta / pi: 1 at the top, 0.5 at the equator, 0 at the bottom.
constexpr double kPi = 3.14159265358979323846;

// The tests share the base fixture's input, output and dir, and many rewrite input, so a run
// depends on the last writeFile before it. Their expected numbers follow one mapping: with the
// bottom pole at VMIN and the poles d apart, V stands for the height z = 2 * (V - VMIN) / d - 1
// and becomes VMIN + d * (1 - acos(z) / pi). The classic extent has d = span + 1, so 0..1 gives 2,
// while the range extent has d = span.
class SphereCliTest : public testing::ShapeFileTest {
 protected:
  // The base class receives the shape before any member of this class exists; that works because
  // kUnitSquare is a static constant and not part of the object.
  SphereCliTest() : ShapeFileTest(kUnitSquare) {}

  // V 0, 0.25 and 1 on a triangle: normalised units.
  static constexpr const char* kUnitSquare = R"(obj suf s {
atr skin
prim uvpoly ( 0 0 0  0 0  1 0 0  0 0.25  1 0 1  1 1 )
}
)";
};

// Two rows look alike but fail at different points: 1e999 does not fit a double at all, whereas
// -1e308 and 1e308 both fit and only their distance, 2e308, overflows. The last two rows show that
// --poles excludes the other two options whichever is given first.
TEST_F(SphereCliTest, BadValuesExitTwoSayWhyAndWriteNothing) {
  // clang-format off
  const struct { const char* name; std::vector<std::string> options; const char* message; } cases[] = {
    {"poles upside down", {"--poles", "2:1"},
     "vemu-cli: --poles: '2:1': the bottom pole VMIN must lie below the top pole VMAX\n"},
    {"poles equal",       {"--poles", "1:1"},
     "vemu-cli: --poles: '1:1': the bottom pole VMIN must lie below the top pole VMAX\n"},
    {"poles not numbers", {"--poles", "a:b"},
     "vemu-cli: --poles: 'a:b' is not VMIN:VMAX, two numbers such as 0:1 or -0.5:255.5\n"},
    {"one pole",          {"--poles", "0"},
     "vemu-cli: --poles: '0' is not VMIN:VMAX, two numbers such as 0:1 or -0.5:255.5\n"},
    {"a comma",           {"--poles", "0,5:1"},
     "vemu-cli: --poles: '0,5:1' is not VMIN:VMAX, two numbers such as 0:1 or -0.5:255.5\n"},
    {"NaN",               {"--poles", "nan:1"},
     "vemu-cli: --poles: 'nan:1' is not VMIN:VMAX, two numbers such as 0:1 or -0.5:255.5\n"},
    {"infinity",          {"--poles", "0:inf"},
     "vemu-cli: --poles: '0:inf' is not VMIN:VMAX, two numbers such as 0:1 or -0.5:255.5\n"},
    {"beyond doubles",    {"--poles", "0:1e999"},
     "vemu-cli: --poles: '0:1e999' is not VMIN:VMAX, two numbers such as 0:1 or -0.5:255.5\n"},
    {"too far apart",     {"--poles", "-1e308:1e308"},
     "vemu-cli: --poles: '-1e308:1e308': the poles lie too far apart to be converted\n"},
    {"extent sideways",   {"--extent", "sideways"},
     "vemu-cli: --extent: sideways not in {classic,range,auto}\n"},
    {"range some",        {"--range", "some"},
     "vemu-cli: --range: some not in {file,selected}\n"},
    {"poles and extent",  {"--poles", "0:1", "--extent", "range"},
     "vemu-cli: --extent excludes --poles\n"},
    {"poles and range",   {"--range", "selected", "--poles", "0:1"},
     "vemu-cli: --range excludes --poles\n"},
  };
  // clang-format on
  for (const char* command : {"convert", "texture"}) {
    // Every run here must fail, so output never comes to exist. A run that wrote it would also
    // fail the existence check of the cases after it.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command) + ", " + c.name);
      std::vector<std::string> args = {command, input, "-o", output};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const CliRun run = runInProcess(args);
      EXPECT_EQ(run.code, kExitUsage);
      // The whole of stderr is compared, so a second complaint about the same option, or a missing
      // pointer to --help, fails the case.
      EXPECT_EQ(run.err,
                std::string(c.message) + "vemu-cli: Run with --help for more information.\n");
      EXPECT_FALSE(fs::exists(output));
    }
  }
  // --uv-units is rejected by the parser as well, shown here for texture; the last line of the
  // tiled test below covers the same for convert.
  const CliRun units = runInProcess({"texture", input, "-o", output, "--uv-units", "7"});
  EXPECT_EQ(units.code, kExitUsage);
  EXPECT_TRUE(units.err.starts_with("vemu-cli: --uv-units: 7 not in {auto,normalized,texels}\n"))
      << units.err;
  EXPECT_FALSE(fs::exists(output));
}

// The hint depends on three things at once: V detected as normalised, an extent left at its
// default, and a conversion that really takes place. Each silent case below removes one of these
// or asks for quiet.
TEST_F(SphereCliTest, DefaultExtentOnNormalisedVSaysWhatToDo) {
  // d is the V span plus one, here 1 - 0 + 1 = 2, which is why V 0..1 fills only the lower half of
  // the sphere.
  const std::string hint = "vemu-cli: " + input +
                           ": V 0..1 is in normalized units, but the default extent (classic, d = "
                           "2) is made for texel units: the texture lies on part of a larger "
                           "sphere; --extent range (or auto) puts the poles at V 0 and 1\n";
  CliRun run = runInProcess({"convert", input, "-o", output});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.err, hint);
  const std::string classic = readFile(output);
  // V 0.25 with d = 2 is the height 2 * 0.25 / 2 - 1 = -0.75. acos(-0.75) / pi is about 0.76995,
  // and 2 * (1 - 0.76995) gives the 0.4601 looked for. The text kept in classic is the reference
  // for the byte comparison further down.
  EXPECT_NE(classic.find("0 0.460106912325232\r\n"), std::string::npos) << classic;

  // After -v's line; in Japanese under --lang ja.
  run = runInProcess({"convert", input, "-o", output, "-v"});
  // Only the end of stderr is compared, which fixes the order of the two lines and leaves the
  // start of the -v line to other tests.
  EXPECT_TRUE(run.err.ends_with("d 2, normalized units\n" + hint)) << run.err;
  run = runInProcess({"--lang", "ja", "convert", input, "-o", output});
  EXPECT_EQ(run.err, "vemu-cli: " + input +
                         ": V 0..1 は正規化された単位ですが、既定の球の範囲 classic (d = 2) は"
                         "テクセル単位向けのため、テクスチャは大きな球の一部に載っています。"
                         "--extent range (または auto) で極を V 0 と 1 に置けます\n");

  // Nothing where it was asked for, chosen, or not about normalised V; the
  // bytes never depend on it.
  const struct {
    const char* name;
    std::vector<std::string> options;
  } silent[] = {
      {"quiet", {"-q"}},
      {"classic chosen", {"--extent", "classic"}},
      {"auto", {"--extent", "auto"}},
      {"poles", {"--poles", "0:2"}},
      {"no pass", {"--passes", "0"}},
  };
  // The poles 0:2 describe the very sphere the classic extent would take, yet the run is silent:
  // what counts is that the user chose it, not the resulting d.
  for (const auto& c : silent) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert", input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    run = runInProcess(args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.err, "");
  }
  // The loop's last run used --passes 0 and left an unconverted file in output, so the default
  // conversion is repeated before its bytes are compared.
  ASSERT_EQ(runInProcess({"convert", input, "-o", output, "-q"}).code, kExitOk);
  EXPECT_EQ(readFile(output), classic);

  // The same command on a shape in texel units: the classic extent suits it and there is nothing
  // to say.
  writeFile(input, testing::kThreeAttributeShape);  // texels
  EXPECT_EQ(runInProcess({"convert", input, "-o", output}).err, "");
}

// In a batch the per-file hint gives way to one counted line ahead of the tally. Of the three
// inputs only the two unit squares count; the texel shape is converted but not counted.
TEST_F(SphereCliTest, ABatchSaysItOnceAtTheEndWithHowManyFiles) {
  const std::string texels = dir.file("texels.suf");
  const std::string other = dir.file("other.suf");
  writeFile(texels, testing::kThreeAttributeShape);
  writeFile(other, kUnitSquare);
  const std::string outDir = dir.file("out");
  fs::create_directory(outDir);
  const std::string many =
      "vemu-cli: 2 files had normalized V and were converted with the default classic extent, "
      "made for texel units; --extent range (or auto) fits the sphere to their V\n";
  // One job and two must give the same text, so the count may not depend on the order in which the
  // files finish.
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    CliRun run = runInProcess({"convert", input, texels, other, "--out-dir", outDir, "-j", jobs});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.err, many + "vemu-cli: 3 converted, 0 failed\n");
    // The files converted as they would alone.
    EXPECT_EQ(readFile(outDir + "/shape.suf"), [&] {
      runInProcess({"convert", input, "-o", output});
      return readFile(output);
    }());
    // -q removes the tally as well as the hint, while --extent auto in the run after it removes
    // the hint alone.
    run = runInProcess({"convert", input, texels, other, "--out-dir", outDir, "-j", jobs, "-q"});
    EXPECT_EQ(run.err, "");
    run = runInProcess(
        {"convert", input, texels, other, "--out-dir", outDir, "-j", jobs, "--extent", "auto"});
    EXPECT_EQ(run.err, "vemu-cli: 3 converted, 0 failed\n");
  }
  // With a single file counted the sentence changes to the singular throughout: file, was, its.
  const CliRun one = runInProcess({"convert", input, texels, "--out-dir", outDir});
  EXPECT_EQ(one.err,
            "vemu-cli: 1 file had normalized V and was converted with the default classic extent, "
            "made for texel units; --extent range (or auto) fits the sphere to its V\n"
            "vemu-cli: 2 converted, 0 failed\n");
}

// The input has V linear in height, V = (z + 1) / 2. With the poles at 0 and 1 the mapping
// recovers exactly that z and returns 1 - theta / pi. At z = 0.5, V goes from 0.75 to 1 - 1/3 =
// 0.6667.
TEST_F(SphereCliTest, AutoAndUnitPolesGiveVLinearInThePolarAngle) {
  writeFile(input, app::testing::sphereLinearInHeight(16, 8));
  const std::string byDefault = dir.file("default.suf");
  // Converted with the classic extent and kept in a file of its own, because the loop overwrites
  // output; the last comparison of the test needs it.
  ASSERT_EQ(runInProcess({"convert", input, "-o", byDefault, "-q"}).code, kExitOk);
  // The first entry spells out its type so that the element type of the list can be deduced; the
  // braced pairs after it are then converted to that type.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--extent", "auto"}, {"--poles", "0:1"}, {"--extent", "range"}}) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    std::vector<std::string> args = {"convert", input, "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(runInProcess(args).code, kExitOk);
    ShapePtr converted(LoadShape(output));
    // ASSERT and not EXPECT, because the shape is walked right after this and a null pointer must
    // end the test here.
    ASSERT_NE(converted, nullptr);
    int vertices = 0;
    forEachVertex(converted.get(), [&](const TZARK_Primitive&, const TZARK_Vertex& v) {
      // Z may lie a rounding error outside -1..1, where acos gives NaN and the comparison would
      // fail for no good reason; clamping turns it into the pole itself.
      const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, v.Z)));  // from the top
      EXPECT_NEAR(v.V, 1.0 - theta / kPi, 1e-9) << "at z = " << v.Z;
      ++vertices;
    });
    // The checks sit inside a callback, so a shape without vertices would pass them all. The
    // count, 16 * 8 * 4 = 512, rules that out.
    EXPECT_EQ(vertices, 16 * 8 * 4);
  }
  // Poles at 0 and 2 are the sphere the classic extent takes from 0..1.
  ASSERT_EQ(runInProcess({"convert", input, "-o", output, "--poles", "0:2"}).code, kExitOk);
  // Byte equality holds because the classic extent keeps the bottom pole at the lowest V, 0, and
  // puts the top one above the highest, at 1 + 1 = 2.
  EXPECT_EQ(readFile(output), readFile(byDefault));
}

// A sphere as another tool exports it: V from 0 to 1 in single precision,
// seven digits. The default run says what to do; doing it gives V linear in
// the polar angle to the precision the file has.
TEST_F(SphereCliTest, ASphereFromAnotherToolIsToldAndConvertsWithAuto) {
  const std::string sphere = std::string(VEMU_EXAMPLES_DIR) + "/uv-sphere.suf";
  CliRun run = runInProcess({"info", sphere});
  // ends_with ties the units to the last line of the plain report, directly after the V range they
  // are judged from.
  EXPECT_TRUE(run.out.ends_with("v-range: 0 1\nuv-units: normalized\n")) << run.out;
  run = runInProcess({"convert", sphere, "-o", output});
  EXPECT_EQ(run.code, kExitOk);
  // Only the stable middle of the hint is looked for; the test on the unit square checks its full
  // wording.
  EXPECT_NE(run.err.find(": V 0..1 is in normalized units, but the default extent"),
            std::string::npos)
      << run.err;
  run = runInProcess({"convert", sphere, "-o", output, "--extent", "auto", "-v"});
  EXPECT_EQ(run.code, kExitOk);
  // The exact comparison also proves that the hint is gone once auto is chosen. d is 1 here, the
  // plain span, as auto takes the range extent for normalised V.
  EXPECT_EQ(run.err, "vemu-cli: " + sphere +
                         ": converted 1 attribute ('Material'), 512 vertices, V 0..1, d 1, "
                         "normalized units\n");
  ShapePtr converted(LoadShape(output));
  ASSERT_NE(converted, nullptr);
  forEachVertex(converted.get(), [](const TZARK_Primitive&, const TZARK_Vertex& v) {
    const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, v.Z)));
    EXPECT_NEAR(v.V, 1.0 - theta / kPi, 1e-6) << "at z = " << v.Z;
  });
}

// One vertex shows all three fits. A V of 150 between poles 0 and 200 is the height 0.5, a polar
// angle of pi / 3, and becomes 200 * 2/3 = 133.33. Between 100 and 200, or 125 and 175, it lies on
// the equator and stays 150. Poles given by hand may be narrower than the V in use; the run still
// succeeds and -v counts the V outside them.
TEST_F(SphereCliTest, SelectedRangeFitsTheSphereToWhatIsConverted) {
  writeFile(input, kBesideUntextured);
  // clang-format off
  const struct { const char* name; std::vector<std::string> options; const char* middle;
                 const char* summary; } cases[] = {
    {"file range",     {"--extent", "range"},
     "1 0 0  0 133.333333333333\r\n", "V 0..200, d 200, texel units"},
    {"selected range", {"--extent", "range", "--range", "selected"},
     "1 0 0  0 150\r\n",            "V 100..200, d 100, texel units"},
    {"poles",          {"--poles", "125:175"},
     "1 0 0  0 150\r\n",            "poles 125..175, d 50, texel units, 3 V outside the poles"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert", input, "-o", output, "-v"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = runInProcess(args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.err, "vemu-cli: " + input + ": converted 1 attribute ('wall'), 7 vertices, " +
                           c.summary + "\n");
    // The line of that vertex is searched for with its coordinates, so another vertex with the
    // same V cannot satisfy the check.
    EXPECT_NE(readFile(output).find(c.middle), std::string::npos) << readFile(output);
  }
}

// Converts one attribute of a larger file and checks both sides of the selection: the dome is
// fitted to its own V, and the text before it does not change.
TEST_F(SphereCliTest, SelectedRangeFitsTheDomeAloneOfTheColumn) {
  const std::string column = std::string(VEMU_EXAMPLES_DIR) + "/column.suf";
  const CliRun run = runInProcess({"convert", column, "-o", output, "--attr", "dome", "--extent",
                                   "range", "--range", "selected", "-v"});
  EXPECT_EQ(run.code, kExitOk);
  // The dome's own V, from its rim to its top, are the poles.
  EXPECT_EQ(run.err, "vemu-cli: " + column +
                         ": converted 1 attribute ('dome'), 132 vertices, V 0.8..1, d 0.2, "
                         "normalized units\n");
  // Loaded and saved only: the same file in the writer's form.
  const std::string saved = dir.file("saved.suf");
  ASSERT_EQ(runInProcess({"convert", column, "-o", saved, "--passes", "0"}).code, kExitOk);
  const std::string original = readFile(saved);
  const std::string converted = readFile(output);
  // The cap and the shaft come first and are left as they were.
  const std::size_t dome = original.find("atr dome\r\n");
  // The offset is found in the original but is used on both texts, which works because they must
  // agree up to it. Had the attribute not been found, the checks below would compare nothing
  // useful.
  ASSERT_NE(dome, std::string::npos);
  EXPECT_EQ(converted.substr(0, dome), original.substr(0, dome));
  // The rim (0.8), the middle (0.9) and the top (1) stay; the ring between
  // the middle and the top moves down, towards the middle.
  for (const char* kept : {" 0.8\r\n", " 0.9\r\n", " 1\r\n"}) {
    EXPECT_NE(converted.find(kept, dome), std::string::npos) << kept;
  }
  // First the ring must be present in the original, or its absence afterwards would prove nothing.
  // With the poles at 0.8 and 1, 0.9732 is the height 0.732, and the mapping brings it down to
  // about 0.952.
  EXPECT_NE(original.find(" 0.973205080756888\r\n", dome), std::string::npos);
  EXPECT_EQ(converted.find(" 0.973205080756888\r\n", dome), std::string::npos);
}

// A texture repeated twice across: U 0..2, V 0..1.
constexpr const char* kTiledAcross = R"(obj suf s {
atr skin
prim uvpoly ( 0 0 0  0 0  1 0 0  2 0.25  1 0 1  1 1 )
}
)";

// auto follows the units: normalised V gets the range extent (d = 1), texels get the classic one
// (d = 2). The d in the -v line therefore shows which units were used, whether detected or given,
// and the U of 2 must not sway the detection.
TEST_F(SphereCliTest, TiledAcrossIsNormalizedAndUvUnitsOverridesWhatIsDetected) {
  writeFile(input, kTiledAcross);
  // clang-format off
  const struct { const char* name; std::vector<std::string> options; const char* summary; } cases[] = {
    {"auto detects",        {"--extent", "auto"},                           "V 0..1, d 1, normalized units"},
    {"given normalized",    {"--extent", "auto", "--uv-units", "normalized"}, "V 0..1, d 1, normalized units"},
    {"given texels",        {"--extent", "auto", "--uv-units", "texels"},     "V 0..1, d 2, texel units"},
    {"auto as the default", {"--extent", "auto", "--uv-units", "auto"},       "V 0..1, d 1, normalized units"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert", input, "-o", output, "-v"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = runInProcess(args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.err, "vemu-cli: " + input + ": converted 1 attribute ('skin'), 3 vertices, " +
                           c.summary + "\n");
  }
  // The default extent on it is what the line is about, unless the units are
  // said to be texels; the bytes are the default's either way.
  CliRun run = runInProcess({"convert", input, "-o", output});
  EXPECT_NE(run.err.find(": V 0..1 is in normalized units"), std::string::npos) << run.err;
  const std::string classic = readFile(output);
  // The units given silence the hint but leave the bytes alone: with the default extent, d does
  // not depend on them.
  run = runInProcess({"convert", input, "-o", output, "--uv-units", "texels"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile(output), classic);

  run = runInProcess({"convert", input, "-o", output, "--uv-units", "pixels"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_TRUE(run.err.starts_with("vemu-cli: --uv-units: pixels not in {auto,normalized,texels}\n"))
      << run.err;
}

// An earth at V 0.1..0.9 beside a label at V 0..0.5: converting the earth
// alone on the file's range misses its V even with the range extent.
constexpr const char* kEarthAndLabel = R"(obj suf s {
atr earth
prim uvpoly ( 0 0 0  0 0.1  1 0 0  0.5 0.3  1 0 1  1 0.5  0 0 1  0 0.9 )
atr label
prim uvpoly ( 0 0 2  0 0  1 0 2  1 0.5 )
}
)";

// The file spans V 0..0.9, but only the earth's 0.1..0.9 is converted. The range extent alone
// would then put the bottom pole at the label's 0, so the hint gains a second part naming --range
// selected. The d of 1.9 is 0.9 - 0 + 1.
TEST_F(SphereCliTest, TheHintNamesRangeSelectedWhenTheConvertedVIsNarrower) {
  writeFile(input, kEarthAndLabel);
  const std::string hint =
      "vemu-cli: " + input +
      ": V 0..0.9 is in normalized units, but the default extent (classic, d = 1.9) is made for "
      "texel units: the texture lies on part of a larger sphere; --extent range (or auto) puts "
      "the poles at V 0 and 0.9; the converted attributes span only V 0.1..0.9: if they make a "
      "whole sphere of their own, add --range selected to put the poles there\n";
  CliRun run = runInProcess({"convert", input, "-o", output, "--attr", "earth"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.err, hint);
  run = runInProcess({"--lang", "ja", "convert", input, "-o", output, "--attr", "earth"});
  EXPECT_TRUE(
      run.err.ends_with("--extent range (または auto) で極を V 0 と 0.9 に置けます。"
                        "変換する属性の V は 0.1..0.9 だけです。それだけで一つの球になる場合は "
                        "--range selected も付けると極をそこに置けます\n"))
      << run.err;

  // Following it puts the poles at the earth's own V, as --poles would.
  const std::string followed = dir.file("followed.suf");
  const std::string poles = dir.file("poles.suf");
  // The empty stderr is part of the check: once the extent is chosen, the hint does not come back.
  ASSERT_EQ(runInProcess({"convert", input, "-o", followed, "--attr", "earth", "--extent", "range",
                          "--range", "selected"})
                .err,
            "");
  ASSERT_EQ(
      runInProcess({"convert", input, "-o", poles, "--attr", "earth", "--poles", "0.1:0.9"}).code,
      kExitOk);
  EXPECT_EQ(readFile(followed), readFile(poles));
  ASSERT_EQ(
      runInProcess({"convert", input, "-o", output, "--attr", "earth", "--extent", "range"}).code,
      kExitOk);
  // Guards the equality above against being trivial. On the file's range the earth's V of 0.5
  // becomes about 0.482, while between 0.1 and 0.9 it is the equator and stays 0.5.
  EXPECT_NE(readFile(output), readFile(poles));

  // Converting both spans the file's V: only the first part is said.
  run = runInProcess({"convert", input, "-o", output});
  EXPECT_TRUE(run.err.ends_with("puts the poles at V 0 and 0.9\n")) << run.err;
}

// The batch line carries the advice on --range selected only when some counted file converts less
// than its V range, and says how many do when not all of them do.
TEST_F(SphereCliTest, ABatchNamesRangeSelectedForTheFilesItFits) {
  const std::string earth = dir.file("earth.suf");
  writeFile(earth, kEarthAndLabel);
  const std::string outDir = dir.file("out");
  fs::create_directory(outDir);
  // --out-dir makes even a single file a batch: the counted wording and the tally appear in place
  // of the hint that names the file.
  CliRun run = runInProcess({"convert", earth, "--out-dir", outDir, "--attr", "earth"});
  EXPECT_EQ(
      run.err,
      "vemu-cli: 1 file had normalized V and was converted with the default classic extent, "
      "made for texel units; --extent range (or auto) fits the sphere to its V; its "
      "converted attributes span only part of the file's V: if they make a whole sphere of their "
      "own, add --range selected\n"
      "vemu-cli: 1 converted, 0 failed\n");
  // With the unit square (all of its V converted) beside it.
  writeFile(input, R"(obj suf s {
atr earth
prim uvpoly ( 0 0 0  0 0  1 0 0  0 0.25  1 0 1  1 1 )
}
)");
  // Both files are counted for the extent but only one for the range, so two separate counts have
  // to come out right with one job and with two.
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    run =
        runInProcess({"convert", input, earth, "--out-dir", outDir, "--attr", "earth", "-j", jobs});
    EXPECT_EQ(run.err,
              "vemu-cli: 2 files had normalized V and were converted with the default classic "
              "extent, made for texel units; --extent range (or auto) fits the sphere to their "
              "V; in 1 of them the converted attributes span only part of the file's V: where "
              "they make a whole sphere of their own, add --range selected\n"
              "vemu-cli: 2 converted, 0 failed\n");
  }
}

// Attributes of poly and shade primitives only: nothing to convert, said
// plainly, and the file written as it would be without a conversion.
TEST_F(SphereCliTest, AttributesWithoutUAndVSayThereWasNothingToConvert) {
  writeFile(input, R"(obj suf s {
atr stand
prim poly ( 0 0 0  1 0 0  1 1 0 )
prim shade ( 0 0 1  0 0 1  1 0 1  0 0 1  1 1 1  0 0 1 )
atr rack
prim poly ( 0 0 2  1 0 2  1 1 2 )
atr skin
prim uvpoly ( 0 0 0  0 0  1 0 0  0 0.25  1 0 1  1 1 )
}
)");
  const std::string copied = dir.file("copied.suf");
  // The reference for every case below: the file loaded and written again without a conversion, so
  // that differences in number format or line ends do not count.
  ASSERT_EQ(runInProcess({"convert", input, "-o", copied, "--passes", "0"}).code, kExitOk);
  const std::string one =
      "vemu-cli: " + input +
      ": nothing to convert: the attribute 'stand' has no U and V (no uvpoly or uvshade "
      "primitive); written with every V as it was\n";
  // clang-format off
  const struct { const char* name; std::vector<std::string> options; std::string err; } cases[] = {
    {"one",        {"--attr", "stand"},                   one},
    {"verbose",    {"--attr", "stand", "-v"},             one},
    {"quiet",      {"--attr", "stand", "-q"},             ""},
    {"two",        {"--attr", "stand", "--attr", "rack"},
     "vemu-cli: " + input + ": nothing to convert: the attributes 'rack', 'stand' have no U and V "
     "(no uvpoly or uvshade primitive); written with every V as it was\n"},
    {"Japanese",   {"--attr", "stand", "--lang", "ja"},
     "vemu-cli: " + input + ": 変換するものはありません。属性「stand」には U と V がありません"
     "（uvpoly も uvshade もありません）。V はすべて元のまま書き込みました\n"},
    {"no passes",  {"--attr", "stand", "--passes", "0"},  ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert", input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = runInProcess(args);
    EXPECT_EQ(run.code, kExitOk);
    // Having nothing to convert is no failure: the exit code is still success and the message is
    // the only sign, which is why the full text is compared, -v adding no summary of its own.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(readFile(output), readFile(copied));
  }
  // A batch says it of each such file, -v or not.
  const std::string outDir = dir.file("out");
  fs::create_directory(outDir);
  const CliRun batch = runInProcess({"convert", input, "--out-dir", outDir, "--attr", "stand"});
  EXPECT_EQ(batch.code, kExitOk);
  // Unlike the hint on the extent, this message is not gathered into a count: the batch prints the
  // same line as a single run, naming the file, and then the tally.
  EXPECT_EQ(batch.err, one + "vemu-cli: 1 converted, 0 failed\n");
}

// The rows close in on the limit for V: 1.0000001 still counts as normalised, 1.002 is already
// texels. U from -1 to 2 changes nothing. Without any U and V the plain report says none and the
// JSON has null, not a string.
TEST_F(SphereCliTest, InfoShowsTheUnits) {
  // clang-format off
  const struct { const char* name; const char* shape; const char* line; const char* json; } cases[] = {
    {"normalised",        kUnitSquare,                    "uv-units: normalized\n", R"("uv_units":"normalized"})"},
    {"texels",            testing::kThreeAttributeShape,  "uv-units: texels\n",     R"("uv_units":"texels"})"},
    {"no U and V",        "obj suf s {\natr p\nprim poly ( 0 0 0  1 0 0  1 1 0 )\n}\n",
                          "uv-units: none\n",       R"("uv_units":null})"},
    {"a hair above 1",    "obj suf s {\natr p\nprim uvpoly ( 0 0 0  0 0  1 0 0  1 1.0000001 )\n}\n",
                          "uv-units: normalized\n", R"("uv_units":"normalized"})"},
    // U runs around the sphere: a texture repeated across says nothing of units.
    {"tiled across",      "obj suf s {\natr p\nprim uvpoly ( 0 0 0  0 0  1 0 0  2 0.5  1 1 0  -1 1 )\n}\n",
                          "uv-units: normalized\n", R"("uv_units":"normalized"})"},
    {"V in texels",       "obj suf s {\natr p\nprim uvpoly ( 0 0 0  0 0  1 0 0  1 1.002 )\n}\n",
                          "uv-units: texels\n",     R"("uv_units":"texels"})"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(input, c.shape);
    const CliRun plain = runInProcess({"info", input});
    EXPECT_EQ(plain.code, kExitOk);
    EXPECT_TRUE(plain.out.ends_with(c.line)) << plain.out;
    const CliRun json = runInProcess({"info", "--json", input});
    // The expected text includes the closing brace, so uv_units has to stay the last key of the
    // object; a key added after it breaks these cases.
    EXPECT_TRUE(json.out.ends_with(std::string(c.json) + "\n")) << json.out;
  }
}

}  // namespace
}  // namespace vemu::cli
