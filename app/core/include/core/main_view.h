#pragma once

// What the main window's commands need of the user-interface layer, and
// nothing more. The Qt window implements it; tests implement it with a fake.
// Commands never touch a widget or open a dialog themselves.
//
// Texts handed to the view are UTF-8, except for bytes taken from files and
// paths (attribute names, the file name in the caption, a token quoted in an
// error message), which are passed on as they are; attribute names are
// Shift-JIS as a rule.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/attribute_selection.h"
#include "core/canvas.h"
#include "core/long_step.h"
#include "core/preview.h"
#include "core/texture_view.h"

namespace vemu::app {

// The four fields of the UV range.
enum class RangeField { kUMin, kVMin, kUMax, kVMax };

class MainView {
 public:
  virtual ~MainView() = default;

  // The window caption.
  virtual std::string caption() const = 0;
  virtual void setCaption(const std::string& text) = 0;

  // The file-open dialog ("*.suf"; the chosen file must exist). Runs modally,
  // starting from its proposed file name; returns the chosen path, or nothing
  // when the user cancels. On a choice the dialog keeps the chosen path as
  // its proposed file name.
  virtual std::optional<std::string> runOpenDialog() = 0;
  virtual std::string openDialogFileName() const = 0;
  virtual void setOpenDialogFileName(const std::string& path) = 0;

  // The file-save dialog, the same way; it asks before overwriting a file.
  virtual std::optional<std::string> runSaveDialog() = 0;
  virtual std::string saveDialogFileName() const = 0;
  virtual void setSaveDialogFileName(const std::string& path) = 0;

  // The export dialog: a save dialog offering .glb, .gltf and .obj,
  // starting from `proposed`; it asks before overwriting a file. Returns the
  // chosen path, or nothing when the user cancels.
  virtual std::optional<std::string> runExportDialog(const std::string& proposed) {
    (void)proposed;
    return std::nullopt;
  }
  // A PNG of `image` into `bytes`, for a picture of another format that a
  // .glb embeds; false when it cannot be made.
  virtual bool encodePng(const PixelImage& image, std::string& bytes) {
    (void)image;
    (void)bytes;
    return false;
  }

  // The Go button.
  virtual void setGoEnabled(bool enabled) = 0;

  // The attribute list (AttributeList) shows the commands' rows
  // (MainState::Rows): showAttributeRows shows every row anew, its name and
  // whether it is selected; showAttributeSelection only which rows are
  // selected. Neither raises an event. A change the user makes to the
  // selection calls MainCommands::AttributeListClick, which reads it back
  // through attributeSelection.
  virtual void showAttributeRows(const AttributeRows& rows) = 0;
  virtual void showAttributeSelection(const AttributeRows& rows) = 0;
  // Whether each row shown is selected in the list now, one entry per row.
  virtual std::vector<bool> attributeSelection() const = 0;

  // Writes `text` into one of the four range fields; empty text empties it
  // (no shape open). The view shows the whole text, if need be in a tooltip.
  virtual void setRangeText(RangeField field, const std::string& text) = 0;

  // The off-screen bitmap behind a preview (256 x 256 as the window is laid
  // out); it exists from the view's construction and keeps its picture until
  // drawn again.
  virtual Canvas& viewCanvas(TViewKind kind) = 0;
  // Copies that bitmap onto its paint box, pixel for pixel (ShowXY, ShowXZ,
  // ShowYZ). The paint box repaints itself from the bitmap on its own too.
  virtual void showView(TViewKind kind) = 0;

  // Shows that a long step (a load, a conversion with its save) is under
  // way, or that it is over; calls come in pairs. No dialog is open between
  // them.
  virtual void setBusy(bool busy) { (void)busy; }

  // Runs `work`, a long step, to its end, and passes on what it throws. The
  // window runs it on a worker thread and keeps painting meanwhile (the
  // previews from a copy of their bitmaps, which the step may draw into);
  // it shows
  // `progress` once the step has taken long enough to notice, and its
  // Cancel sets progress.watch.stopRequested. The user can do nothing else
  // in the window until it returns. By default it runs here and now.
  virtual void runLongStep(StepProgress& progress, const std::function<void()>& work) {
    (void)progress;
    work();
  }

  // Tells the user something went wrong (a modal message box); returns when
  // the user has read it.
  virtual void showMessage(const std::string& text) = 0;

  // Asks the user a yes/no question (a modal box whose default answer is
  // No); true for Yes.
  virtual bool askYesNo(const std::string& question) = 0;

  // The status line: what the last command did, in a sentence.
  virtual void showStatus(const std::string& text) { (void)text; }

  // A file was opened (from the dialog, the command line, a drop or the
  // recent files): the window lists it among them.
  virtual void fileOpened(const std::string& path) { (void)path; }
};

}  // namespace vemu::app
