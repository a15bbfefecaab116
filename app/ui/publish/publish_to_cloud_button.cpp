/*
 * Wraps one of two button forms, chosen once at construction, in a fixed-size widget. Both forms
 * share the same press handler, which starts the coroutine that asks the publisher for a run and
 * shows its dialog. The publisher is held by reference and used on each press, so it must outlive
 * this widget.
 */
#include "app/ui/publish/publish_to_cloud_button.h"

#include "app/theme/app_icons.h"
#include "app/util/async.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"

#include <QHBoxLayout>

namespace corvane {

using namespace tovril;

PublishToCloudButton::PublishToCloudButton(
    CloudPublisher& publisher, bool compact, PublishUrlOpener open, QWidget* parent)
    : QWidget(parent)
    , m_publisher(publisher)
    , m_compact(compact)
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("toolbar.publish"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The handler reads the members at press time and passes a copy of the opener, so the button
    // can be pressed again and again. A click handler cannot await, hence the detached start.
    auto press = [this] {
        startWithoutWaiting(
            showPublishToCloudDialog(this, m_publisher, m_open), QStringLiteral("PublishToCloudButton"));
    };
    QWidget* shown = nullptr;
    if (compact) {
        auto* button = new TovrilIconButton({ .variant = TovrilButtonVariant::outline,
                                                .onPressed = press,
                                                .semanticsLabel = kText,
                                                .iconSize = kIconSize,
                                                .width = kHeight,
                                                .height = kHeight },
            new TovrilIcon(AppIcons::publish, kIconSize));
        button->setObjectName(QStringLiteral("toolbar.publish.button"));
        // The layout gets what the tooltip helper returns, while the object name stays on the
        // button itself, so both forms are found under the same name.
        shown = withTooltip(kText, button);
    } else {
        auto* button = new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                            .size = TovrilButtonSize::sm,
                                            .onPressed = press,
                                            .iconSize = kIconSize,
                                            .height = kHeight },
            kText, new TovrilIcon(AppIcons::publish, kIconSize));
        button->setObjectName(QStringLiteral("toolbar.publish.button"));
        shown = button;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shown);
}

} // namespace corvane
