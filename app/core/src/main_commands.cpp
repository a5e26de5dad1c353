#include "core/main_commands.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/conversion.h"
#include "core/messages.h"
#include "core/shape_export.h"
#include "core/texts.h"
#include "zark/errors.h"
#include "zark/number_text.h"
#include "zark/work_watch.h"

namespace vemu::app {
namespace {

// The size of the file at `path` for a reading step's progress; 0 when not
// known.
std::uint64_t openedSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// Tells the view a long step is under way for as long as it lives.
class BusyScope {
 public:
  explicit BusyScope(MainView& view) : view_(view) { view_.setBusy(true); }
  ~BusyScope() { view_.setBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  MainView& view_;
};

// The reader counts its bytes, and stops, for this watch alone while it
// lives.
class LoadWatching {
 public:
  explicit LoadWatching(WorkWatch& watch) { setLoadWatch(&watch); }
  ~LoadWatching() { setLoadWatch(nullptr); }
  LoadWatching(const LoadWatching&) = delete;
  LoadWatching& operator=(const LoadWatching&) = delete;
};

}  // namespace

std::string loadFailedMessage(const std::string& path, const std::string& reason) {
  return text(TextId::kCouldNotOpen, Language::kJapanese, {nameForMessage(path), reason});
}

std::string noObjectMessage() { return text(TextId::kNoObject, Language::kJapanese); }

MainCommands::MainCommands(MainView& view) : view_(view) {}

MainCommands::~MainCommands() {
  state_.Rows.clear();
  state_.CurrentShape.reset();
}

// The one place where a command's errors end: as the toolkit's default
// handler does, the message is shown and the event loop goes on.
template <typename F>
void MainCommands::runCommand(F&& steps) {
  cancelled_ = false;
  try {
    steps();
  } catch (const std::exception& error) {
    view_.showMessage(errorText(error, language_));
  }
}

void MainCommands::FormCreate() {
  state_.BaseCaption = kDesignedCaption;
  view_.setCaption(state_.BaseCaption);
  view_.setGoEnabled(false);  // Go needs a model
}

void MainCommands::FormShow() {
  runCommand([this] {
    UpdateCaption();
    ClearViews();
  });
}

void MainCommands::UpdateCaption() {
  if (!state_.CurrentFileName.empty()) {
    view_.setCaption(std::string("Vemu ") + kVersionText + " - " + state_.CurrentFileName);
  } else {
    view_.setCaption(state_.BaseCaption + kVersionText);
  }
}

void MainCommands::OpenSufClick() {
  runCommand([this] {
    const std::string proposed = view_.openDialogFileName();
    const std::optional<std::string> path = view_.runOpenDialog();
    if (!path) return;
    openFileSteps(*path);
    // A cancelled open leaves even the dialog's proposal as it was.
    if (cancelled_) view_.setOpenDialogFileName(proposed);
  });
}

void MainCommands::OpenFile(const std::string& path) {
  runCommand([this, &path] { openFileSteps(path); });
}

void MainCommands::releaseModel() {
  // The rows point into the model: they go first.
  state_.Rows.clear();
  view_.showAttributeRows(state_.Rows);
  state_.CurrentShape.reset();
  state_.OpenedText.reset();
  state_.OpenedFileName.clear();
  view_.setGoEnabled(false);
  ClearViews();
  // No range is shown without a shape, so a failed open cannot pass off the
  // last file's range as its own.
  for (const RangeField field :
       {RangeField::kUMin, RangeField::kVMin, RangeField::kUMax, RangeField::kVMax}) {
    view_.setRangeText(field, {});
  }
  state_.CurrentFileName.clear();
  UpdateCaption();
}

void MainCommands::openFileSteps(const std::string& path) {
  // The load fills rows of its own, so that a cancelled load leaves the
  // window as it was; they take the old model's place after.
  AttributeRows rows;
  OpenResult opened;
  std::optional<KeptLayoutInput> text;
  StepProgress progress(StepPhase::kReading, openedSize(path));
  try {
    const BusyScope busy(view_);
    view_.runLongStep(progress, [&] {
      const LoadWatching watching(progress.watch);
      // The file is held open, so that a Go keeping the layout copies the
      // very text the model came from, whichever choice is made after the
      // open. The places of its V numbers are noted only by such a Go: the
      // open is a plain load.
      text.emplace(KeptLayoutInput::file(path));
      opened = openShape(text->error() == 0 ? text->loadPath() : path, rows);
    });
  } catch (const WorkStopped&) {
    cancelled_ = true;  // nothing changes
    return;
  }
  // Everything of the old model is gone before the new one is shown, so a
  // load that failed leaves nothing behind that points into it.
  releaseModel();
  if (opened.status != OpenStatus::kOpened) {
    view_.showMessage(loadFailedMessage(path, opened, language_));
    return;
  }
  state_.Rows = std::move(rows);
  view_.showAttributeRows(state_.Rows);
  state_.CurrentShape = std::move(opened.shape);
  state_.convertedHere = false;
  state_.OpenedText = std::move(text);
  state_.OpenedFileName = path;
  state_.CurrentFileName = path;
  UpdateCaption();
  view_.setGoEnabled(true);
  renderPreviewsAndRange();
  view_.fileOpened(path);
}

void MainCommands::AllSelectClick() {
  runCommand([this] {
    SelectAllRows(state_.Rows);
    view_.showAttributeSelection(state_.Rows);
    RenderPreviews();
  });
}

void MainCommands::AttributeListClick() {
  runCommand([this] {
    const std::vector<bool> chosen = view_.attributeSelection();
    for (std::size_t r = 0; r < state_.Rows.rowCount(); ++r) {
      state_.Rows.setRowSelected(r, r < chosen.size() && chosen[r]);
    }
    RenderPreviews();
  });
}

void MainCommands::GoClick() {
  runCommand([this] { goSteps(); });
}

void MainCommands::goSteps() {
  if (!state_.CurrentShape) return;  // never write a file from an absent model
  // A second conversion bends V again, which is almost never meant.
  if (state_.convertedHere && !view_.askYesNo(text(TextId::kWindowConvertAgain, language_))) {
    return;
  }
  // Propose the path last opened or last saved.
  view_.setSaveDialogFileName(view_.openDialogFileName());
  const std::optional<std::string> chosen = view_.runSaveDialog();
  if (!chosen) return;
  const std::string& path = *chosen;
  // The range stays that of the open, so a second Go converts again with it.
  const SphereFit fit = fitSphere();
  // Counted before the V values change: the status line says what was done.
  const ConversionSummary summary = summarizeConversion(state_.Rows, fit);
  SaveFailure why;
  KeptLayoutResult copied;
  bool saved = false;
  // Keeping the layout, the first Go reads the file again to note where its
  // V numbers stand, as the first part of its step.
  const bool noteFirst = keepLayout_ && state_.OpenedText && state_.OpenedText->error() == 0 &&
                         state_.OpenedText->vNumbersNoted() == 0;
  StepProgress progress(noteFirst ? StepPhase::kReading : StepPhase::kConverting,
                        noteFirst ? openedSize(state_.OpenedFileName) : summary.vertices);
  try {
    const BusyScope busy(view_);
    view_.runLongStep(progress, [&] {
      if (!keepLayout_) {
        saved = convertAndSave(path, state_.CurrentShape.get(), state_.Rows, fit.sphere, 1, why,
                               OnSaveFailure::kRestore, nullptr, 0, &progress);
      } else if (state_.OpenedText && state_.OpenedText->error() == 0) {
        if (noteFirst) {
          {
            const LoadWatching watching(progress.watch);
            copied.problem = noteVNumbersAgain(*state_.OpenedText, copied);
          }
          if (copied.problem != KeptLayoutProblem::kNone) return;
          progress.watch.done = 0;
          progress.total = summary.vertices;
          progress.phase = StepPhase::kConverting;
        }
        saved = convertAndSaveKeepingLayout(path, *state_.OpenedText, state_.CurrentShape.get(),
                                            state_.Rows, fit.sphere, 1, why, copied,
                                            OnSaveFailure::kRestore, &progress);
      } else {
        // The open could not keep a copy of its input (a pipe's bytes).
        copied.problem = KeptLayoutProblem::kInputUnreadable;
        copied.errnoValue = state_.OpenedText ? state_.OpenedText->error() : 0;
      }
    });
  } catch (const WorkStopped&) {
    // Cancelled before the save: the V values are back, no file written.
    cancelled_ = true;
    return;
  }
  if (!saved) {
    // The values are back as they were and the caption keeps naming the
    // file the model came from, so a retry under another name is a first Go.
    view_.showMessage(copied.problem != KeptLayoutProblem::kNone
                          ? keptLayoutFailedMessage(state_.OpenedFileName, path, copied, language_)
                          : saveFailedMessage(path, why, language_));
    return;
  }
  state_.convertedHere = true;
  state_.CurrentFileName = path;
  view_.setOpenDialogFileName(path);
  UpdateCaption();
  view_.showStatus(goStatusText(summary, fit, path, language_, decimalSeparator_));
}

void MainCommands::ExportClick(const ExportChoices& choices) {
  runCommand([this, &choices] { exportSteps(choices); });
}

void MainCommands::exportSteps(const ExportChoices& choices) {
  if (!state_.CurrentShape) {
    view_.showMessage(text(TextId::kExportNoShape, language_));
    return;
  }
  // Proposed: the shape's file under the .glb name.
  std::string proposed = view_.openDialogFileName();
  if (const std::size_t dot = proposed.rfind('.');
      dot != std::string::npos && proposed.find('/', dot) == std::string::npos) {
    proposed.resize(dot);
  }
  if (!proposed.empty()) proposed += ".glb";
  const std::optional<std::string> chosen = view_.runExportDialog(proposed);
  if (!chosen) return;
  const std::string& path = *chosen;
  const std::optional<ExportFormat> format = exportFormatOfPath(path);
  if (!format) {
    view_.showMessage(text(TextId::kExportUnknownFormat, language_, {nameForMessage(path)}));
    return;
  }
  // The model as it stands: no conversion before writing.
  const SphereFit fit = fitSphere();
  ExportRequest request;
  request.format = *format;
  request.sphere = fit.sphere;
  request.passes = 0;
  request.units = uvUnitsFor(choices.units, fit.units);
  request.texturedRange = fit.texturedRange;
  request.generator = choices.generator;
  if (!choices.texturePath.empty() && choices.texture != nullptr) {
    ExportPicture picture;
    picture.path = choices.texturePath;
    picture.width = choices.texture->width;
    picture.height = choices.texture->height;
    const ExportPictureProblem problem = readExportPictureBytes(
        *format, [&](std::string& bytes) { return view_.encodePng(*choices.texture, bytes); },
        picture);
    if (problem != ExportPictureProblem::kNone) {
      const TextId id =
          problem == ExportPictureProblem::kUnreadable     ? TextId::kExportTextureUnreadable
          : problem == ExportPictureProblem::kNotPngOrJpeg ? TextId::kExportTextureNotPngOrJpeg
                                                           : TextId::kExportTextureNotConverted;
      view_.showMessage(text(id, language_, {nameForMessage(picture.path)}));
      return;
    }
    request.pictures.push_back(std::move(picture));
    request.pictureForAll = 0;
  }
  // The files are written aside into a group and put in place together at
  // its commit; a cancel before then takes them back (the group discards
  // what still waits), so nothing is written.
  SaveGroup files;
  ExportResult result;
  StepProgress progress(StepPhase::kExporting, 0);
  try {
    const BusyScope busy(view_);
    view_.runLongStep(progress, [&] {
      result = exportShape(path, state_.CurrentShape.get(), state_.Rows, request, &files, 0);
      if (!result.ok()) return;
      if (progress.watch.stopRequested) throw WorkStopped();
      progress.phase = StepPhase::kSaving;
      for (const SaveGroup::Result& saved : files.commit()) {
        if (!saved.saved && result.ok()) {
          result.problem = ExportProblem::kSaveFailed;
          result.why = saved.why;
          result.failedPath = path;
        }
      }
    });
  } catch (const WorkStopped&) {
    cancelled_ = true;
    return;
  }
  if (!result.ok()) {
    view_.showMessage(saveFailedMessage(result.failedPath.empty() ? path : result.failedPath,
                                        result.why, language_));
  }
}

SphereFit MainCommands::fitSphere() const {
  return vemu::app::fitSphere(state_.Rows, state_.Range, sphereOptions_);
}

std::optional<ConversionSummary> MainCommands::sphereSummary() const {
  if (!state_.CurrentShape) return std::nullopt;
  return summarizeConversion(state_.Rows, fitSphere());
}

void MainCommands::ComputeUVRange() {
  vemu::app::ComputeUVRange(state_.Rows, state_.Range);
  showRange();
}

void MainCommands::showRange() {
  const UVRange& r = state_.Range;
  view_.setRangeText(RangeField::kUMin, NumberText(r.RangeUMin, decimalSeparator_));
  view_.setRangeText(RangeField::kVMin, NumberText(r.RangeVMin, decimalSeparator_));
  view_.setRangeText(RangeField::kUMax, NumberText(r.RangeUMax, decimalSeparator_));
  view_.setRangeText(RangeField::kVMax, NumberText(r.RangeVMax, decimalSeparator_));
}

void MainCommands::RenderPreviews() {
  if (!state_.CurrentShape) return;
  // A large model takes a while to draw: a long step, which cannot be
  // cancelled.
  StepProgress drawing(StepPhase::kDrawing, 0);
  view_.runLongStep(drawing, [this] {
    RenderViews({&view_.viewCanvas(vkXY), &view_.viewCanvas(vkXZ), &view_.viewCanvas(vkYZ)},
                state_.Rows);
  });
  ShowXY();
  ShowXZ();
  ShowYZ();
}

void MainCommands::renderPreviewsAndRange() {
  // One walk over the model draws the previews and takes the range, which
  // is shown after them, as RenderPreviews and ComputeUVRange show them.
  UVRange range = state_.Range;
  StepProgress drawing(StepPhase::kDrawing, 0);
  view_.runLongStep(drawing, [this, &range] {
    RenderViewsWithUVRange(
        {&view_.viewCanvas(vkXY), &view_.viewCanvas(vkXZ), &view_.viewCanvas(vkYZ)}, state_.Rows,
        range);
  });
  ShowXY();
  ShowXZ();
  ShowYZ();
  state_.Range = range;
  showRange();
}

void MainCommands::ClearViews() {
  ClearBitmap(view_.viewCanvas(vkXY), clBlack);
  ShowXY();
  ClearBitmap(view_.viewCanvas(vkXZ), clBlack);
  ShowXZ();
  ClearBitmap(view_.viewCanvas(vkYZ), clBlack);
  ShowYZ();
}

}  // namespace vemu::app
