#pragma once

#include "app/ui/publish/publish_to_cloud_dialog.h"

#include <QWidget>

namespace corvane {

class CloudPublisher;

// The toolbar's publish button: an icon button under a tooltip when compact, else the icon
// beside "Publish to Cloud". Always enabled; a press starts or resumes a run and shows it.
class PublishToCloudButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    static constexpr double kIconSize = 16;
    static inline const QString kText = QStringLiteral("Publish to Cloud");

    PublishToCloudButton(
        CloudPublisher& publisher, bool compact, PublishUrlOpener open = {}, QWidget* parent = nullptr);
    [[nodiscard]] bool isCompact() const { return m_compact; }

private:
    CloudPublisher& m_publisher;
    bool m_compact;
    PublishUrlOpener m_open;
};

} // namespace corvane
