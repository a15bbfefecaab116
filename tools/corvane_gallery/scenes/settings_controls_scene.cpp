// Segmented controls on a muted header and on the background, the settings table, toolbar
// buttons in their looks and menu tiles.

#include "app/widgets/segmented_controls.h"
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/button.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <numbers>

namespace corvane::gallery {
namespace {

using namespace tovril;

// Builds one fixed-width page of settings controls and hands its builder to a ScreenScene
// constant. The builder stacks its parts in a single column: segmentsOn runs twice, once for each
// surface, then come the table rows, the toolbar and the menu. States are chosen purely by
// constructor arguments, and the handlers passed in are empty, so a press changes nothing outside
// the pressed widget. Widgets are created without a parent and join the page through the layout or
// table they are given to.
enum class Mode { desktop, phone, landscape };

QWidget* segmentsOn(bool onMuted)
{
    // The colours come from the theme handed to the function, not from values fixed here. onMuted
    // is captured by value because the box may call the function after segmentsOn has returned.
    auto* bar = new ThemedBox([onMuted](const TovrilThemeData& theme) {
        const TovrilColorScheme& scheme = theme.colorScheme();
        return TovrilShadowDecoration::box(
            std::nullopt, theme.radius(), onMuted ? scheme.muted : scheme.background, nullptr);
    });
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    // Phone and landscape use the same icon code, 0xE181. The landscape entry adds pi / 2, a
    // quarter turn in radians, so no second glyph is needed.
    row->addWidget(new IconSegmentedControl<Mode>(Mode::phone, nullptr,
        { { Mode::desktop, QStringLiteral("Desktop"), 0xE0F9 },
            { Mode::phone, QStringLiteral("Phone"), 0xE181 },
            { Mode::landscape, QStringLiteral("Phone on its side"), 0xE181, std::numbers::pi / 2 } },
        onMuted));
    row->addWidget(new SegmentedIconButton(
        0xE0B9, QStringLiteral("Open in browser"), [] {}, onMuted));
    // The text controls go on the muted bar only: segmentsOn(true) yields four controls,
    // segmentsOn(false) two.
    if (onMuted) {
        row->addWidget(new TextSegmentedControl<int>(0, [](int) {},
            { { 0, QStringLiteral("Server") }, { 1, QStringLiteral("app") },
                { 2, QStringLiteral("admin") } }));
        row->addWidget(new TextSegmentedControl<int>(0, nullptr, { { 0, QStringLiteral("Server") } }, false));
    }
    // The stretch takes the spare width, so the controls stay together at the left.
    row->addStretch(1);
    return bar;
}

QWidget* buildSettingsControlsScene(const ScreenContext& context)
{
    QWidget* page = themedPage(context);
    page->setFixedWidth(560);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    column->addWidget(segmentsOn(true));
    column->addWidget(segmentsOn(false));

    // The three rows differ in their badge cell: two versions, one version, and a null badge for a
    // tool without any.
    std::vector<SettingsTableRow> rows;
    rows.push_back({ QStringLiteral("Flutter"), versionBadge(ToolVersion(3, 27, 1), ToolVersion(3, 24, 0)),
        new TovrilButton(
            { .variant = TovrilButtonVariant::outline, .size = TovrilButtonSize::sm, .onPressed = [] {} },
            QStringLiteral("Update")) });
    rows.push_back({ QStringLiteral("Vellmarch"), versionBadge(ToolVersion(2, 1, 0)),
        new TovrilButton(
            { .variant = TovrilButtonVariant::ghost, .size = TovrilButtonSize::sm, .onPressed = [] {} },
            QStringLiteral("Reinstall")) });
    // This name is longer than the label column, to show how the table deals with the overflow.
    rows.push_back(
        { QStringLiteral("A tool whose name is much too long to fit in the label column at all"), nullptr,
            new TovrilButton(
                { .variant = TovrilButtonVariant::primary, .size = TovrilButtonSize::sm, .onPressed = [] {} },
                QStringLiteral("Install")) });
    column->addWidget(new SettingsTable(std::move(rows)));

    // The layout has no parent yet. Its buttons get the page as their parent when addLayout puts
    // it into the column.
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    toolbar->addWidget(new ToolbarActionButton({ .label = QStringLiteral("Hot restart"),
        .icon = 0xE1B4,
        .tooltip = QStringLiteral("Hot restart"),
        .onPressed = [] {} }));
    // onPressed stays set next to busy, so this look comes from the flag and not from a missing
    // handler; the failed button below does the same.
    toolbar->addWidget(new ToolbarActionButton({ .label = QStringLiteral("Restart"),
        .icon = 0xE149,
        .tooltip = QStringLiteral("Restart"),
        .onPressed = [] {},
        .busy = true }));
    toolbar->addWidget(new ToolbarActionButton({ .label = QStringLiteral("Apply migrations"),
        .icon = 0xE149,
        .tooltip = QStringLiteral("Apply migrations"),
        .onPressed = [] {},
        .failed = true }));
    // The only button here without onPressed, which is what sets it apart from the enabled ones.
    toolbar->addWidget(new ToolbarActionButton({ .label = QStringLiteral("Disabled"), .icon = 0xE1B4 }));
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    auto* menu = new QWidget;
    // The fixed 220 px leave too little room for the second tile's label, which forces the cut.
    menu->setFixedWidth(220);
    auto* items = new QVBoxLayout(menu);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(2);
    items->addWidget(new MenuItemTile(
        QStringLiteral("Cursor"), [] {}, 0xE04D));
    items->addWidget(new MenuItemTile(
        QStringLiteral("VS Code with a long name that is cut"), [] {}, 0xE04D));
    column->addWidget(menu);
    return page;
}

// The builder is passed, not called: this constant is set up during static initialisation, and a
// QWidget can't be created before the QApplication exists.
const ScreenScene settingsControlsScene(QStringLiteral("settings_controls"),
    QStringLiteral("Segmented controls on both surfaces, the settings table, toolbar buttons and menu tiles"),
    buildSettingsControlsScene);

} // namespace
} // namespace corvane::gallery
