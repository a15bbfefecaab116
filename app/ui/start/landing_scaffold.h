#pragma once

#include <QWidget>

namespace corvane {

// The full-window frame of the start page, the new-project screen, the toolchain setup and the
// uninstall screens: a black banner with the logo over a blue gradient, the child drawn in the
// landing look whatever the application's theme mode is.
class LandingScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBannerHeight = 56;
    static constexpr int kLogoHeight = 28;

    explicit LandingScaffold(QWidget* child, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] QWidget* body() const { return m_body; }
    // The gradient's colours from top to bottom, evenly spaced.
    [[nodiscard]] static const QList<QColor>& gradientColors();

private:
    QWidget* m_body;
    QWidget* m_child;
};

} // namespace corvane
