// `vemu-cli texture` run as a user runs it: the picture it writes, against
// the one it writes for the file `convert` produces, and its refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <array>
#include <cstdint>

#include "window_test_support.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

// Counts the pixels that differ. Pictures of different sizes count as differing in all of a's
// pixels, which makes a check with an upper limit fail and keeps the loops from reading outside
// the smaller picture.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  return n;
}

// What convert and texture say of the globe under the default extent.
QString globeHint() {
  // The text is the complete line with its newline, because callers compare it with the whole of
  // standard error.
  return "vemu-cli: " + examplePath("globe.suf") +
         ": V 0..1 is in normalized units, but the default extent (classic, d = 2) is made for "
         "texel units: the texture lies on part of a larger sphere; --extent range (or auto) puts "
         "the poles at V 0 and 1\n";
}

TEST(VemuCliTexture, WritesBeforeAndAfterSideBySide) {
  Workbench bench;
  const QString classic = bench.path("classic.png");
  const ToolRun run = runTool(VEMU_CLI, {"texture", examplePath("globe.suf"), "-o", classic});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The globe's V runs 0..1: the default extent is told, as convert tells it.
  EXPECT_EQ(run.err, globeHint());
  const QImage image(classic, "png");
  // Two squares of 512 side by side: the shape as read on the left, the converted one on the
  // right.
  ASSERT_EQ(image.size(), QSize(1024, 512));
  const QImage before = image.copy(0, 0, 512, 512);
  const QImage after = image.copy(512, 0, 512, 512);
  EXPECT_FALSE(isAllBlack(before));
  // 512 * 512 / 20 is 13107, so more than about five percent of the pixels must change; a few
  // shifted edges would not be enough.
  EXPECT_GT(differingPixels(before, after), 512 * 512 / 20);
  // The corner lies outside the round outline and keeps the background.
  EXPECT_EQ(pixelAt(image, 0, 0), kBlack);

  // The other extent changes only the right half.
  const QString range = bench.path("range.png");
  const ToolRun ranging =
      runTool(VEMU_CLI, {"texture", examplePath("globe.suf"), "-o", range, "--extent", "range"});
  ASSERT_EQ(ranging.exitCode, 0);
  EXPECT_EQ(ranging.err, "");
  const QImage ranged(range, "png");
  // The left half shows the input before conversion, so the extent must not reach it, while the
  // right half has to change.
  EXPECT_EQ(ranged.copy(0, 0, 512, 512), before);
  EXPECT_NE(ranged.copy(512, 0, 512, 512), after);

  const QString small = bench.path("small.png");
  ASSERT_EQ(runTool(VEMU_CLI, {"texture", examplePath("globe.suf"), "-o", small, "--size", "40",
                               "--view", "uv", "--smooth"})
                .exitCode,
            0);
  // --size is the side of one square, so 40 gives a picture 80 wide and 40 high.
  EXPECT_EQ(QImage(small, "png").size(), QSize(80, 40));

  // The land alone spans less V than the globe: the line names --range selected too.
  const ToolRun land =
      runTool(VEMU_CLI, {"texture", examplePath("globe.suf"), "-o", small, "--attr", "land"});
  ASSERT_EQ(land.exitCode, 0);
  // chopped(1) takes off the hint's newline, since the advice about the selected range continues
  // the same line.
  EXPECT_EQ(land.err, globeHint().chopped(1) +
                          "; the converted attributes span only V "
                          "0.0380602337443566..0.961939766255643: if they make a whole sphere of "
                          "their own, add --range selected to put the poles there\n");
}

// Two routes to the same picture are compared. The right half of texture on the original shape
// must match the left half of texture on the file that convert wrote with the same selection. A
// difference would mean that the two commands convert differently.
TEST(VemuCliTexture, AfterIsWhatConvertWrites) {
  const struct {
    const char* name;
    const char* shape;
    QStringList selection;  // taken by convert and texture alike
    QStringList view;       // texture only
  } cases[] = {
      {"all", "globe.suf", {}, {}},
      {"ice, range",
       "globe.suf",
       {"--attr", "ice", "--extent", "range"},
       {"--yaw", "40", "--pitch", "25"}},
      {"land", "globe.suf", {"--attr", "land"}, {"--view", "xy", "--smooth"}},
      {"uv layout", "globe.suf", {"--extent", "range"}, {"--view", "uv"}},
      {"auto", "uv-sphere.suf", {"--extent", "auto"}, {"--pitch", "20"}},
      {"land alone, its own range",
       "globe.suf",
       {"--attr", "land", "--range", "selected", "--extent", "range"},
       {"--view", "xy"}},
      {"poles", "globe.suf", {"--poles", "0.1:0.9"}, {"--yaw", "10"}},
      {"texels", "texel-globe.suf", {}, {"--pitch", "-30"}},
      {"texels, uv layout", "texel-globe.suf", {"--extent", "auto"}, {"--view", "uv"}},
  };
  constexpr int kSize = 256;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workbench bench;
    const QString converted = bench.path("converted.suf");
    // Convert gets the selection without the view options, which belong to texture alone.
    ASSERT_EQ(runTool(VEMU_CLI,
                      QStringList{"convert", examplePath(c.shape), "-o", converted} + c.selection)
                  .exitCode,
              0);
    // Both texture runs share these options, so the halves compared have the same camera, shading
    // and size.
    const QStringList common = c.selection + c.view + QStringList{"--size", QString::number(kSize)};
    const QString original = bench.path("original.png");
    const QString again = bench.path("again.png");
    ASSERT_EQ(
        runTool(VEMU_CLI, QStringList{"texture", examplePath(c.shape), "-o", original} + common)
            .exitCode,
        0);
    ASSERT_EQ(runTool(VEMU_CLI, QStringList{"texture", converted, "-o", again} + common).exitCode,
              0);
    // The right half starts at column kSize; the line below takes the left half of the second
    // picture, which shows the converted file before any further conversion.
    const QImage after = QImage(original, "png").copy(kSize, 0, kSize, kSize);
    const QImage beforeOfConverted = QImage(again, "png").copy(0, 0, kSize, kSize);
    // Two black pictures would match perfectly, so an empty one has to stop the case here.
    ASSERT_FALSE(isAllBlack(after));
    // The saved file rounds V to 15 digits: a texel boundary may move by a hair.
    EXPECT_LE(differingPixels(after, beforeOfConverted), kSize * kSize / 1000);
  }
}

// Which of four bands a shaded pixel shows: 0 red (V 0..63), 1 green, 2 blue,
// 3 white (V 192..255); -1 black.
int bandOf(QRgb pixel) {
  const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  // Shading changes the brightness of a band, so the channels are compared with each other and not
  // with fixed values. Black has to be tested first: its three equal channels would otherwise pass
  // for white.
  if (r == 0 && g == 0 && b == 0) return -1;
  if (r == g && g == b) return 3;
  if (r > g && r > b) return 0;
  return g > b ? 1 : 2;
}

TEST(VemuCliTexture, TexelSphereShowsItsBandsWhereVOver256CrossesThem) {
  // Four bands of 64 rows on a 256-row picture, red at the bottom (V 0).
  Workbench bench;
  QImage bands(1, 256, QImage::Format_RGB32);
  const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
  // Row 0 is the top of the picture but holds the highest V, hence 255 - row. Row 0 gives 255 / 64
  // = 3, white; row 191 gives 64 / 64 = 1, green; row 192 gives 63 / 64 = 0, red.
  for (int row = 0; row < 256; ++row) bands.setPixel(0, row, colours[(255 - row) / 64]);
  const QString texture = bench.path("bands.png");
  // PNG keeps the colours exactly, so the band borders stay sharp in the file the tool reads.
  ASSERT_TRUE(bands.save(texture, "PNG"));
  const QString output = bench.path("texels.png");
  // No option: the units are detected (texels), the extent is the classic one.
  const ToolRun run = runTool(VEMU_CLI, {"texture", examplePath("texel-globe.suf"), "-o", output,
                                         "--texture", texture, "--size", "256"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QImage image(output, "png");
  ASSERT_EQ(image.size(), QSize(512, 256));
  // The sphere of radius 1 fills 0.9 of each half: height z on the middle
  // column is row 128 - 115.2 z. The file's V is 255 (z + 1) / 2.
  const auto bandAt = [&](bool after, double z) {
    // For z = 0.55 the row is 128 - 63.36, cut to 64. The column is 128 in the left half and 384
    // in the right one.
    return bandOf(pixelAt(image, (after ? 256 : 0) + 128, static_cast<int>(128 - 115.2 * z)));
  };
  // clang-format off
  const struct { double z; int before, after; } rows[] = {
    // z      before                after: V moves towards the middle (128)
    { 0.9,    3 /* V 242 */,        3},
    { 0.55,   3 /* V 197.6 */,      2},
    { 0.45,   2 /* V 184.9 */,      2},
    { 0.2,    2 /* V 153 */,        2},
    {-0.2,    1 /* V 102 */,        1},
    {-0.45,   1 /* V 70.1 */,       1},
    {-0.55,   0 /* V 57.4 */,       1},
    {-0.9,    0 /* V 12.75 */,      0},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.z);
    EXPECT_EQ(bandAt(false, r.z), r.before);
    // The heights 0.55 and -0.55 are the ones that change band. At 0.55, V is 255 * 1.55 / 2 =
    // 197.6, in the white band from 192 up; moving towards 128 takes it below 192 into blue. At
    // -0.55 it rises from 57.4 past 64, from red into green. The other heights show that the shift
    // is not large enough to move them across a border.
    EXPECT_EQ(bandAt(true, r.z), r.after);
  }
}

// Computes the checksum that closes a PNG chunk, bit by bit and lowest bit first. The register
// starts with all bits set and is inverted at the end, so empty input gives 0.
std::uint32_t Crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (const char byte : bytes) {
    // Without the cast a byte from 0x80 up could be extended with one bits where char is signed,
    // and would disturb the upper 24 bits of the register.
    crc ^= static_cast<std::uint8_t>(byte);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in just for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its numbers with the highest byte first, whatever the order of the machine: 9000 is
// 0x2328 and becomes the bytes 00 00 23 28.
QByteArray bigEndian(std::uint32_t value) {
  QByteArray out;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(static_cast<char>((value >> shift) & 0xffu));
  return out;
}

// A PNG whose header claims width x height; its data is a token, so only a
// reader that decodes before checking would try to allocate the pixels.
QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // The chunk name is part of the string because the checksum covers name and data, but not the
  // length in front of them.
  QByteArray ihdr = QByteArray("IHDR") + bigEndian(width) + bigEndian(height);
  ihdr.append(QByteArray::fromHex("0806000000"));  // 8-bit RGBA
  const QByteArray idat = QByteArray("IDAT") + QByteArray::fromHex("789c030000000001");
  QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
  // The length counts the data without the four letters of the name: 4 + 4 + 5 = 13 here and 8 for
  // the next chunk. Lengths and checksums are made to fit, so that the claimed size is what a
  // reader has to object to.
  png += bigEndian(13) + ihdr + bigEndian(Crc32(ihdr));
  png += bigEndian(8) + idat + bigEndian(Crc32(idat));
  const QByteArray iend("IEND");
  png += bigEndian(0) + iend + bigEndian(Crc32(iend));
  return png;
}

// Encodes in memory, so that a test can cut the bytes short before they reach a file.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

TEST(VemuCliTexture, BadTexturesExitOneAndWriteNothing) {
  Workbench bench;
  // Random pixels hardly compress, so half of the encoded file really lacks a large part of the
  // picture. The fixed seed gives the same pixels on each run.
  QImage noise(128, 128, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y) {
    // The top byte is unused in Format_RGB32 and is set to 0xff, as Qt expects for opaque pixels.
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xff000000u);
  }
  const QByteArray png = encoded(noise, "png");
  const QByteArray jpeg = encoded(noise, "jpg");
  // If Qt could not write one of the formats, the cut cases below would be testing an empty file
  // instead of a broken picture.
  ASSERT_FALSE(png.isEmpty());
  ASSERT_FALSE(jpeg.isEmpty());
  bench.write("good.png", png.toStdString());

  // The two size cases reach different limits. 16385 is one more than the longest side allowed,
  // with few pixels in all. 9000 x 9000 keeps both sides within 16384, but at 4 bytes a pixel
  // needs 324000000 bytes, about 309 MiB, more than the 256 MiB allowed.
  const struct {
    const char* name;
    QString texture;
    const char* mentions;
  } cases[] = {
      {"missing", bench.path("none.png"), "no such file"},
      {"folder", bench.path(""), "not a file"},
      {"empty", bench.write("empty.png", ""), "empty"},
      {"not a picture", bench.write("text.png", "hello\n"), "not a picture"},
      {"cut short PNG", bench.write("cut.png", png.left(png.size() / 2).toStdString()), ""},
      {"cut short JPEG", bench.write("cut.jpg", jpeg.left(jpeg.size() / 2).toStdString()), ""},
      {"too wide",
       bench.write("wide.png",
                   encoded(QImage(16385, 1, QImage::Format_RGB32), "png").toStdString()),
       "too large"},
      {"too many pixels", bench.write("huge.png", pngHeaderOnly(9000, 9000).toStdString()),
       "too large"},
  };
  // The output exists beforehand with known content, so a refused run can be seen to leave it
  // alone, neither emptied nor removed.
  const QString output = bench.write("out.png", "keep");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = runTool(
        VEMU_CLI, {"texture", examplePath("globe.suf"), "-o", output, "--texture", c.texture});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    // The message must name the texture, which is the file at fault, and not the shape or the
    // output.
    EXPECT_TRUE(run.err.startsWith("vemu-cli: " + c.texture + ": ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(c.mentions))) << run.err.toStdString();
    EXPECT_EQ(readBytes(output), "keep");
  }

  // The same picture whole is taken.
  const ToolRun good = runTool(VEMU_CLI, {"texture", examplePath("globe.suf"), "-o", output,
                                          "--texture", bench.path("good.png")});
  // The uncut noise picture passes, so the cut cases fail for being cut and not for their content.
  // This run also replaces the "keep" file with a real picture.
  EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
  EXPECT_EQ(QImage(output, "png").size(), QSize(1024, 512));
}

// The picture module says what went wrong as data: the tool words it in the
// run's language, as every message about a file.
TEST(VemuCliTexture, PictureReasonsFollowTheLanguage) {
  Workbench bench;
  const QString globe = examplePath("globe.suf");
  const QString output = bench.write("out.png", "keep");
  const QString missing = bench.path("none.png");
  // 20000 x 2 is only 40000 pixels, so it is the length of the side that gets refused, and both
  // numbers must appear in the message.
  const QString huge = bench.write("huge.png", pngHeaderOnly(20000, 2).toStdString());
  const QString xyz = bench.path("p.xyz");
  const struct {
    const char* name;
    QStringList args;
    int exitCode;
    QString ja;  // the whole line
    QString en;
  } cases[] = {
      {"missing texture",
       {"texture", globe, "-o", output, "--texture", missing},
       1,
       "vemu-cli: " + missing +
           ": テクスチャの画像を読めませんでした: ファイルがありません。何も書き込んでいません。\n",
       "vemu-cli: " + missing + ": no such file; nothing written\n"},
      {"texture too large",
       {"texture", globe, "-o", output, "--texture", huge},
       1,
       "vemu-cli: " + huge +
           ": テクスチャの画像を読めませんでした: 画像が大きすぎます (20000 x 2 ピクセル。1 辺 "
           "16384 "
           "ピクセル、展開して 256 MiB まで)。何も書き込んでいません。\n",
       "vemu-cli: " + huge +
           ": the picture is too large (20000 x 2 pixels; at most 16384 a side and 256 MiB "
           "decoded); nothing written\n"},
      {"type not written",
       {"preview", globe, "-o", xyz},
       2,
       "vemu-cli: " + xyz + ": 「.xyz」の画像は書き込めません。書き込める形式: ",
       "vemu-cli: " + xyz + ": cannot write pictures of type '.xyz'; use one of: "},
      {"onto a folder",
       {"texture", globe, "-o", bench.path("")},
       1,
       "vemu-cli: " + bench.path("") + ": 画像を書き込めません。出力先はフォルダです\n",
       "vemu-cli: " + bench.path("") + ": cannot write the picture: it is a folder\n"},
  };
  for (const auto& c : cases) {
    for (const char* language : {"ja", "en"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + language);
      // The language option stands before the command, so it applies to the whole run.
      const ToolRun run = runTool(VEMU_CLI, QStringList{"--lang", language} + c.args);
      EXPECT_EQ(run.exitCode, c.exitCode);
      // The start of the line is compared, because the list of formats that ends the 'type not
      // written' message depends on what the installed Qt can write.
      EXPECT_TRUE(run.err.startsWith(std::string(language) == "ja" ? c.ja : c.en))
          << run.err.toStdString();
      EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
      // This holds for all the cases, including those whose output is another path.
      EXPECT_EQ(readBytes(output), "keep");
    }
  }
}

// A picture is written to a temporary file renamed over its target, which
// must never replace a file the command reads, nor put a plain file in the
// place of a device, a pipe or a folder.
TEST(VemuCliPictures, NeverReplaceAnInputOrSomethingThatIsNotAFile) {
  Workbench bench;
  const std::string shapeBytes = readBytes(examplePath("globe.suf"));
  // The commands get a copy of the example as input, so a run that did overwrite its input would
  // not damage the example itself.
  const QString shape = bench.write("shape", shapeBytes);
  const QByteArray png = encoded(QImage(8, 8, QImage::Format_RGB32), "png");
  const QString texture = bench.write("texture.png", png.toStdString());
  const QString fifo = bench.path("fifo.png");
  // Nobody reads from this pipe, so a tool that opened it for plain writing would wait for a
  // reader. The refusal has to come from looking at the kind of file first.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const QString folder = bench.path("folder.png");
  ASSERT_TRUE(QDir().mkdir(folder));

  const struct {
    const char* name;
    QStringList args;
    int exitCode;
    const char* mentions;
  } cases[] = {
      {"preview onto its shape", {"preview", shape, "-o", shape}, 2, "is the input file"},
      {"texture onto its shape", {"texture", shape, "-o", shape}, 2, "is the input file"},
      {"texture onto its picture",
       {"texture", shape, "-o", texture, "--texture", texture},
       2,
       "is the texture picture"},
      {"preview onto a pipe", {"preview", shape, "-o", fifo}, 1, "not a regular file"},
      {"texture onto a folder", {"texture", shape, "-o", folder}, 1, "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = runTool(VEMU_CLI, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.err.contains(QLatin1String(c.mentions))) << run.err.toStdString();
    // The inputs are compared after each case, so a damaged file is reported under the case that
    // caused it and not at the end.
    EXPECT_EQ(readBytes(shape), shapeBytes);
    EXPECT_EQ(readBytes(texture), png.toStdString());
    // A rename over the pipe would have left a plain file under its name.
    EXPECT_EQ(QFileInfo(fifo).isFile(), false);
    EXPECT_TRUE(QFileInfo(folder).isDir());
  }
  // QDir::System is needed for the pipe to be listed at all. The list is compared as a whole, so a
  // temporary file left behind under a visible name would show up as a fifth entry.
  EXPECT_EQ(QDir(bench.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            (QStringList{"fifo.png", "folder.png", "shape", "texture.png"}));
}

TEST(VemuCliPictures, DashWritesAPngToStandardOutput) {
  for (const QString& command : {QString("preview"), QString("texture")}) {
    SCOPED_TRACE(command.toStdString());
    const ToolRun run = runTool(VEMU_CLI, {command, examplePath("globe.suf"), "-o", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The hint goes to standard error, which leaves standard output to the picture. The preview
    // converts nothing and has no hint to give.
    EXPECT_EQ(run.err, command == "preview" ? QString() : globeHint());
    QImage image;
    // The bytes are read strictly as PNG, so any text printed ahead of the picture would hide its
    // signature and fail the load.
    EXPECT_TRUE(image.loadFromData(run.out, "png"));
    EXPECT_EQ(image.size(), command == "preview" ? QSize(532, 535) : QSize(1024, 512));
  }
}

}  // namespace
}  // namespace vemu::app
