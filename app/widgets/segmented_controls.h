#pragma once

// Segmented controls of the log tabs and the preview bars. They hold no selection of their own:
// the caller passes the selected value and updates it after onChanged.

#include "app/widgets/themed.h"

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvane {

// The box of one segment: transparent when not selected; when selected, the colour of the
// surface around the track (muted on a muted header, else the background) with a faint shadow.
[[nodiscard]] tovril::TovrilShadowDecoration segmentDecoration(
    const tovril::TovrilThemeData& theme, bool onMuted, bool selected);

// The rounded track behind segments: the background colour on a muted surface, muted on a
// background-coloured one.
class SegmentTrack : public ThemedBox {
    Q_OBJECT
public:
    SegmentTrack(bool onMuted, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] bool onMuted() const { return m_onMuted; }

private:
    bool m_onMuted;
};

// One segment: an icon (turned by `rotation` about its centre, the box staying upright) or a
// label. A segment without a tap is a plain label: no hover, no click cursor.
class SegmentButton : public QWidget {
    Q_OBJECT
public:
    struct Args {
        bool selected = false;
        bool onMuted = true;
        char32_t icon = 0;
        QString label {};
        double rotation = 0;
        QString tooltip {};
        std::function<void()> onTap {};
    };
    explicit SegmentButton(Args args, QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] bool isSelected() const { return m_args.selected; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isTappable() const { return bool(m_args.onTap); }
    [[nodiscard]] const Args& args() const { return m_args; }
    // The colour the icon or label is drawn in now.
    [[nodiscard]] tovril::Color contentColor() const;
    [[nodiscard]] tovril::TovrilShadowDecoration decoration() const;
    // The box inside the margin the selected shadow paints in.
    [[nodiscard]] QRect boxRect() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyInteraction();
    [[nodiscard]] tovril::TextStyle labelStyle() const;

    Args m_args;
    tovril::TovrilGestureDetector* m_gestures;
    bool m_hovered = false;
};

// The row of segments inside a track.
class SegmentRow : public QWidget {
    Q_OBJECT
public:
    explicit SegmentRow(bool onMuted, QWidget* parent = nullptr);
    [[nodiscard]] const std::vector<SegmentButton*>& segments() const { return m_segments; }
    [[nodiscard]] SegmentTrack* track() const { return m_track; }

protected:
    void addSegment(SegmentButton* segment);

private:
    SegmentTrack* m_track;
    QHBoxLayout* m_row;
    std::vector<SegmentButton*> m_segments;
};

template <class T> struct IconSegment {
    T value;
    QString tooltip {};
    char32_t icon = 0;
    double rotation = 0;
};

template <class T> class IconSegmentedControl : public SegmentRow {
public:
    IconSegmentedControl(T value, std::function<void(T)> onChanged, std::vector<IconSegment<T>> segments,
        bool onMuted, QWidget* parent = nullptr)
        : SegmentRow(onMuted, parent)
        , m_segmentValues(std::move(segments))
    {
        for (const IconSegment<T>& segment : m_segmentValues) {
            addSegment(new SegmentButton({ .selected = segment.value == value,
                .onMuted = onMuted,
                .icon = segment.icon,
                .rotation = segment.rotation,
                .tooltip = segment.tooltip,
                .onTap = [onChanged, v = segment.value] {
                    if (onChanged)
                        onChanged(v);
                } }));
        }
    }

    void setValue(const T& value)
    {
        for (std::size_t i = 0; i < m_segmentValues.size(); ++i)
            segments()[i]->setSelected(m_segmentValues[i].value == value);
    }

private:
    std::vector<IconSegment<T>> m_segmentValues;
};

template <class T> struct TextSegment {
    T value;
    QString label {};
};

// Always drawn as on a muted surface; with `enabled` false the segments are plain labels.
template <class T> class TextSegmentedControl : public SegmentRow {
public:
    TextSegmentedControl(T value, std::function<void(T)> onChanged, std::vector<TextSegment<T>> segments,
        bool enabled = true, QWidget* parent = nullptr)
        : SegmentRow(true, parent)
        , m_segmentValues(std::move(segments))
        , m_onChanged(std::move(onChanged))
    {
        for (const TextSegment<T>& segment : m_segmentValues)
            addSegment(new SegmentButton(
                { .selected = segment.value == value, .onMuted = true, .label = segment.label }));
        setEnabledSegments(enabled);
    }

    void setValue(const T& value)
    {
        for (std::size_t i = 0; i < m_segmentValues.size(); ++i)
            segments()[i]->setSelected(m_segmentValues[i].value == value);
    }

    void setEnabledSegments(bool enabled)
    {
        for (std::size_t i = 0; i < m_segmentValues.size(); ++i) {
            std::function<void()> tap;
            if (enabled) {
                tap = [this, v = m_segmentValues[i].value] {
                    if (m_onChanged)
                        m_onChanged(v);
                };
            }
            segments()[i]->setOnTap(std::move(tap));
        }
    }

private:
    std::vector<TextSegment<T>> m_segmentValues;
    std::function<void(T)> m_onChanged;
};

// A track around one icon segment that is never selected: a button in the segmented look.
class SegmentedIconButton : public SegmentRow {
    Q_OBJECT
public:
    SegmentedIconButton(char32_t icon, const QString& tooltip, std::function<void()> onPressed, bool onMuted,
        QWidget* parent = nullptr);
};

} // namespace corvane
