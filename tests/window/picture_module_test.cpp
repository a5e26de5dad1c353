// The picture module behind `vemu-cli preview` and `texture`, loaded as the
// tool loads it, and the tool itself run as a user runs it.

#include "core/picture_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImageReader>
#include <memory>

#include "core/attribute_selection.h"
#include "qimage_canvas.h"
#include "window_test_support.h"
#include "zark/shape_reader.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

// The null result covers both a module that cannot be loaded and one without the entry symbol;
// dlerror() then tells the caller which. RTLD_NOW resolves the module's functions during the load,
// so an undefined one fails here and not at its first call. The handle stays open because the
// returned pointer leads into the module's code.
pictures::PreviewCreateFunction moduleEntry() {
  void* handle = dlopen(VEMU_PICTURE_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<pictures::PreviewCreateFunction>(
      dlsym(handle, pictures::kPreviewSheetEntry));
}

TEST(PictureModule, DrawsTheViewsAsTheWindowLaysThemOut) {
  const pictures::PreviewCreateFunction create = moduleEntry();
  ASSERT_NE(create, nullptr) << dlerror();
  // The caller states the interface version it was built for. One version too high must give null,
  // not a sheet whose virtual calls might not match.
  EXPECT_EQ(create(pictures::kPictureModuleVersion + 1), nullptr);
  std::unique_ptr<pictures::PreviewSheet> sheet(create(pictures::kPictureModuleVersion));
  ASSERT_NE(sheet, nullptr);

  initializeZarkSource();
  Workbench bench;
  ShapePtr shape(LoadShape(bench.write("square.suf", kFlatSquare).toStdString()));
  ASSERT_NE(shape, nullptr);
  AttributeRows rows;
  FillAttributeList(shape.get(), rows);
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    RenderView(sheet->viewCanvas(kind), rows, kind);
  }
  // Teardown runs against the order of setup: the rows were filled from the shape and the shape
  // was read through the source, so rows, shape and source go in that order.
  rows.clear();
  shape.reset();
  finalizeZarkSource();

  const QString png = bench.path("preview.png");
  pictures::PictureProblem problem;
  // The shape is gone by now, so the save has to work from the pixels the sheet's canvases already
  // hold.
  ASSERT_TRUE(sheet->saveImage(png.toStdString(), problem)) << problem.detail;
  const QImage image(png, "png");
  // The lower right view starts at 272, 272 and is 256 wide, so it ends at 528; the sheet adds 4
  // columns and 7 rows beyond that.
  ASSERT_EQ(image.size(), QSize(532, 535));
  EXPECT_EQ(pixelAt(image, 8 + 128, 8 + 128), kGreen);     // XY filled
  EXPECT_EQ(pixelAt(image, 8, 8 + 128), kLime);            // its left column
  // From the side the flat square is a single line on the view's last row, 272 + 255 = 527. The
  // middle of YZ, row 400, therefore stays black.
  EXPECT_EQ(pixelAt(image, 8 + 128, 272 + 255), kLime);    // XZ bottom row
  EXPECT_EQ(pixelAt(image, 272 + 128, 272 + 255), kLime);  // YZ bottom row
  EXPECT_EQ(pixelAt(image, 272 + 128, 272 + 128), kBlack);
  // The copy covers columns 272 to 531 and rows 0 to 269, the corner above YZ that holds no view.
  EXPECT_EQ(singleColour(image.copy(272, 0, 260, 270)), kBlack);

  EXPECT_FALSE(sheet->saveImage(bench.path("no-such-folder/p.png").toStdString(), problem));
  EXPECT_EQ(problem.kind, pictures::PictureProblem::Kind::kCannotWrite);
  EXPECT_FALSE(problem.detail.empty());
}

TEST(VemuCliPreview, WritesThePngOfTheSelection) {
  Workbench bench;
  const QString png = bench.path("globe.png");
  const ToolRun all = runTool(VEMU_CLI, {"preview", examplePath("globe.suf"), "-o", png});
  ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
  const QImage image(png, "png");
  ASSERT_EQ(image.size(), QSize(532, 535));
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    EXPECT_FALSE(isAllBlack(image.copy(QRect(previewOrigin(kind), QSize(256, 256)))));
  }

  // One attribute alone is scaled to fill the views on its own.
  const QString ice = bench.path("ice.png");
  ASSERT_EQ(
      runTool(VEMU_CLI, {"preview", examplePath("globe.suf"), "-o", ice, "--attr", "ice"}).exitCode,
      0);
  // The exit code is asserted first because an unreadable file gives a null image, which would
  // also count as different.
  EXPECT_NE(QImage(ice, "png"), image);
}

TEST(VemuCliPreview, WritesTheFormatTheExtensionNames) {
  Workbench bench;
  // clang-format off
  const struct { const char* command; const char* file; const char* format; } cases[] = {
      {"preview", "p.png",  "png"},
      {"preview", "p.jpg",  "jpeg"},
      {"preview", "p.JPEG", "jpeg"},
      {"preview", "p.bmp",  "bmp"},
      {"preview", "plain",  "png"},  // no extension: PNG, as before formats were chosen
      {"texture", "t.jpg",  "jpeg"},
      {"texture", "t.bmp",  "bmp"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = bench.path(c.file);
    const ToolRun run = runTool(VEMU_CLI, {c.command, examplePath("globe.suf"), "-o", path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QImageReader reader(path);
    // The reader is given no format, so the answer comes from the file itself and 'p.jpg' and
    // 'p.JPEG' both report 'jpeg'.
    EXPECT_EQ(reader.format(), QByteArray(c.format));
    // Decoding the picture shows that pixel data follows the header.
    EXPECT_FALSE(reader.read().isNull());
  }

  // An extension Qt cannot write is refused before anything is written.
  for (const char* command : {"preview", "texture"}) {
    SCOPED_TRACE(command);
    const QString path = bench.path("p.xyz");
    const ToolRun run = runTool(VEMU_CLI, {command, examplePath("globe.suf"), "-o", path});
    // In these tests a command line the tool refuses exits with 2, while a file or module that
    // fails it exits with 1.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("vemu-cli: " + path + ": cannot write pictures of type '.xyz'"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("png")) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1);
    EXPECT_FALSE(QFile::exists(path));
  }
}

TEST(VemuCliPreview, ReportsBadInputAndAMissingModule) {
  Workbench bench;
  const QString png = bench.path("x.png");
  const ToolRun unknown =
      runTool(VEMU_CLI, {"preview", examplePath("globe.suf"), "-o", png, "--attr", "lava"});
  EXPECT_EQ(unknown.exitCode, 2);
  const ToolRun missing = runTool(VEMU_CLI, {"preview", bench.path("none.suf"), "-o", png});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.count('\n'), 1);
  // Both runs above name the same output, so one check covers the two.
  EXPECT_FALSE(QFile::exists(png));

  // A copy of the tool with no module beside it nor in ../lib/vemu.
  const QString lonely = bench.path("bin/vemu-cli");
  // The copy goes into a bin folder so that ../lib/vemu also falls inside the workbench, where no
  // module exists.
  ASSERT_TRUE(QDir().mkpath(bench.path("bin")));
  ASSERT_TRUE(QFile::copy(VEMU_CLI, lonely));
  const ToolRun run = runTool(lonely, {"preview", examplePath("globe.suf"), "-o", png});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.count('\n'), 1);
  EXPECT_TRUE(run.err.contains("vemu-pictures.so")) << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(png));
}

}  // namespace
}  // namespace vemu::app
