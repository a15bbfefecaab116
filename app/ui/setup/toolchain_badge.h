#pragma once

// The toolbar's warning while required tools are missing: "N missing" in the destructive colour,
// a tooltip that says where to fix it, and a tap that opens the settings on the tools. With
// nothing missing it takes no space.

#include "app/process/runtime_views.h"
#include "packages/tovril/src/foundation/scope.h"

#include <QWidget>

#include <functional>

namespace tovril {
class TovrilBadge;
class TovrilIcon;
} // namespace tovril

namespace corvane {

class ThemedText;
class ToolchainView;

class ToolchainWarningBadge : public QWidget, public tovril::ScopeDependent {
    Q_OBJECT
public:
    ToolchainWarningBadge(ToolchainView& toolchain, std::function<void()> onTap, QWidget* parent = nullptr);

    // The number of required tools without a usable copy.
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] QString text() const;
    [[nodiscard]] tovril::TovrilBadge* badge() const { return m_badge; }

    // The theme changed: the icon takes the destructive colour of the new one.
    void dependencyChanged() override;

private:
    void refresh();

    ToolchainView& m_toolchain;
    ListenerRegistration m_listener;
    int m_count = -1;
    QWidget* m_content = nullptr;
    tovril::TovrilBadge* m_badge = nullptr;
    tovril::TovrilIcon* m_icon = nullptr;
    ThemedText* m_label = nullptr;
};

} // namespace corvane
