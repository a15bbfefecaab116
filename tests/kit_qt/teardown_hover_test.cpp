// A control may go away while the pointer rests on it: a toast closed with its own close button,
// a bar that rebuilds the toggle just clicked. Qt then sends the leave events of the widgets
// going away from inside their destructors, while the children of their ancestors are being
// taken down one by one; nothing the kit does on those events may reach into what is gone.

#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/checkbox.h"
#include "packages/tovril/src/widgets/select.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/tooltip.h"
#include "tests/kit_qt/overlay_support.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tovril {
namespace {

struct HoverCase {
    const char* name;
    // Builds the control; returns it and where the pointer rests inside it (asked once shown).
    std::function<std::pair<QWidget*, std::function<QWidget*()>>()> build;
};

// How the control goes: deleted at once, deleted later (as a handler of its own does), or with
// a widget around it.
enum class Removal { now, later, withAncestor };

TovrilTooltip* tipped(QWidget* child)
{
    return new TovrilTooltip([](QWidget*) { return new TovrilText(QStringLiteral("Tip")); }, child);
}

using Built = std::pair<QWidget*, std::function<QWidget*()>>;

TEST(teardown_hover, DeletingAControlUnderThePointer)
{
    const std::vector<HoverCase> cases {
        { "button",
            [] {
                auto* b = new TovrilButton({}, QStringLiteral("Save"));
                return Built { b, [=] { return b->body(); } };
            } },
        { "button in a tooltip",
            [] {
                auto* b = new TovrilButton({}, QStringLiteral("Save"));
                return Built { tipped(b), [=] { return b->body(); } };
            } },
        { "checkbox",
            [] {
                auto* c = new TovrilCheckbox({ .label = new TovrilText(QStringLiteral("Remember")) });
                return Built { c, [=] { return static_cast<QWidget*>(c); } };
            } },
        { "checkbox in a tooltip",
            [] {
                auto* c = new TovrilCheckbox({ .label = new TovrilText(QStringLiteral("Remember")) });
                return Built { tipped(c), [=] { return static_cast<QWidget*>(c); } };
            } },
        { "badge",
            [] {
                auto* b = new TovrilBadge({}, QStringLiteral("New"));
                return Built { b, [=] { return static_cast<QWidget*>(b); } };
            } },
        { "select",
            [] {
                auto* s = new TovrilSelect({ { 1, QStringLiteral("One") } }, {});
                return Built { s, [=] { return s->trigger(); } };
            } },
    };
    for (const HoverCase& c : cases) {
        for (const Removal removal : { Removal::now, Removal::later, Removal::withAncestor }) {
            SCOPED_TRACE(std::string(c.name) + ", removal " + std::to_string(int(removal)));
            test::OverlayScene scene({ 400, 300 });
            // What lies beneath: it is hovered once the control is gone.
            auto* floor = new QWidget(scene.window.get());
            floor->setGeometry(0, 0, 400, 300);
            std::vector<bool> floorHover;
            new TovrilGestureDetector(floor, { .onHoverChange = [&](bool h) { floorHover.push_back(h); } });
            auto [control, restOn] = c.build();
            QWidget* top = control;
            if (removal == Removal::withAncestor) {
                top = new QWidget;
                auto* layout = new QHBoxLayout(top);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(control);
            }
            top->setParent(scene.window.get());
            top->setGeometry(40, 40, 240, 60);
            scene.show();
            QWidget* rest = restOn();
            ASSERT_TRUE(rest);
            const QPoint at = rest->mapTo(scene.window.get(), rest->rect().center());
            QCursor::setPos(scene.window->mapToGlobal(at));
            QTest::mouseMove(scene.window->windowHandle(), at);
            QWidget* under = QApplication::widgetAt(scene.window->mapToGlobal(at));
            ASSERT_TRUE(under == rest || rest->isAncestorOf(under));
            floorHover.clear();
            if (removal == Removal::later) {
                top->deleteLater();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            } else {
                delete top;
            }
            QApplication::processEvents();
            EXPECT_EQ(floorHover, std::vector<bool> { true });
        }
    }
}

} // namespace
} // namespace tovril
