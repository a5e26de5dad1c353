// The window's open command on large files: load, list, range and the three
// previews drawn with QPainter, through the same command logic the window
// runs, with a view that has real bitmaps but no widgets.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_shape.h"
#include "core/main_commands.h"
#include "core/main_view.h"
#include "qimage_canvas.h"
#include "vemu_mainform.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the window so the command logic runs with no widgets: both file dialogs answer as
// if cancelled, questions get "no", and range texts are dropped. What the commands show is kept in
// members, which the benchmarks and the commands can read back.
class BitmapView final : public vemu::app::MainView {
 public:
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& text) override { caption_ = text; }
  std::optional<std::string> runOpenDialog() override { return std::nullopt; }
  std::string openDialogFileName() const override { return {}; }
  void setOpenDialogFileName(const std::string&) override {}
  std::optional<std::string> runSaveDialog() override { return std::nullopt; }
  std::string saveDialogFileName() const override { return {}; }
  void setSaveDialogFileName(const std::string&) override {}
  void setGoEnabled(bool) override {}
  void showAttributeRows(const vemu::app::AttributeRows& rows) override {
    showAttributeSelection(rows);
  }
  // Resizes to the new row count before copying the flags, so no row of an earlier file lingers in
  // what attributeSelection() returns.
  void showAttributeSelection(const vemu::app::AttributeRows& rows) override {
    selected_.assign(rows.rowCount(), false);
    for (std::size_t r = 0; r < rows.rowCount(); ++r) selected_[r] = rows.isRowSelected(r);
  }
  std::vector<bool> attributeSelection() const override { return selected_; }
  void setRangeText(vemu::app::RangeField, const std::string&) override {}
  // The kind is used directly as an array index with no range check, so its values must stay
  // within 0 to 2.
  vemu::app::Canvas& viewCanvas(vemu::app::TViewKind kind) override { return *canvases_[kind]; }
  // Nothing here displays the image, so DoNotOptimize makes it count as used and keeps the drawing
  // from being discarded.
  void showView(vemu::app::TViewKind kind) override {
    benchmark::DoNotOptimize(canvases_[kind]->image());
  }
  void showMessage(const std::string& text) override { message_ = text; }
  bool askYesNo(const std::string&) override { return false; }
  const std::string& message() const { return message_; }

 private:
  std::string caption_;
  std::string message_;
  std::vector<bool> selected_;
  std::unique_ptr<vemu::app::QImageCanvas> canvases_[3] = {
      std::make_unique<vemu::app::QImageCanvas>(256, 256),
      std::make_unique<vemu::app::QImageCanvas>(256, 256),
      std::make_unique<vemu::app::QImageCanvas>(256, 256)};
};

// The process id and the vertex count keep parallel runs and the two sizes apart, as in
// vemu-bench-window-4242-100000.suf. The caller removes the file.
std::string makeFile(std::size_t vertices) {
  const std::string path =
      (fs::temp_directory_path() / ("vemu-bench-window-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(vertices) + ".suf"))
          .string();
  vemu::bench::writeShapeFile(path, vertices, vemu::bench::LineEnd::kCrLf);
  return path;
}

// The whole open command: what the user waits for after choosing a file.
void BM_OpenCommand(benchmark::State& state) {
  // Written before the loop, so generating the shape is not timed.
  const std::string path = makeFile(static_cast<std::size_t>(state.range(0)));
  BitmapView view;
  vemu::app::MainCommands commands(view);
  commands.FormCreate();
  commands.FormShow();
  for (auto _ : state) {
    commands.OpenFile(path);
    // The view never clears its message, so text left by FormCreate or FormShow would also mark
    // the run as failed.
    if (!view.message().empty()) state.SkipWithError(view.message().c_str());
  }
  fs::remove(path);
}
BENCHMARK(BM_OpenCommand)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The first open of a process, run alone (bench/window_open.sh): every page
// of the model and the previews is faulted in, as when the program has
// just started, and the previews' stamps are learned.
BENCHMARK(BM_OpenCommand)
    ->Name("BM_FirstOpenCommand")
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The three previews alone, as after a change of the selection.
void BM_RenderPreviewsQPainter(benchmark::State& state) {
  const std::string path = makeFile(static_cast<std::size_t>(state.range(0)));
  BitmapView view;
  vemu::app::MainCommands commands(view);
  commands.FormCreate();
  commands.FormShow();
  // Loading happens once outside the loop, leaving just the click handler in the measured time.
  commands.OpenFile(path);
  for (auto _ : state) commands.AttributeListClick();
  fs::remove(path);
}
BENCHMARK(BM_RenderPreviewsQPainter)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The real window opening a file as the user does: the longest time its
// event loop went unturned (counter longest_block_ms; the goal is under
// 50 ms), measured by a timer due every millisecond.
void BM_WindowOpenLongestBlock(benchmark::State& state) {
  // Qt allows one application object per process, while this function runs for several sizes. The
  // platform must be set before construction, and argc and argv are static because QApplication
  // keeps referring to them.
  if (QApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vemu-bench-window";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
  }
  const std::string path = makeFile(static_cast<std::size_t>(state.range(0)));
  vemu::app::TVemu_mainform form;
  std::string message;
  form.setMessageSink([&message](const QString& text) { message = text.toStdString(); });
  form.show();
  // Handles the events of the first show now, so they don't count towards the first measured gap.
  QApplication::processEvents();
  double longestMs = 0;
  for (auto _ : state) {
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setInterval(1);
    // Ticks at 1, 2 and 40 ms give gaps of 1, 1 and 38, so the maximum becomes 38.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestMs = std::max(longestMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    tick.start();
    form.openPath(QString::fromStdString(path));
    // Covers the stretch after the last tick. If openPath never turns the event loop, no tick
    // fires and this is its whole duration.
    longestMs = std::max(longestMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    if (!message.empty()) state.SkipWithError(message.c_str());
  }
  state.counters["longest_block_ms"] = longestMs;
  fs::remove(path);
}
// The pass count is fixed at two instead of being chosen from the elapsed time; the counter holds
// the worst gap of both.
BENCHMARK(BM_WindowOpenLongestBlock)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
