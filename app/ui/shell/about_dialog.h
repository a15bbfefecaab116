#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace corvane {

// The product's name and version: a kit alert dialog with one "OK".
[[nodiscard]] QWidget* buildAboutAppCorvaneDialog(const QString& versionLabel);

// Shows the about dialog above the navigator of `context`; a click outside closes it too.
// Completes when it has closed.
QCoro::Task<> showAboutAppCorvane(QWidget* context, QString versionLabel);

} // namespace corvane
