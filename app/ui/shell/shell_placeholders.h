#pragma once

// Stand-ins the shell shows for screens that are not built yet.

#include "app/process/runtime_views.h"

#include <QWidget>

namespace corvane {

// The start page's place: a line saying that no project is open.
class StartPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit StartPagePlaceholder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane
