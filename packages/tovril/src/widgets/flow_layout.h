#pragma once

#include "packages/tovril/src/theme/components/record_kinds.h"

#include <QLayout>
#include <QList>

#include <vector>

namespace tovril {

// A wrapping flow: items keep their own sizes and are placed one after the other along the
// axis, starting a new run when the next one does not fit, with a gap between items and
// another between runs. Items are aligned within their run, runs within the rectangle, and
// items across their run. Right-to-left layouts start at the right.
class TovrilFlowLayout final : public QLayout {
    Q_OBJECT
public:
    explicit TovrilFlowLayout(QWidget* parent = nullptr);
    ~TovrilFlowLayout() override;

    [[nodiscard]] Axis axis() const { return m_axis; }
    void setAxis(Axis axis);
    [[nodiscard]] double itemSpacing() const { return m_itemSpacing; }
    void setItemSpacing(double spacing);
    [[nodiscard]] double runSpacing() const { return m_runSpacing; }
    void setRunSpacing(double spacing);
    void setWrapAlignment(WrapAlignment alignment);
    void setRunAlignment(WrapAlignment alignment);
    void setCrossAlignment(WrapCrossAlignment alignment);

    // Where each item goes inside `rect`, in item order, and how many runs that makes.
    [[nodiscard]] std::vector<QRect> arrange(const QRect& rect, int* runCount = nullptr) const;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The extent the runs need across the axis when the axis offers `mainExtent`.
    [[nodiscard]] int crossExtentFor(int mainExtent) const;

    QList<QLayoutItem*> m_items;
    Axis m_axis = Axis::horizontal;
    double m_itemSpacing = 0;
    double m_runSpacing = 0;
    WrapAlignment m_alignment = WrapAlignment::start;
    WrapAlignment m_runAlignment = WrapAlignment::start;
    WrapCrossAlignment m_crossAlignment = WrapCrossAlignment::start;
};

} // namespace tovril
