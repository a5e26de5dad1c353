#pragma once

// Test doubles for the converter's logic: a canvas that records its calls,
// a scripted main view, temporary folders, and models from inline text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/attribute_selection.h"
#include "core/canvas.h"
#include "core/main_view.h"
#include "zark/shape_model.h"
#include "zark/shape_reader.h"

namespace vemu::app::testing {

// A model from shape text; fails the test when the text holds no model.
inline ShapePtr loadText(std::string_view text) {
  ShapePtr shape(loadShapeFromBytes(text));
  EXPECT_NE(shape, nullptr) << "fixture text did not load";
  return shape;
}

// Records every call; polygons keep their points.
class RecordingCanvas final : public Canvas {
 public:
  explicit RecordingCanvas(int width = 256, int height = 256) : width_(width), height_(height) {}

  int width() const override { return width_; }
  int height() const override { return height_; }
  void fill(Color color) override { calls.push_back("fill " + hex(color)); }
  void setBrushColor(Color color) override { calls.push_back("brush " + hex(color)); }
  void setPenColor(Color color) override { calls.push_back("pen " + hex(color)); }
  void polygon(const Point* points, std::size_t count) override {
    calls.push_back("polygon " + std::to_string(count));
    polygons.emplace_back(points, points + count);
  }

  void reset() {
    calls.clear();
    polygons.clear();
  }

  std::vector<std::string> calls;
  std::vector<std::vector<Point>> polygons;

 private:
  static std::string hex(Color c) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c));
    return text;
  }
  int width_;
  int height_;
};

// The attribute list of FakeMainView: what the commands showed, and the
// selection as the user leaves it (setRowSelected), which the commands take
// at the next AttributeListClick.
struct FakeAttributeList {
  std::size_t rowCount() const { return names.size(); }
  const std::string& rowName(std::size_t row) const { return names.at(row); }
  bool isRowSelected(std::size_t row) const { return selected.at(row); }
  void setRowSelected(std::size_t row, bool isSelected) { selected.at(row) = isSelected; }

  std::vector<std::string> names;
  std::vector<bool> selected;
};

// A main view with scripted dialog answers. Every call that changes what the
// user sees goes to `log`, in order.
class FakeMainView final : public MainView {
 public:
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& text) override {
    caption_ = text;
    log.push_back("caption " + text);
  }

  std::optional<std::string> runOpenDialog() override {
    log.push_back("open dialog");
    return answer(openAnswers, openProposed);
  }
  std::string openDialogFileName() const override { return openProposed; }
  void setOpenDialogFileName(const std::string& path) override { openProposed = path; }

  std::optional<std::string> runExportDialog(const std::string& proposed) override {
    log.push_back("export dialog proposing " + proposed);
    std::string kept = proposed;
    return answer(exportAnswers, kept);
  }
  std::optional<std::string> runSaveDialog() override {
    log.push_back("save dialog proposing " + saveProposed);
    return answer(saveAnswers, saveProposed);
  }
  std::string saveDialogFileName() const override { return saveProposed; }
  void setSaveDialogFileName(const std::string& path) override { saveProposed = path; }

  void setGoEnabled(bool enabled) override {
    goEnabled = enabled;
    log.push_back(enabled ? "go on" : "go off");
  }

  void showAttributeRows(const AttributeRows& rows) override {
    list.names.clear();
    for (std::size_t r = 0; r < rows.rowCount(); ++r) list.names.push_back(rows.rowName(r));
    showAttributeSelection(rows);
  }
  void showAttributeSelection(const AttributeRows& rows) override {
    list.selected.assign(rows.rowCount(), false);
    for (std::size_t r = 0; r < rows.rowCount(); ++r) list.selected[r] = rows.isRowSelected(r);
  }
  std::vector<bool> attributeSelection() const override { return list.selected; }

  void setRangeText(RangeField field, const std::string& text) override {
    static const char* const kNames[] = {"UMin", "VMin", "UMax", "VMax"};
    range[field] = text;
    log.push_back(std::string("field ") + kNames[static_cast<int>(field)] + " " + text);
  }

  Canvas& viewCanvas(TViewKind kind) override { return canvases[kind]; }
  void showView(TViewKind kind) override {
    static const char* const kNames[] = {"XY", "XZ", "YZ"};
    log.push_back(std::string("show ") + kNames[kind]);
  }

  // Kept apart from `log`, with the log's length at each call, so the
  // sequences other tests pin stay as they are.
  void setBusy(bool isBusy) override { busy.emplace_back(isBusy, log.size()); }

  void showMessage(const std::string& text) override {
    messages.push_back(text);
    log.push_back("message " + text);
  }

  bool askYesNo(const std::string& question) override {
    log.push_back("ask " + question);
    if (yesNoAnswers.empty()) return false;
    const bool yes = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return yes;
  }

  // Runs the step here; with cancelSteps set, as if the user had pressed
  // Cancel at once. What each step reported goes to `steps`.
  void runLongStep(StepProgress& progress, const std::function<void()>& work) override {
    if (cancelSteps) progress.watch.stopRequested = true;
    const StepPhase first = progress.phase;
    work();
    steps.push_back({first, progress.phase, progress.watch.done, progress.total});
  }
  struct Step {
    StepPhase first, last;
    std::uint64_t done, total;
  };

  // Kept apart from `log`, as the busy calls are.
  void showStatus(const std::string& text) override { statuses.push_back(text); }

  // Answers of the dialogs, taken front first; nullopt is a cancel. An empty
  // queue cancels too.
  std::deque<std::optional<std::string>> openAnswers;
  std::deque<std::optional<std::string>> saveAnswers;
  std::deque<bool> yesNoAnswers;  // an empty queue answers No
  std::vector<std::string> statuses;
  bool cancelSteps = false;
  std::vector<Step> steps;  // the long steps that ran to their end
  std::deque<std::optional<std::string>> exportAnswers;

  std::string openProposed;
  std::string saveProposed;
  bool goEnabled = false;
  FakeAttributeList list;
  std::map<RangeField, std::string> range{{RangeField::kUMin, "0"},
                                          {RangeField::kVMin, "0"},
                                          {RangeField::kUMax, "0"},
                                          {RangeField::kVMax, "0"}};
  RecordingCanvas canvases[3];
  std::vector<std::string> messages;
  std::vector<std::string> log;
  std::vector<std::pair<bool, std::size_t>> busy;

  std::vector<std::string> rowNames() const {
    std::vector<std::string> names;
    for (std::size_t r = 0; r < list.rowCount(); ++r) names.push_back(list.rowName(r));
    return names;
  }
  bool allRowsSelected() const {
    for (std::size_t r = 0; r < list.rowCount(); ++r) {
      if (!list.isRowSelected(r)) return false;
    }
    return true;
  }

 private:
  static std::optional<std::string> answer(std::deque<std::optional<std::string>>& answers,
                                           std::string& proposed) {
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> a = answers.front();
    answers.pop_front();
    // A dialog keeps the path chosen last as its proposed name.
    if (a) proposed = *a;
    return a;
  }

  std::string caption_;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vemu-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vemu::app::testing
