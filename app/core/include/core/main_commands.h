#pragma once

// The main window's state and commands, free of any window toolkit: the
// window forwards its events here and implements MainView for the rest.
//
// Each command runs to its end; an error that arises inside one (an
// unreadable file, a bad number in it) ends that command and is shown to the
// user through MainView::showMessage, and what the command did before stays
// done.

#include <optional>
#include <string>

#include "core/attribute_selection.h"
#include "core/conversion.h"
#include "core/language.h"
#include "core/main_view.h"
#include "core/preview.h"
#include "core/remap.h"
#include "core/sphere_fit.h"
#include "core/texture_view.h"
#include "zark/kept_layout.h"
#include "zark/shape_model.h"

namespace vemu::app {

// The window's caption as designed.
inline constexpr const char* kDesignedCaption =
    "Cylindrical map to  Sphrical map  UV Converter -Vemu-";
// Follows the caption, with one blank before "Version" and one after "Fenro".
inline constexpr const char* kVersionText = " Version 1.0e-37 By T.Ubarek/Fenro ";

// The main window's state.
struct MainState {
  ShapePtr CurrentShape;        // the model shown and converted, or null
  std::string CurrentFileName;  // the file last opened, or last written by Go
  std::string BaseCaption;      // the designed caption, taken by FormCreate
  AttributeRows Rows;           // the attribute list; the view shows it
  UVRange Range;                // computed on open; Go converts with it
  // Go has converted CurrentShape's V since it was opened: a next Go asks.
  bool convertedHere = false;
  // The file CurrentShape was read from, held open for a Go that keeps the
  // layout, which notes the places of its V numbers when it first needs
  // them; null without a model.
  std::optional<KeptLayoutInput> OpenedText;
  std::string OpenedFileName;  // its path as the user named it
};

// The designed (Japanese) message shown when the file at `path` could not be
// opened: it names the file, then gives the reason (with the line, where
// there is one).
std::string loadFailedMessage(const std::string& path, const std::string& reason);
// The designed (Japanese) message shown when an opened file holds no object.
std::string noObjectMessage();

// What an export takes beyond the model: the texture check's picture (laid
// on every attribute; none: plain materials) and the units it reads U and V
// in, and the name of the program that wrote the file.
struct ExportChoices {
  std::string texturePath;              // empty: no picture
  const PixelImage* texture = nullptr;  // the picture at texturePath, decoded
  UvUnitsChoice units = UvUnitsChoice::kAuto;
  std::string generator;  // e.g. "Vemu 1.0.0"
};

class MainCommands {
 public:
  // `view` must outlive the commands.
  explicit MainCommands(MainView& view);
  MainCommands(const MainCommands&) = delete;
  MainCommands& operator=(const MainCommands&) = delete;
  // Releases the model before the view goes away.
  ~MainCommands();

  const MainState& state() const noexcept { return state_; }

  // The separator the range fields use: the first character of the user's
  // decimal symbol ('.' unless set). Takes effect at the next range shown.
  void setDecimalSeparator(char separator) noexcept { decimalSeparator_ = separator; }
  char decimalSeparator() const noexcept { return decimalSeparator_; }

  // How Go fits the sphere: the extent and the range scope (the
  // texture-check window shows and sets them). Until set, the classic
  // extent over the file's range: the conversion as designed.
  void setSphereOptions(const SphereOptions& options) noexcept { sphereOptions_ = options; }
  const SphereOptions& sphereOptions() const noexcept { return sphereOptions_; }
  // The sphere Go would convert the current selection onto now.
  SphereFit fitSphere() const;
  // What Go would do with the current selection now (for the hint beside
  // the sphere's choices); nothing without a model.
  std::optional<ConversionSummary> sphereSummary() const;

  // Whether Go writes the file it opened with only the converted V numbers
  // written anew (as `vemu-cli convert --keep-layout`) instead of the
  // model's own text. Off until set: Go writes as designed.
  void setKeepLayout(bool keep) noexcept { keepLayout_ = keep; }
  bool keepLayout() const noexcept { return keepLayout_; }

  // The language of every message the commands show; kJapanese until set.
  // Takes effect at the next message.
  void setLanguage(Language language) noexcept { language_ = language; }
  Language language() const noexcept { return language_; }

  // Window events.
  void FormCreate();          // takes the designed caption into BaseCaption; Go off
  void FormShow();            // once, at first show: caption, previews cleared to black
  void OpenSufClick();        // open command: dialog, then OpenFile
  void AllSelectClick();      // selects every row, redraws the previews
  void AttributeListClick();  // the user changed the selection: takes it, redraws the previews
  // Converts the selected attributes' V and saves; then the status line
  // says what was converted and where. On a model Go converted already, it
  // first asks whether to convert again, and does nothing on No. Keeping
  // the layout, a file changed on disk since it was opened is refused with
  // a message, nothing written and the model as it was.
  void GoClick();
  // Writes the model as it stands (as loaded, or as Go converted it) to the
  // .glb, .gltf or .obj the export dialog names; with no model, says so.
  void ExportClick(const ExportChoices& choices);

  // The open command without its dialog, for a file named on the command
  // line or dropped onto the window. The load runs as a long step of the
  // view; then the current model is released and, on success, the
  // attributes listed (all selected), the file named in the caption, Go
  // enabled, the previews drawn and the UV range shown. A load that fails
  // leaves no model: empty list, black previews, Go disabled, the designed
  // caption, and the reason shown to the user. A load the user cancelled
  // changes nothing.
  void OpenFile(const std::string& path);

  // Whether the user cancelled the last command's long step (a load, or a
  // conversion with its save), which then changed nothing.
  bool wasCancelled() const noexcept { return cancelled_; }

  // Operations of the window, also called by the commands above.
  void UpdateCaption();
  void ComputeUVRange();  // over the selection; writes the four fields
  void RenderPreviews();  // all three views of CurrentShape; nothing without a model
  void ClearViews();      // all three views black
  void ShowXY() { view_.showView(vkXY); }
  void ShowXZ() { view_.showView(vkXZ); }
  void ShowYZ() { view_.showView(vkYZ); }

 private:
  template <typename F>
  void runCommand(F&& steps);
  void openFileSteps(const std::string& path);
  void goSteps();
  void exportSteps(const ExportChoices& choices);
  void releaseModel();
  // RenderPreviews then ComputeUVRange, both in one walk over the model.
  void renderPreviewsAndRange();
  // Writes state_.Range into the four fields.
  void showRange();

  MainView& view_;
  MainState state_;
  char decimalSeparator_ = '.';
  SphereOptions sphereOptions_;
  bool keepLayout_ = false;
  Language language_ = Language::kJapanese;
  bool cancelled_ = false;
};

}  // namespace vemu::app
