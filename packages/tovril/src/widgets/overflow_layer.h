#pragma once

// Painting outside a widget's box. Qt clips every widget to its rectangle, but some looks
// reach beyond it: the focus ring sits 3 px outside a control, wider than the control's slot.
// Such widgets register with the overflow layer of their host (the nearest ancestor marked as
// an overflow host, else the window): a transparent, click-through child of the host, kept
// above the host's content and below the host's overlays, that paints each registered widget's
// overflow at the widget's place, clipped to the scroll viewports the widget lies in.

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tovril {

// Whether an event moves, resizes, shows, hides or reparents the widget it is sent to: what
// anything painted on a widget's behalf elsewhere must follow.
[[nodiscard]] bool changesPlacement(const QEvent* event);

class OverflowPainter {
public:
    virtual ~OverflowPainter() = default;
    // The area painted, in the widget's own coordinates (may reach outside rect()).
    [[nodiscard]] virtual QRectF overflowRect() const = 0;
    // Paints in the widget's own coordinates.
    virtual void paintOverflow(QPainter& painter) const = 0;
};

// Marks `widget` as the host of the overflow of widgets inside it (route layers and overlay
// roots do, so a dialog's rings stay within the dialog's layer).
void setOverflowHost(QWidget* widget, bool host = true);
// Keeps `widget` (a child of an overflow host, such as an overlay layer) above the host's
// overflow layer.
void setAboveOverflowLayer(QWidget* widget, bool above = true);

class OverflowLayer final : public QWidget {
    Q_OBJECT
public:
    // The layer serving `source` (created on first use); nullptr for a widget without a window.
    [[nodiscard]] static OverflowLayer* forWidget(QWidget* source);

    // Starts painting `painter`'s overflow for `source` (which owns the painter object).
    void add(QWidget* source, const OverflowPainter* painter);
    void remove(QWidget* source);
    // The source's overflow changed (look or place): repaint where it was and where it is.
    void refresh(QWidget* source);
    [[nodiscard]] bool contains(const QWidget* source) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> source;
        const OverflowPainter* painter = nullptr;
        QRect lastPainted;
        std::vector<QPointer<QWidget>> watched;
    };

    explicit OverflowLayer(QWidget* host);
    [[nodiscard]] QRect areaOf(const Entry& entry) const;
    [[nodiscard]] QRegion clipOf(const QWidget* source) const;
    void watchChain(Entry& entry);
    void unwatch(Entry& entry);
    void restack();
    void refreshAll();

    QWidget* m_host;
    std::vector<Entry> m_entries;
};

} // namespace tovril
