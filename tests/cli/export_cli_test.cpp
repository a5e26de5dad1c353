// convert to .glb, .gltf and .obj: the options' rules, the failures that
// leave nothing behind, standard output and a batch; in-process where no
// picture is read, through the executable (which finds the picture module
// beside it) where one is.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "cli_test_support.h"
#include "glb_reader.h"
#include "zark/shape_model.h"
#include "zark/shape_reader.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;
using testing::CliRun;
using testing::quoted;
using testing::runInProcess;

namespace fs = std::filesystem;

// Shows what vemu-cli leaves on disk and on its streams when convert exports geometry. Argument
// rules, failures, batches and geometry go through runInProcess, while runTool starts the
// executable in a shell for runs that read pictures. Each test writes its inputs into a temporary
// folder, and filesIn lists that folder afterwards, which is how a refused run is shown to have
// written nothing. The round trip converts one example to .suf and to .glb with the same options,
// then walks the .suf model and the glTF document side by side, vertex by vertex.
constexpr const char* kSquare = R"(obj suf s {
atr skin
prim uvpoly ( 0 0 0  0 0  1 0 0  1 0  1 0 1  1 1  0 0 1  0 1 )
atr cloth
prim uvpoly ( 0 1 0  0 0  1 1 0  1 0  1 1 1  1 0.5 )
}
)";

// The files left in `dir`, by name.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  // Goes into subfolders and lists the folders themselves too: a tree holding a/b.gltf gives both
  // "a" and "a/b.gltf".
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).string());
  }
  // Directory iteration has no fixed order, so the names are sorted to compare equal with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

class ExportCliTest : public testing::ShapeFileTest {
 protected:
  // The base constructor writes the shape to shape.suf before a test body runs. out.glb is just a
  // path until a run creates it, so each test starts with one file in the folder.
  ExportCliTest() : ShapeFileTest(kSquare, "out.glb") {}
};

TEST_F(ExportCliTest, UsageErrorsExitTwoAndWriteNothing) {
  // Built inside the test because the arguments and messages contain the fixture's temporary
  // paths.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // empty: CLI11's own
  } cases[] = {
      {"--keep-layout with .glb",
       {"convert", input, "-o", dir.file("a.glb"), "--keep-layout"},
       "vemu-cli: --keep-layout: applies to .suf output only; nothing converted\n"},
      {".gltf to standard output",
       {"convert", input, "-o", "-", "--to", "gltf"},
       "vemu-cli: -o: '-' is a stream, and a .gltf export is several files; nothing converted "
       "(--to glb writes one file)\n"},
      {".obj to standard output",
       {"convert", input, "-o", "-", "--to", "obj"},
       "vemu-cli: -o: '-' is a stream, and a .obj export is several files; nothing converted "
       "(--to glb writes one file)\n"},
      {"--texture with .suf",
       {"convert", input, "-o", dir.file("a.suf"), "--texture", "x.png"},
       "vemu-cli: --texture: applies to .glb, .gltf and .obj outputs (see --to)\n"},
      {"--to against the extension",
       {"convert", input, "-o", dir.file("a.glb"), "--to", "obj"},
       "vemu-cli: --to obj: -o '" + dir.file("a.glb") +
           "' names another format by its extension\n"},
      {"unknown --to", {"convert", input, "-o", dir.file("a.x"), "--to", "fbx"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = runInProcess(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    // The wording for an unknown --to belongs to CLI11, so that case checks the exit code, the
    // silent standard output and the folder, but not the text.
    if (!c.message.empty()) {
      EXPECT_EQ(run.err, c.message + "vemu-cli: Run with --help for more information.\n");
    }
    EXPECT_EQ(run.out, "");
    // The cases share one folder, so a file left behind by one case also fails the cases after it.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"shape.suf"});
  }
}

// The file a .gltf or .obj writes beside it never replaces the input.
TEST_F(ExportCliTest, CompanionFileIsNeverTheInput) {
  // A .gltf export puts its binary data in a .bin of the same stem, so writing x.gltf would also
  // write x.bin. Giving the input that very name makes the two collide, and the run must stop
  // before either file is touched.
  writeFile(dir.file("x.bin"), kSquare);
  const CliRun run = runInProcess({"convert", dir.file("x.bin"), "-o", dir.file("x.gltf")});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err, "vemu-cli: -o: '" + dir.file("x.bin") + "', written beside '" +
                         dir.file("x.gltf") +
                         "', is the input file; nothing converted\n"
                         "vemu-cli: Run with --help for more information.\n");
  EXPECT_EQ(readFile(dir.file("x.bin")), kSquare);
  EXPECT_FALSE(fs::exists(dir.file("x.gltf")));
}

// What makes convert fail makes an export fail the same way, and leaves no
// file of the export behind.
TEST_F(ExportCliTest, ConvertFailuresFailTheExport) {
  // The x stands where a coordinate is due, so reading the input fails whatever the output format
  // is.
  writeFile(dir.file("broken.suf"), "obj suf s {\nprim poly ( 0 0 x )\n}\n");
  for (const char* extension : {".glb", ".gltf", ".obj"}) {
    SCOPED_TRACE(extension);
    const std::string out = dir.file(std::string("e") + extension);
    const CliRun broken = runInProcess({"convert", dir.file("broken.suf"), "-o", out});
    const CliRun sufBroken =
        runInProcess({"convert", dir.file("broken.suf"), "-o", dir.file("e.suf")});
    EXPECT_EQ(broken.code, kExitFailure);
    // The two runs name different outputs, e.glb and e.suf for example, so equal messages also
    // mean that the text does not mention the output path.
    EXPECT_EQ(broken.err, sufBroken.err);
    // Attribute names are matched with their case: the shape has 'skin', so 'Skin' is a usage
    // error and not a conversion of nothing.
    const CliRun attribute = runInProcess({"convert", input, "-o", out, "--attr", "Skin"});
    EXPECT_EQ(attribute.code, kExitUsage);
    EXPECT_NE(attribute.err.find("no attribute named 'Skin'"), std::string::npos) << attribute.err;
    const CliRun folder = runInProcess({"convert", input, "-o", dir.file("no/such/e") + extension});
    EXPECT_EQ(folder.code, kExitFailure);
    EXPECT_NE(folder.err.find("does not exist"), std::string::npos) << folder.err;
  }
  // Checked once after all three extensions, so it sees what any of the failed runs left. The
  // first check limits the names to the two inputs and names starting with "e."; the second rules
  // out each finished output and its companion, .bin for .gltf and .mtl for .obj.
  for (const std::string& name : filesIn(dir.path())) {
    EXPECT_TRUE(name == "shape.suf" || name == "broken.suf" || name.starts_with("e.")) << name;
    EXPECT_FALSE(name == "e.suf" || name == "e.glb" || name == "e.gltf" || name == "e.bin" ||
                 name == "e.obj" || name == "e.mtl")
        << name;
  }
}

// -o - writes the very bytes the file gets; -v adds what the export wrote.
TEST_F(ExportCliTest, GlbToStandardOutputIsTheFilesBytes) {
  const CliRun file = runInProcess({"convert", input, "-o", output, "-v"});
  ASSERT_EQ(file.code, kExitOk) << file.err;
  // The shape has one polygon of 4 vertices and one of 3, which gives (4 - 2) + (3 - 2) = 3
  // triangles.
  EXPECT_NE(file.err.find("exported 3 triangles from 2 polygons (0 concave), 0 primitives of "
                          "fewer than three vertices left out"),
            std::string::npos)
      << file.err;
  // '-' has no extension to take a format from, so --to has to name it. This run leaves out -v,
  // and its bytes must still equal those of the verbose run.
  const CliRun piped = runInProcess({"convert", input, "-o", "-", "--to", "glb"});
  ASSERT_EQ(piped.code, kExitOk) << piped.err;
  EXPECT_EQ(piped.out, readFile(output));
  EXPECT_EQ(piped.out.substr(0, 4), "glTF");
}

// The .glb that convert writes, read back: every position and UV is the
// float of what the .suf written with the same options holds, (X, Z, -Y)
// and (U, 1 - V), and the triangles are n - 2 of every polygon of three
// vertices or more.
TEST(ExportRoundTrip, GlbHoldsWhatTheSufHolds) {
  const struct {
    const char* name;
    const char* example;
    std::vector<std::string> options;
  } cases[] = {
      {"globe, range extent", "globe.suf", {"--extent", "auto"}},
      {"mixed kinds, two passes of one attribute",
       "mixed.suf",
       {"--passes", "2", "--attr", "brass"}},
      {"column, selected range", "column.suf", {"--range", "selected", "--attr", "dome"}},
      {"globe, poles", "globe.suf", {"--poles", "0.1:0.8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = std::string(VEMU_EXAMPLES_DIR) + "/" + c.example;
    // Both command lines get the same options below, so V is converted alike in both. The export
    // also states its units, because the checks expect plain U and 1 - V with no other scaling.
    std::vector<std::string> suf = {"convert", input, "-o", dir.file("o.suf")};
    std::vector<std::string> glb = {"convert",         input,        "-o",
                                    dir.file("o.glb"), "--uv-units", "normalized"};
    suf.insert(suf.end(), c.options.begin(), c.options.end());
    glb.insert(glb.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(runInProcess(suf).code, kExitOk);
    ASSERT_EQ(runInProcess(glb).code, kExitOk);
    const ShapePtr written(loadShapeFromBytes(readFile(dir.file("o.suf"))));
    ASSERT_NE(written, nullptr);
    const app::testing::Glb read = app::testing::readGlb(readFile(dir.file("o.glb")));

    // The glTF primitives in order, each with its polygons' vertices in
    // file order; polygons are grouped by object, attribute and kind.
    std::size_t primitives = 0, triangles = 0, expectedTriangles = 0, vertices = 0;
    // Advances with each object, even one skipped by the continue below, since the loop header
    // still runs ++node. The export must therefore keep one node per object, in order, or later
    // meshes would be compared with the wrong object.
    std::size_t node = 0;
    for (const TZARK_Object* obj = written.get(); obj != nullptr; obj = obj->Next, ++node) {
      // Searched in order instead of using a map: the groups must stay in order of first
      // appearance to line up with the mesh's primitives, and a map keyed by pointer would sort by
      // address. Polygons of skin, cloth, skin of one kind give two groups, the first holding both
      // skin polygons.
      std::vector<std::pair<const TZARK_Attribute*, TZARK_PrimKind>> keys;
      std::vector<std::vector<const TZARK_Vertex*>> groups;
      for (const TZARK_Primitive* prim = obj->Prims; prim != nullptr; prim = prim->Next) {
        std::vector<const TZARK_Vertex*> polygon;
        for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next)
          polygon.push_back(v);
        if (polygon.size() < 3) continue;
        expectedTriangles += polygon.size() - 2;
        const std::pair<const TZARK_Attribute*, TZARK_PrimKind> key(prim->Attribute, prim->Kind);
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
          keys.push_back(key);
          groups.emplace_back();
          // push_back may have moved the storage, so the iterator is taken again before it is
          // turned into an index.
          at = keys.end() - 1;
        }
        auto& group = groups[static_cast<std::size_t>(at - keys.begin())];
        group.insert(group.end(), polygon.begin(), polygon.end());
      }
      if (groups.empty()) continue;
      const auto& mesh = read.doc["meshes"][read.doc["nodes"][node]["mesh"].get<std::size_t>()];
      ASSERT_EQ(mesh["primitives"].size(), groups.size());
      for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& primitive = mesh["primitives"][g];
        const std::vector<float> p =
            app::testing::floats(read, primitive["attributes"]["POSITION"].get<std::size_t>());
        // Vertices are not shared between polygons: a quad and a triangle in one group need 7
        // vertices, so 21 floats. This has to hold before p is indexed below.
        ASSERT_EQ(p.size(), 3 * groups[g].size());
        const bool textured = primitive["attributes"].contains("TEXCOORD_0");
        EXPECT_EQ(textured, keys[g].second == pkUVPoly || keys[g].second == pkUVShade);
        const std::vector<float> uv =
            textured ? app::testing::floats(
                           read, primitive["attributes"]["TEXCOORD_0"].get<std::size_t>())
                     : std::vector<float>();
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
          const TZARK_Vertex& v = *groups[g][i];
          EXPECT_EQ(p[3 * i], static_cast<float>(v.X));
          EXPECT_EQ(p[3 * i + 1], static_cast<float>(v.Z));
          // glTF has Y up, so the shape's Z takes that place and its Y is negated. A Y of 0
          // becomes -0, which still compares equal to 0.
          EXPECT_EQ(p[3 * i + 2], static_cast<float>(-v.Y));
          if (textured) {
            EXPECT_EQ(uv[2 * i], static_cast<float>(v.U));
            // Subtracted as double and rounded to float once; rounding V first could end on a
            // neighbouring float.
            EXPECT_EQ(uv[2 * i + 1], static_cast<float>(1.0 - v.V)) << "vertex " << i;
          }
        }
        vertices += groups[g].size();
        triangles +=
            app::testing::indices(read, primitive["indices"].get<std::size_t>()).size() / 3;
        ++primitives;
      }
    }
    // Without this, an example that gave no groups at all would pass with 0 triangles on both
    // sides.
    EXPECT_GT(vertices, 0U);
    EXPECT_EQ(triangles, expectedTriangles);
  }
}

TEST(ExportBatch, KeepsTheTreeAndChangesEachExtension) {
  TempDir dir;
  fs::create_directories(dir.path() / "in/a");
  writeFile(dir.file("in/a/b.suf"), kSquare);
  // The upper-case extension shows that the folder search takes .SUF as well as .suf.
  writeFile(dir.file("in/c.SUF"), kSquare);
  fs::create_directories(dir.path() / "out");
  const CliRun run = runInProcess({"convert", dir.file("in"), "--out-dir", dir.file("out"), "--to",
                                   "gltf", "-j", "2", "-q", "--report", dir.file("r.csv")});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(filesIn(dir.path() / "out"),
            (std::vector<std::string>{"a", "a/b.bin", "a/b.gltf", "c.bin", "c.gltf"}));
  const std::string report = readFile(dir.file("r.csv"));
  EXPECT_NE(report.find("b.gltf"), std::string::npos) << report;

  // Two inputs that meet in one output once renamed are refused.
  writeFile(dir.file("in/a/b.SUF"), kSquare);
  fs::create_directories(dir.path() / "out2");
  const CliRun clash =
      runInProcess({"convert", dir.file("in"), "--out-dir", dir.file("out2"), "--to", "glb", "-q"});
  EXPECT_EQ(clash.code, kExitUsage);
  EXPECT_NE(clash.err.find("would both be written to"), std::string::npos) << clash.err;
  // in/c.SUF has no clash of its own, yet it is not written either: the whole batch is refused
  // before its first output.
  EXPECT_TRUE(fs::is_empty(dir.path() / "out2"));
}

// Runs the executable through the shell and returns its exit code, or -1 if it did not exit
// normally. `arguments` goes into the command as it is, so callers must quote their paths. `err`
// receives standard error; standard output is thrown away.
int runTool(const std::string& arguments, std::string& err, const TempDir& dir) {
  const std::string errPath = dir.file("err.txt");
  const std::string command =
      quoted(VEMU_CLI_EXE) + " " + arguments + " >/dev/null 2>" + quoted(errPath);
  const int status = std::system(command.c_str());
  err = readFile(errPath);
  // Removed so that filesIn, called on the same folder, does not list it.
  fs::remove(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pictures are read before anything is written; an attribute they name
// must be in the file.
TEST(ExportTextures, PicturesAreCheckedBeforeAnythingIsWritten) {
  // The picture below is drawn by `texture`, which needs the picture module.
  if (!fs::exists(fs::path(VEMU_CLI_EXE).parent_path() / "vemu-pictures.so")) {
    GTEST_SKIP() << "built without the picture module";
  }
  TempDir dir;
  writeFile(dir.file("s.suf"), kSquare);
  writeFile(dir.file("bad.png"), "not a picture");
  std::string err;
  const std::string in = quoted(dir.file("s.suf"));
  ASSERT_EQ(runTool("texture " + in + " -o " + quoted(dir.file("p.png")) + " --size 8", err, dir),
            0)
      << err;
  EXPECT_EQ(runTool("convert " + in + " -o " + quoted(dir.file("o.glb")) + " --texture " +
                        quoted(dir.file("bad.png")),
                    err, dir),
            1);
  EXPECT_NE(err.find("bad.png: "), std::string::npos) << err;
  EXPECT_EQ(runTool("convert " + in + " -o " + quoted(dir.file("o.gltf")) + " --texture " +
                        quoted("Skin=" + dir.file("p.png")),
                    err, dir),
            2);
  EXPECT_EQ(err,
            "vemu-cli: " + dir.file("s.suf") +
                ": no attribute named 'Skin'; the file has: 'cloth', 'skin'; nothing written\n");
  // p.png comes from the texture command above, so neither failed convert added a file.
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"bad.png", "p.png", "s.suf"}));

  // The picture is embedded in a .glb, referred to from a .gltf.
  EXPECT_EQ(runTool("convert " + in + " -o " + quoted(dir.file("o.glb")) + " --texture " +
                        quoted("skin=" + dir.file("p.png")),
                    err, dir),
            0)
      << err;
  // The picture's bytes must appear whole and unchanged inside the .glb, not encoded again.
  EXPECT_NE(readFile(dir.file("o.glb")).find(readFile(dir.file("p.png"))), std::string::npos);
  EXPECT_EQ(runTool("convert " + in + " -o " + quoted(dir.file("o.gltf")) + " --texture " +
                        quoted(dir.file("p.png")),
                    err, dir),
            0)
      << err;
  // The picture lies beside the output, so the reference is its bare file name and not the full
  // path given to --texture.
  EXPECT_NE(readFile(dir.file("o.gltf")).find("\"uri\": \"p.png\""), std::string::npos);
}

}  // namespace
}  // namespace vemu::cli
