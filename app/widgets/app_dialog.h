#pragma once

// The one way the application shows its dialogs: the kit's dialog above the navigator of
// `context`. Dialogs that must be answered pass barrierDismissible = false.

#include "packages/tovril/src/widgets/dialog.h"

namespace corvane {

template <class T>
QCoro::Task<std::optional<T>> showAppDialog(
    QWidget* context, std::function<QWidget*(QWidget* context)> builder, bool barrierDismissible = true)
{
    return tovril::showTovrilDialogFor<T>(context, std::move(builder), barrierDismissible);
}

} // namespace corvane
