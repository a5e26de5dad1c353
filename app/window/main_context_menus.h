#pragma once

// The main window's context menus: Go's (how Go fits the sphere, and whether
// it keeps the layout), the open button's (the files last opened) and the
// previews' (the texture check, the export). Each is made anew when asked
// for, as a child of the window, from the state it is given; what the user
// chooses goes back through the functions it is given, so the window runs
// every choice as one of its commands.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sphere_fit.h"

class QMenu;
class QWidget;

namespace vemu::app {

class MainCommands;

// What Go's menu does with the user's choices.
struct SphereMenuActions {
  // Changes Go's sphere options as `change` says.
  std::function<void(const std::function<void(SphereOptions&)>& change)> changeSphere;
  // Asks for the poles, starting from `start`; nothing on Cancel.
  std::function<std::optional<Poles>(const Poles& start)> askPoles;
  // Sets whether Go keeps the layout of the file it opened.
  std::function<void(bool keep)> setKeepLayout;
};

// Go's menu: the sphere's extent and the V range it is taken from (laid
// aside while poles of one's own are set), the poles, the hint about the
// classic extent when it applies, then keep layout. The choices are checked
// as `commands` holds them (the defaults when it is null).
QMenu* buildSphereMenu(QWidget& window, const MainCommands* commands, SphereMenuActions actions);

// The poles dialog over `parent`, starting from `start`: the poles the user
// accepted, the bottom one below the top one; nothing on Cancel.
std::optional<Poles> askPolesInDialog(QWidget& parent, const Poles& start);

// The files last opened, newest first, numbered &1, &2, … for the keyboard,
// or one disabled "(none)". Choosing one calls `open` with its path.
QMenu* buildRecentMenu(QWidget& window, const std::vector<std::string>& paths,
                       const std::function<void(const std::string& path)>& open);

// The previews' menu: the texture check, and the export, enabled when
// `canExport`.
QMenu* buildPreviewMenu(QWidget& window, bool canExport, const std::function<void()>& showTexture,
                        const std::function<void()>& exportShape);

}  // namespace vemu::app
