// Benchmarks of the shape library and the converter on generated shapes.
// Inputs are made in code (see bench_shape.h) at a few sizes; the files go
// to the temporary folder and are removed at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_shape.h"
#include "core/attribute_selection.h"
#include "core/preview.h"
#include "core/remap.h"
#include "core/sphere_fit.h"
#include "core/texture_view.h"
#include "zark/kept_layout.h"
#include "zark/number_parse.h"
#include "zark/number_text.h"
#include "zark/parallel.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/shape_writer.h"
#include "zark/token_reader.h"

namespace fs = std::filesystem;

namespace {

// One generated file per size and line end, made on first use.
const std::string& shapeFile(std::size_t vertices,
                             vemu::bench::LineEnd eol = vemu::bench::LineEnd::kCrLf) {
  static std::map<std::pair<std::size_t, int>, std::string> files;
  auto& path = files[{vertices, static_cast<int>(eol)}];
  if (path.empty()) {
    path = (fs::temp_directory_path() /
            ("vemu-bench-" + std::to_string(::getpid()) + "-" + std::to_string(vertices) + "-" +
             std::to_string(static_cast<int>(eol)) + ".suf"))
               .string();
    vemu::bench::writeShapeFile(path, vertices, eol);
  }
  return path;
}

struct Cleanup {
  ~Cleanup() {
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("vemu-bench-" + std::to_string(::getpid()) + "-", 0) == 0)
        fs::remove(entry.path());
    }
  }
} cleanup;

void setBytes(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_TokenReader(benchmark::State& state) {
  const auto eol = static_cast<vemu::bench::LineEnd>(state.range(1));
  const std::string& path = shapeFile(static_cast<std::size_t>(state.range(0)), eol);
  for (auto _ : state) {
    vemu::resetTokenReader();
    std::size_t tokens = 0;
    while (!vemu::readTokenView(path).empty()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  setBytes(state, path);
}
BENCHMARK(BM_TokenReader)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1, 2}})
    ->ArgNames({"vertices", "eol"})
    ->Unit(benchmark::kMillisecond);

void BM_LoadShape(benchmark::State& state) {
  const std::string& path = shapeFile(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    vemu::ShapePtr shape(vemu::LoadShape(path));
    benchmark::DoNotOptimize(shape.get());
  }
  setBytes(state, path);
}
BENCHMARK(BM_LoadShape)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The load on the calling thread alone, whatever the machine has: the
// yardstick for the window's open, which should cost little more.
void BM_LoadShapeOneThread(benchmark::State& state) {
  const std::string& path = shapeFile(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    vemu::ShapePtr shape(vemu::LoadShape(path, 1));
    benchmark::DoNotOptimize(shape.get());
  }
  setBytes(state, path);
}
BENCHMARK(BM_LoadShapeOneThread)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShapeOneThread)
    ->Name("BM_FirstLoadShapeOneThread")
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same load noting where each V number stands, as convert --keep-layout
// loads.
void BM_LoadShapeNotingV(benchmark::State& state) {
  vemu::KeptLayoutInput input =
      vemu::KeptLayoutInput::file(shapeFile(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    vemu::KeptLayoutRecording recording(input);
    vemu::ShapePtr shape(vemu::LoadShape(input.loadPath()));
    benchmark::DoNotOptimize(shape.get());
  }
  setBytes(state, shapeFile(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_LoadShapeNotingV)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SaveShape(benchmark::State& state) {
  const std::string& path = shapeFile(static_cast<std::size_t>(state.range(0)));
  vemu::ShapePtr shape(vemu::LoadShape(path));
  const std::string out = path + ".out";
  for (auto _ : state) {
    if (!vemu::SaveShape(out, shape.get())) state.SkipWithError("save failed");
  }
  setBytes(state, out);
  fs::remove(out);
}
BENCHMARK(BM_SaveShape)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Kind 0: numbers as exporters write them (15 significant digits or fewer),
// whose shortest digits are the text; kind 1: full-precision results of a
// computation (17 digits), which take the exact rounding route. Kinds 2 and
// 3: the same at magnitudes of 1E-40 .. 1E-9, what trigonometry leaves of a
// zero ("6.12323399573677E-17"), common in real files.
std::vector<double> numberValues(std::int64_t kind) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> uniform(-10.0, 10.0);
  std::uniform_int_distribution<int> smallPower(-40, -10);
  std::vector<double> values(4096);
  for (double& value : values) {
    value = uniform(random);
    if (kind >= 2) value *= std::pow(10.0, smallPower(random));
    if (kind % 2 == 0) value = vemu::parseNumber(vemu::NumberText(value, '.'));
  }
  return values;
}

void BM_NumberText(benchmark::State& state) {
  const std::vector<double> values = numberValues(state.range(0));
  char buffer[vemu::kNumberTextMax];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vemu::numberTextTo(buffer, values[i++ & 4095], '.'));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_NumberText)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// Reading the texts of kind 0 and kind 2 above.
void BM_NumberParse(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double value : numberValues(state.range(0))) texts.push_back(vemu::NumberText(value, '.'));
  std::size_t i = 0;
  double value = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vemu::tryParseNumber(texts[i++ & 4095], value));
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_NumberParse)->Arg(0)->Arg(2);

// A model with its attribute list filled (all selected) and its range.
struct Selection {
  vemu::ShapePtr shape;
  vemu::app::AttributeRows rows;
  vemu::app::UVRange range;
  explicit Selection(std::size_t vertices) : shape(vemu::LoadShape(shapeFile(vertices))) {
    vemu::app::FillAttributeList(shape.get(), rows);
    vemu::app::ComputeUVRange(rows, range);
  }
};

void BM_RemapSelected(benchmark::State& state) {
  Selection selection(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Each pass converts the values of the last: the same work every time.
    vemu::app::RemapSelected(selection.rows, selection.range);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RemapSelected)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// The remap on one core and on two, the threaded path taken at every size
// here: the size from which the second thread pays is the remap's
// threshold. Wall time, as the work is on two threads.
void BM_RemapOnCores(benchmark::State& state) {
  Selection selection(static_cast<std::size_t>(state.range(0)));
  vemu::detail::setUsableCoresForTesting(static_cast<unsigned>(state.range(1)));
  vemu::app::detail::setParallelRemapForTesting(1, 0);
  for (auto _ : state) {
    vemu::app::RemapSelected(selection.rows, selection.range);
  }
  vemu::detail::setUsableCoresForTesting(0);
  vemu::app::detail::setParallelRemapForTesting(0, 0);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RemapOnCores)
    ->ArgsProduct({{20'000, 50'000, 100'000, 1'000'000}, {1, 2}})
    ->ArgNames({"vertices", "cores"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The text of a converted model, without the disk: the canonical layout that
// SaveShape writes (kept:0) against the input's own text with only the
// changed V numbers written anew (kept:1), which copies the input again. The
// load notes the places of the V numbers in both cases; it is not measured.
class NullSink final : public vemu::TextSink {
 public:
  bool write(const char* data, std::size_t size) noexcept override {
    benchmark::DoNotOptimize(data);
    bytes += size;
    return true;
  }
  std::size_t bytes = 0;
};

void BM_ConvertedText(benchmark::State& state) {
  const auto vertices = static_cast<std::size_t>(state.range(0));
  const bool kept = state.range(1) != 0;
  vemu::KeptLayoutInput input = vemu::KeptLayoutInput::file(shapeFile(vertices));
  vemu::ShapePtr shape;
  {
    vemu::KeptLayoutRecording recording(input);
    shape.reset(vemu::LoadShape(input.loadPath()));
  }
  vemu::app::AttributeRows rows;
  vemu::app::UVRange range;
  vemu::app::FillAttributeList(shape.get(), rows);
  vemu::app::ComputeUVRange(rows, range);
  vemu::app::RemapSelected(rows, range);
  std::size_t bytes = 0;
  for (auto _ : state) {
    NullSink sink;
    vemu::KeptLayoutResult result;
    const bool written = kept ? vemu::writeKeptLayoutText(input, shape.get(), sink, result)
                              : vemu::writeShapeText(shape.get(), sink);
    if (!written) state.SkipWithError("the text could not be made");
    bytes += sink.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ConvertedText)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"vertices", "kept"})
    ->Unit(benchmark::kMillisecond);

// The canonical text into memory on one core and on two, the threaded path
// taken at every size here: the size from which the second thread pays is
// the writer's threshold. Wall time, as the work is on two threads.
void BM_ShapeText(benchmark::State& state) {
  const vemu::ShapePtr shape(vemu::LoadShape(shapeFile(static_cast<std::size_t>(state.range(0)))));
  vemu::detail::setUsableCoresForTesting(static_cast<unsigned>(state.range(1)));
  vemu::detail::setParallelTextForTesting(1, static_cast<std::size_t>(state.range(2)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    NullSink sink;
    if (!vemu::writeShapeText(shape.get(), sink)) state.SkipWithError("not written");
    bytes += sink.bytes;
  }
  vemu::detail::setUsableCoresForTesting(0);
  vemu::detail::setParallelTextForTesting(0, 0);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ShapeText)
    ->ArgsProduct({{20'000, 50'000, 100'000, 1'000'000}, {1, 2}, {0}})
    ->ArgsProduct({{1'000'000}, {2}, {512, 1024, 4096, 8192}})
    ->ArgNames({"vertices", "cores", "segment"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_FillAttributeListAndRange(benchmark::State& state) {
  Selection selection(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    vemu::app::FillAttributeList(selection.shape.get(), selection.rows);
    vemu::app::ComputeUVRange(selection.rows, selection.range);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FillAttributeListAndRange)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// The geometry of one view without pixels: bounds, scales, integer points.
class NullCanvas final : public vemu::app::Canvas {
 public:
  int width() const override { return 256; }
  int height() const override { return 256; }
  void fill(vemu::app::Color) override {}
  void setBrushColor(vemu::app::Color) override {}
  void setPenColor(vemu::app::Color) override {}
  void polygon(const vemu::app::Point* points, std::size_t count) override {
    if (count != 0) benchmark::DoNotOptimize(points[count - 1]);
  }
};

void BM_RenderViewGeometry(benchmark::State& state) {
  Selection selection(static_cast<std::size_t>(state.range(0)));
  NullCanvas canvas;
  for (auto _ : state) vemu::app::RenderView(canvas, selection.rows, vemu::app::vkXZ);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RenderViewGeometry)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The geometry of the three views together, as the window draws them.
void BM_RenderViewsGeometry(benchmark::State& state) {
  Selection selection(static_cast<std::size_t>(state.range(0)));
  NullCanvas xy, xz, yz;
  for (auto _ : state) vemu::app::RenderViews({&xy, &xz, &yz}, selection.rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RenderViewsGeometry)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The texture check: before and after of the selection at 512 x 512 each, the
// built-in texture, the default view.
void BM_TextureBeforeAndAfter(benchmark::State& state) {
  Selection selection(static_cast<std::size_t>(state.range(0)));
  const vemu::app::PixelImage texture = vemu::app::builtinTexture();
  vemu::app::PixelImage target;
  target.width = 512;
  target.height = 512;
  vemu::app::TextureRenderOptions options;
  options.sphere = vemu::app::sphereOfRange(selection.range, vemu::app::SphereExtent::kClassic);
  for (auto _ : state) {
    for (const auto source : {vemu::app::UvSource::kModel, vemu::app::UvSource::kConverted}) {
      options.source = source;
      vemu::app::renderTextureView(target, selection.rows, texture, options);
      benchmark::DoNotOptimize(target.pixels.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextureBeforeAndAfter)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
