#pragma once

#include "packages/tovril/src/widgets/dialog.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovril {
class TovrilNavigator;
class TovrilRoute;
} // namespace tovril

namespace corvane {

// The route of `navigator` whose page holds `widget`, wherever it is in the stack; none when
// there is no navigator or no such route.
[[nodiscard]] tovril::TovrilRoute* routeHolding(tovril::TovrilNavigator* navigator, const QWidget* widget);

// A dialog places its parts when it is resized; parts that appeared or went away need a new
// placement even when its size stays. Call once the layouts below it have taken the change in
// (on the next turn of the event loop); `holder` is the widget that holds the dialog.
void placeDialogParts(tovril::TovrilDialog* dialog, QWidget* holder);

// A dialog route places a holder widget (not a kit dialog itself) by the holder's size hint when
// it shows it; a holder whose dialog changed its parts asks the route's page to place it again.
void placeDialogHolder(QWidget* holder);

// Both of the above on the next turn of the event loop, for a holder that has just put `dialog`
// in place of the one it showed before.
void placeRebuiltDialogSoon(tovril::TovrilDialog* dialog, QWidget* holder);

// Keeps 16 px between a kit dialog's body and its action row, whatever gap the dialog theme puts
// between its parts: below a child it adds 16 − gap; without one it is a spacer of 16 − 2 × gap.
class DialogBody : public QWidget {
    Q_OBJECT
public:
    explicit DialogBody(QWidget* child = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] int bottomSpacing() const;

protected:
    bool event(QEvent* event) override;

private:
    void apply();
    QWidget* m_child;
};

// The label above a form field: the small text style, semibold.
class FieldLabel : public QWidget {
    Q_OBJECT
public:
    explicit FieldLabel(const QString& label, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
};

// Every dialog of the application is shown through here, over the kit's dialog function: the
// dialog `builder` makes goes above the current route of the navigator nearest `context`, and
// the result is the value it is closed with, or none when it is dismissed. Dialogs that must be
// answered pass `barrierDismissible` false; the blur is left to the dialog theme.
QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* context,
    std::function<QWidget*(QWidget* context)> builder, bool barrierDismissible = true,
    std::optional<double> barrierBlurSigma = std::nullopt);

// The same, with the value converted to T (none when it was closed with something else).
template <class T>
QCoro::Task<std::optional<T>> showAppDialog(QWidget* context,
    std::function<QWidget*(QWidget* context)> builder, bool barrierDismissible = true,
    std::optional<double> barrierBlurSigma = std::nullopt)
{
    return tovril::showTovrilDialogFor<T>(context, std::move(builder), barrierDismissible, barrierBlurSigma);
}

} // namespace corvane
