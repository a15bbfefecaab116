// Form controls in every state: checkboxes (unchecked, checked, with a second line, focused,
// disabled) and radio groups (the default column, a wrapping row of fixed-width radios as the
// new-project dialog builds it, a focused and a disabled radio).

#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/checkbox.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/radio.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovril::gallery {
namespace {

// Builds a column of checkboxes and a column of radio groups and sets them side by side. Small
// helpers make one control each, the column functions stack them under captions, and the scene
// function joins the columns. Focus is set on a control's decorator and not through the keyboard,
// so several controls can look focused at once. A checkbox keeps its value through a callback that
// writes the new one back, while a radio group is given the value it starts with.
TovrilCheckbox* checkbox(const QString& label, bool value, bool enabled = true, const QString& sublabel = {})
{
    // An empty sublabel becomes a null pointer and not an empty text widget, so the checkbox is
    // built without a second line.
    auto* box = new TovrilCheckbox({
        .value = value,
        .enabled = enabled,
        .label = new TovrilText(label),
        .sublabel = sublabel.isEmpty() ? nullptr : new TovrilText(sublabel),
    });
    // The gallery's owner keeps the value: a click shows the new one.
    box->setOnChanged([box](bool next) { box->setValue(next); });
    return box;
}

QWidget* checkboxColumn(const TovrilThemeData& theme)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(mutedCaption(theme, QStringLiteral("Checkboxes")));
    layout->addWidget(checkbox(QStringLiteral("Unchecked"), false));
    layout->addWidget(checkbox(QStringLiteral("Checked"), true));
    layout->addWidget(checkbox(QStringLiteral("Flutter SDK"), true, true,
        QStringLiteral("Removes ~/.local/share/flutter (2.1 GB)")));
    // Kept in a variable because the focus look is set through the decorator after the checkbox is
    // built.
    TovrilCheckbox* focused = checkbox(QStringLiteral("Focused"), false);
    focused->decorator()->setFocused(true);
    layout->addWidget(focused);
    TovrilCheckbox* focusedOn = checkbox(QStringLiteral("Focused and checked"), true);
    focusedOn->decorator()->setFocused(true);
    layout->addWidget(focusedOn);
    // The two flags are value and enabled, in that order: here unchecked and disabled.
    layout->addWidget(checkbox(QStringLiteral("Disabled"), false, false));
    layout->addWidget(checkbox(QStringLiteral("Disabled and checked"), true, false,
        QStringLiteral("The label keeps its full opacity")));
    layout->addStretch(1);
    return column;
}

// T follows from the first argument: 3 gives a TovrilRadio<int>. It has to match the type of the
// group, so text must come in as a QString; a bare literal would give a radio of const char*.
template <class T> TovrilRadio<T>* radio(T value, const QString& label, bool enabled = true)
{
    return new TovrilRadio<T>(
        { .value = std::move(value), .enabled = enabled, .label = new TovrilText(label) });
}

QWidget* radioColumn(const TovrilThemeData& theme)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(mutedCaption(theme, QStringLiteral("Radio group (default: a column, gap 4)")));
    auto* focused = radio(3, QStringLiteral("Focused"));
    // Selection goes by value, so 2 picks the radio labelled Dark. The focused radio is a
    // different one, with value 3, which shows focus without selection.
    layout->addWidget(new TovrilRadioGroup<int>({
        .initialValue = 2,
        .items = { radio(1, QStringLiteral("Light")), radio(2, QStringLiteral("Dark (selected)")), focused,
            radio(4, QStringLiteral("Disabled"), false) },
    }));
    focused->decorator()->setFocused(true);

    layout->addSpacing(8);
    layout->addWidget(mutedCaption(theme, QStringLiteral("Wrapping row: radios 148 wide, gaps 8")));
    std::vector<QWidget*> editors;
    for (const char* name : { "VS Code", "Cursor", "Windsurf", "IntelliJ", "Zed", "Claude Code" }) {
        // The name is converted for the value as well as for the label, so that the radio is a
        // TovrilRadio<QString> and its value can equal the group's initial "Zed".
        auto* item = radio(QString::fromUtf8(name), QString::fromUtf8(name));
        item->setFixedWidth(148);
        editors.push_back(item);
    }
    auto* group = new TovrilRadioGroup<QString>({
        .initialValue = QStringLiteral("Zed"),
        .items = editors,
        .axis = Axis::horizontal,
        .spacing = 8,
        .runSpacing = 8,
    });
    // Forces the wrap: three radios and two gaps take 3 * 148 + 2 * 8 = 460 and fit, while a
    // fourth would need 616. The six radios therefore stand in two rows of three.
    group->setFixedWidth(470);
    layout->addWidget(group);
    layout->addStretch(1);
    return column;
}

QWidget* buildFormsScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme, QSize(860, 380));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(32, 28, 32, 28);
    row->setSpacing(48);
    // Stretch 0 here and 1 for the radios: spare width goes to the radio column.
    row->addWidget(checkboxColumn(theme), 0);
    row->addWidget(radioColumn(theme), 1);
    return root;
}

const GalleryScene formsScene(QStringLiteral("forms"),
    QStringLiteral("Checkboxes and radio groups in every state, and a wrapping radio row"), buildFormsScene);

} // namespace
} // namespace tovril::gallery
