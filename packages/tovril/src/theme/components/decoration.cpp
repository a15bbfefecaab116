/*
 * Turns a decoration into a single line of text: each field's value goes through valueText,
 * becomes a "name: value" part in a list, and the parts are joined at the end.
 */
#include "packages/tovril/src/theme/components/decoration.h"

#include <QStringList>

namespace tovril {

QString TovrilDecoration::toString() const
{
    QStringList parts;
    auto add = [&parts](const char* name, const QString& text) {
        parts.append(QString::fromLatin1(name) + QStringLiteral(": ") + text);
    };
    // This order is written by hand and differs from TOVRIL_DECORATION_FIELDS, which starts with
    // labelStyle. A field added to that list shows up in the text only after a line is added here.
    add("border", valueText(border));
    add("focusedBorder", valueText(focusedBorder));
    add("errorBorder", valueText(errorBorder));
    add("secondaryBorder", valueText(secondaryBorder));
    add("secondaryFocusedBorder", valueText(secondaryFocusedBorder));
    add("secondaryErrorBorder", valueText(secondaryErrorBorder));
    add("labelStyle", valueText(labelStyle));
    add("errorLabelStyle", valueText(errorLabelStyle));
    add("errorStyle", valueText(errorStyle));
    add("descriptionStyle", valueText(descriptionStyle));
    add("labelPadding", valueText(labelPadding));
    add("descriptionPadding", valueText(descriptionPadding));
    add("errorPadding", valueText(errorPadding));
    add("fallbackToBorder", valueText(fallbackToBorder));
    add("color", valueText(color));
    add("image", valueText(image));
    add("shadows", valueText(shadows));
    add("gradient", valueText(gradient));
    add("backgroundBlendMode", valueText(backgroundBlendMode));
    add("shape", valueText(shape));
    add("hasError", valueText(hasError));
    add("fallbackToLabelStyle", valueText(fallbackToLabelStyle));
    add("disableSecondaryBorder", valueText(disableSecondaryBorder));
    // Joining puts the separator only between parts, so no trailing comma has to be removed.
    return QStringLiteral("TovrilDecoration(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tovril
