/*
 * Holds a text and its selection as one value: both setters end in setValue, which clamps,
 * compares, stores and then announces a single change.
 */
#include "packages/tovril/src/widgets/text_editing_controller.h"

namespace tovril {

TovrilTextEditingController::TovrilTextEditingController(QString text, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text))
    , m_base(int(m_text.size()))
    , m_extent(int(m_text.size()))
{
}

void TovrilTextEditingController::setText(const QString& text)
{
    setValue(text, int(text.size()), int(text.size()));
}

void TovrilTextEditingController::setSelection(int base, int extent) { setValue(m_text, base, extent); }

void TovrilTextEditingController::setValue(const QString& text, int base, int extent)
{
    const int size = int(text.size());
    // Offsets are clamped before the comparison, so with a text of 4 a base of 9 counts as 4 and
    // repeating it stays silent.
    base = std::clamp(base, 0, size);
    extent = std::clamp(extent, 0, size);
    if (text == m_text && base == m_base && extent == m_extent)
        return;
    m_text = text;
    m_base = base;
    m_extent = extent;
    emit changed();
}

} // namespace tovril
