#pragma once

// The text and selection of an editable line, held apart from the line so that code outside
// the input can read and change them. Whoever creates a controller owns it; an input only
// listens to it.

#include <QObject>
#include <QString>

#include <algorithm>

namespace tovril {

class TovrilTextEditingController final : public QObject {
    Q_OBJECT
public:
    explicit TovrilTextEditingController(QString text = {}, QObject* parent = nullptr);

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] bool isEmpty() const { return m_text.isEmpty(); }
    // Where the selection started and where it ends (the caret); equal for a plain caret.
    [[nodiscard]] int selectionBase() const { return m_base; }
    [[nodiscard]] int selectionExtent() const { return m_extent; }
    [[nodiscard]] int selectionStart() const { return std::min(m_base, m_extent); }
    [[nodiscard]] int selectionEnd() const { return std::max(m_base, m_extent); }
    [[nodiscard]] bool hasSelection() const { return m_base != m_extent; }

    // Replaces the text and puts the caret after it.
    void setText(const QString& text);
    // Selects from `base` to `extent`, both clamped into the text.
    void setSelection(int base, int extent);
    // Text and selection at once, heard as one change.
    void setValue(const QString& text, int base, int extent);
    void clear() { setText({}); }

signals:
    // Only when the text or the selection changed.
    void changed();

private:
    QString m_text;
    int m_base = 0;
    int m_extent = 0;
};

// A flag that tells its listeners when it flips.
class TovrilBoolNotifier final : public QObject {
    Q_OBJECT
public:
    explicit TovrilBoolNotifier(bool value, QObject* parent = nullptr)
        : QObject(parent)
        , m_value(value)
    {
    }
    [[nodiscard]] bool value() const { return m_value; }
    void setValue(bool value)
    {
        if (value == m_value)
            return;
        m_value = value;
        emit changed();
    }

signals:
    void changed();

private:
    bool m_value;
};

} // namespace tovril
