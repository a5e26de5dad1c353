/*
 * Builds popup menus and one small dialog from a snapshot of the state they are given, and sends
 * each choice back through the caller's callbacks. Checks, enabled states and captured values are
 * fixed when a menu is built, so a later change of state shows only in a newly built one. Every
 * menu is a child of the window, which deletes it at the latest when it is itself destroyed. The
 * handlers run after the builder has returned, so they hold their own copies of the callbacks and
 * values instead of references to its parameters.
 */
#include "main_context_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>
#include <cstddef>
#include <iterator>
#include <utility>

#include "core/main_commands.h"
#include "file_dialogs.h"
#include "texture_window.h"
#include "vemu_mainform.h"

// The menus are the main window's: their texts are in its translation
// context (TVemu_mainform::tr).

namespace vemu::app {

// Tolerates a null `commands`: the checks then come from default options, the hint is left out and
// keep layout is unchecked. `actions` is taken by value because its callbacks are copied, and the
// last one moved, into the connections.
QMenu* buildSphereMenu(QWidget& window, const MainCommands* commands, SphereMenuActions actions) {
  auto* menu = new QMenu(&window);
  menu->setObjectName(QStringLiteral("SphereMenu"));
  const SphereOptions options = commands != nullptr ? commands->sphereOptions() : SphereOptions{};
  // Adds one checkable entry and returns it so the caller can disable it. Capturing `actions` by
  // reference is fine here since the lambda is only called within this function, but the slot
  // outlives it and so copies `changeSphere`. `triggered` answers the user's choice only; the
  // `setChecked` above it changes no option.
  auto choice = [&window, &actions](QMenu* into, QActionGroup* group, const char* name,
                                    const QString& text, bool checked,
                                    std::function<void(SphereOptions&)> change) {
    QAction* action = into->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setChecked(checked);
    if (group != nullptr) group->addAction(action);
    QObject::connect(action, &QAction::triggered, &window,
                     [changeSphere = actions.changeSphere, change = std::move(change)] {
                       changeSphere(change);
                     });
    return action;
  };
  const bool poles = options.poles.has_value();
  QMenu* extent = menu->addMenu(TVemu_mainform::tr("球の範囲"));
  // A QActionGroup is exclusive by default, so checking one extent unchecks the others. The V
  // range below has a group of its own, which keeps the two choices independent.
  auto* extents = new QActionGroup(extent);
  const std::pair<const char*, ExtentChoice> extentItems[] = {
      {"ExtentClassic", ExtentChoice::kClassic},
      {"ExtentRange", ExtentChoice::kRange},
      {"ExtentAuto", ExtentChoice::kAuto}};
  // Matched to `extentItems` by index: both arrays need the same length and order, or an entry
  // would set a different extent from the one it names.
  const QString extentTexts[] = {TVemu_mainform::tr("classic (d = 幅 + 1)"),
                                 TVemu_mainform::tr("range (d = 幅)"), TVemu_mainform::tr("auto")};
  for (std::size_t i = 0; i < std::size(extentItems); ++i) {
    const ExtentChoice value = extentItems[i].second;
    choice(extent, extents, extentItems[i].first, extentTexts[i], options.extent == value,
           [value](SphereOptions& o) { o.extent = value; })
        ->setEnabled(!poles);
  }
  QMenu* scope = menu->addMenu(TVemu_mainform::tr("V の範囲"));
  auto* scopes = new QActionGroup(scope);
  choice(scope, scopes, "RangeFile", TVemu_mainform::tr("ファイル全体"),
         options.range == RangeScope::kFile, [](SphereOptions& o) { o.range = RangeScope::kFile; })
      ->setEnabled(!poles);
  choice(scope, scopes, "RangeSelected", TVemu_mainform::tr("選択した属性"),
         options.range == RangeScope::kSelected,
         [](SphereOptions& o) { o.range = RangeScope::kSelected; })
      ->setEnabled(!poles);
  QAction* setPoles = menu->addAction(TVemu_mainform::tr("極を指定..."));
  setPoles->setObjectName(QStringLiteral("SetPoles"));
  setPoles->setCheckable(true);
  setPoles->setChecked(poles);
  // The dialog starts from the poles held when the menu was built, or from a default `Poles` when
  // none were set. The change passed on refers to the local `chosen`, so `changeSphere` has to
  // apply it before returning and must not store it.
  QObject::connect(setPoles, &QAction::triggered, &window,
                   [changeSphere = actions.changeSphere, askPoles = actions.askPoles, options] {
                     const std::optional<Poles> chosen = askPoles(options.poles.value_or(Poles{}));
                     // Cancel keeps the poles as they were (or none).
                     if (chosen) changeSphere([&chosen](SphereOptions& o) { o.poles = chosen; });
                   });
  QAction* clearPoles = menu->addAction(TVemu_mainform::tr("極の指定をやめる"));
  clearPoles->setObjectName(QStringLiteral("ClearPoles"));
  clearPoles->setEnabled(poles);
  // Only the poles are reset. Setting them left `extent` and `range` untouched, so the earlier
  // choices apply again.
  QObject::connect(clearPoles, &QAction::triggered, &window, [changeSphere = actions.changeSphere] {
    changeSphere([](SphereOptions& o) { o.poles.reset(); });
  });

  const std::optional<ConversionSummary> summary =
      commands != nullptr ? commands->sphereSummary() : std::nullopt;
  // A summary exists only when `commands` is not null, which is why `commands` is used below
  // without another check.
  if (summary && summary->classicOnNormalizedV) {
    menu->addSeparator();
    auto* hint = new QLabel(sphereHintText(*summary, commands->decimalSeparator()), menu);
    hint->setObjectName(QStringLiteral("SphereHint"));
    hint->setWordWrap(true);
    // A word-wrapped label needs a known width to work out its height; the fixed one also keeps a
    // long hint from stretching the menu.
    hint->setFixedWidth(320);
    hint->setContentsMargins(8, 4, 8, 4);
    // A plain action's text does not wrap, so the label is put in the menu through a widget
    // action, which takes ownership of it.
    auto* item = new QWidgetAction(menu);
    item->setDefaultWidget(hint);
    menu->addAction(item);
  }
  // How Go writes, apart from the sphere's choices and their hint.
  menu->addSeparator();
  QAction* keep = menu->addAction(TVemu_mainform::tr("レイアウトを保って保存"));
  keep->setObjectName(QStringLiteral("KeepLayout"));
  keep->setCheckable(true);
  keep->setChecked(commands != nullptr && commands->keepLayout());
  // Connected after `setChecked`, because `toggled` also fires on changes made by code: the other
  // way round, merely building the menu with the option on would call `setKeepLayout`. This is the
  // last use of `actions`, so the callback can be moved out.
  QObject::connect(
      keep, &QAction::toggled, &window,
      [setKeepLayout = std::move(actions.setKeepLayout)](bool on) { setKeepLayout(on); });
  return menu;
}

// Loops until the input is valid or the user cancels. The same dialog is shown again after a
// refusal, so the typed text is still there to correct.
std::optional<Poles> askPolesInDialog(QWidget& parent, const Poles& start) {
  QDialog dialog(&parent);
  dialog.setWindowTitle(TVemu_mainform::tr("極を指定"));
  // 17 significant digits let any double survive the trip through text, so accepting unchanged
  // fields gives back exactly the starting poles.
  auto* bottom = new QLineEdit(QString::number(start.bottom, 'g', 17), &dialog);
  auto* top = new QLineEdit(QString::number(start.top, 'g', 17), &dialog);
  auto* form = new QFormLayout(&dialog);
  form->addRow(TVemu_mainform::tr("下の極の V"), bottom);
  form->addRow(TVemu_mainform::tr("上の極の V"), top);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  while (dialog.exec() == QDialog::Accepted) {
    bool bottomOk = false, topOk = false;
    const Poles poles{bottom->text().toDouble(&bottomOk), top->text().toDouble(&topOk)};
    // The comparison is strict, so equal poles such as 1 and 1 are refused, as is a NaN, which
    // compares false with everything.
    if (bottomOk && topOk && poles.bottom < poles.top) return poles;
    showMessageBox(&dialog, TVemu_mainform::tr("下の極は上の極より小さな数にしてください。"));
  }
  return std::nullopt;
}

QMenu* buildRecentMenu(QWidget& window, const std::vector<std::string>& paths,
                       const std::function<void(const std::string& path)>& open) {
  auto* menu = new QMenu(TVemu_mainform::tr("最近使ったファイル"), &window);
  menu->setObjectName(QStringLiteral("RecentMenu"));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Numbered for the keyboard: &1 ... &8.
    QString shown = QFile::decodeName(QByteArray::fromStdString(paths[i]));
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));  // a name's & is no accelerator
    // The name goes in with the last `arg`, so a %1 or %2 within it is not taken for a
    // placeholder. For the first path a&b.suf the text is "&1 a&&b.suf", shown as "1 a&b.suf",
    // while its object name counts from zero: Recent0.
    QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    action->setObjectName(QStringLiteral("Recent%1").arg(i));
    QObject::connect(action, &QAction::triggered, &window, [open, path = paths[i]] { open(path); });
  }
  if (paths.empty()) {
    QAction* none = menu->addAction(TVemu_mainform::tr("(なし)"));
    none->setObjectName(QStringLiteral("RecentNone"));
    // An entry that cannot be chosen, so an empty list still opens a menu that says so.
    none->setEnabled(false);
  }
  return menu;
}

QMenu* buildPreviewMenu(QWidget& window, bool canExport, const std::function<void()>& showTexture,
                        const std::function<void()>& exportShape) {
  auto* menu = new QMenu(&window);
  menu->setObjectName(QStringLiteral("PreviewMenu"));
  // The keys are only named here: the window's own shortcuts act on them.
  QAction* action = menu->addAction(TVemu_mainform::tr("テクスチャ確認...\tCtrl+T"));
  action->setObjectName(QStringLiteral("ShowTextureWindow"));
  QObject::connect(action, &QAction::triggered, &window, [showTexture] { showTexture(); });
  QAction* exportAction = menu->addAction(TVemu_mainform::tr("エクスポート...\tCtrl+E"));
  exportAction->setObjectName(QStringLiteral("ExportShape"));
  // Settled when the menu is built; the texture check above has no such condition and stays
  // enabled.
  exportAction->setEnabled(canExport);
  QObject::connect(exportAction, &QAction::triggered, &window, [exportShape] { exportShape(); });
  return menu;
}

}  // namespace vemu::app
