#pragma once

#include "packages/tovril/src/widgets/toggle_control.h"

#include <functional>

namespace tovril {

// A square check box with a label and an optional second line. It holds no value of its own:
// a tap (or Enter or Space on the focused box) asks `onChanged` for the opposite of the current
// value, and the owner shows the new value with setValue.
class TovrilCheckbox final : public TovrilToggleControl {
    Q_OBJECT
public:
    struct Args {
        bool value = false;
        std::function<void(bool)> onChanged {};
        bool enabled = true;
        QWidget* label = nullptr;
        QWidget* sublabel = nullptr;
    };
    explicit TovrilCheckbox(const Args& args, QWidget* parent = nullptr);

    [[nodiscard]] bool value() const { return isOn(); }
    void setValue(bool value) { setOn(value); }
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
    void setControlEnabled(bool enabled) { setControlEnabledState(enabled); }

protected:
    [[nodiscard]] Look look(const TovrilThemeData& theme) const override;
    void paintIndicator(QPainter& painter, const QRectF& square, const TovrilThemeData& theme) const override;
    void activate() override;

private:
    std::function<void(bool)> m_onChanged;
};

} // namespace tovril
