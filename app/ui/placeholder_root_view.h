#pragma once

#include <QWidget>

namespace corvane {

// The window's content until the application's shell takes its place: the name and a line on
// what the program is.
class PlaceholderRootView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderRootView(QWidget* parent = nullptr);
};

} // namespace corvane
