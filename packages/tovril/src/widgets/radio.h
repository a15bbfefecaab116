#pragma once

// A radio group lets the user pick one value of a type T: the group owns the selection in a
// controller that it hands down to its radios, and lays the radios out in a wrapping flow. Each
// radio shows a round indicator with its label and selects its own value when tapped or
// activated from the keyboard. A radio finds its group's controller by type, so a radio of
// another value type than its group's finds none.

#include "packages/tovril/src/foundation/provider.h"
#include "packages/tovril/src/widgets/toggle_control.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tovril {

class TovrilFlowLayout;

// The untyped half of a radio controller: whether its radios react, and its change signal.
class TovrilRadioControllerBase : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    // The selection or the enabled flag changed.
    void changed();

protected:
    TovrilRadioControllerBase(bool enabled, QObject* parent);

private:
    bool m_enabled;
};

// The selected value (none: nothing selected); listeners hear only of real changes.
template <class T> class TovrilRadioController final : public TovrilRadioControllerBase {
public:
    explicit TovrilRadioController(
        std::optional<T> value = std::nullopt, bool enabled = true, QObject* parent = nullptr)
        : TovrilRadioControllerBase(enabled, parent)
        , m_value(std::move(value))
    {
    }

    [[nodiscard]] const std::optional<T>& value() const { return m_value; }
    void setValue(std::optional<T> value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        emit changed();
    }

private:
    std::optional<T> m_value;
};

// The group's untyped half: the flow of its items.
class TovrilRadioGroupBase : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    struct Flow {
        std::optional<Axis> axis {};
        std::optional<double> spacing {};
        std::optional<double> runSpacing {};
    };

    [[nodiscard]] TovrilFlowLayout* flow() const { return m_flow; }
    void dependencyChanged() override { resolve(); }

protected:
    TovrilRadioGroupBase(const std::vector<QWidget*>& items, Flow flow, QWidget* parent);
    void resolve();

private:
    Flow m_flowArgs;
    TovrilFlowLayout* m_flow;
};

template <class T> class TovrilRadioGroup final : public TovrilRadioGroupBase {
public:
    struct Args {
        std::optional<T> initialValue {};
        std::vector<QWidget*> items {};
        std::function<void(const std::optional<T>&)> onChanged {};
        bool enabled = true;
        std::optional<Axis> axis {};
        std::optional<double> spacing {};
        std::optional<double> runSpacing {};
    };

    explicit TovrilRadioGroup(Args args, QWidget* parent = nullptr)
        : TovrilRadioGroupBase(args.items, Flow { args.axis, args.spacing, args.runSpacing }, parent)
        , m_initialValue(args.initialValue)
        , m_onChanged(std::move(args.onChanged))
        , m_controller(new TovrilRadioController<T>(args.initialValue, args.enabled, this))
    {
        QObject::connect(m_controller, &TovrilRadioControllerBase::changed, this, [this] {
            if (m_onChanged && m_controller->value() != m_reported) {
                m_reported = m_controller->value();
                m_onChanged(m_reported);
            }
        });
        m_reported = m_controller->value();
        new TovrilProvider<TovrilRadioController<T>*>(this, m_controller);
    }

    [[nodiscard]] TovrilRadioController<T>* controller() const { return m_controller; }
    void setOnChanged(std::function<void(const std::optional<T>&)> onChanged)
    {
        m_onChanged = std::move(onChanged);
    }
    // A new initial value moves the selection to it; the same one again keeps the user's choice.
    void setInitialValue(std::optional<T> value)
    {
        if (value == m_initialValue)
            return;
        m_initialValue = value;
        m_controller->setValue(std::move(value));
    }

private:
    std::optional<T> m_initialValue;
    std::optional<T> m_reported;
    std::function<void(const std::optional<T>&)> m_onChanged;
    TovrilRadioController<T>* m_controller;
};

// The radio's untyped half: the look, and the link to the nearest controller.
class TovrilRadioBase : public TovrilToggleControl {
    Q_OBJECT
public:
    [[nodiscard]] TovrilRadioControllerBase* controllerBase() const { return m_controller; }
    // The radio's own flag; it reacts only while its controller is enabled too.
    void setControlEnabled(bool enabled);
    void dependencyChanged() override;

protected:
    TovrilRadioBase(QWidget* label, bool enabled, QWidget* parent);

    [[nodiscard]] Look look(const TovrilThemeData& theme) const override;
    void paintIndicator(QPainter& painter, const QRectF& square, const TovrilThemeData& theme) const override;
    void activate() override;
    [[nodiscard]] bool isRadio() const override { return true; }
    void showEvent(QShowEvent* event) override;

    // The nearest controller of the radio's type, if any.
    [[nodiscard]] virtual TovrilRadioControllerBase* findController() const = 0;
    [[nodiscard]] virtual bool selectedBy(const TovrilRadioControllerBase& controller) const = 0;
    virtual void selectIn(TovrilRadioControllerBase& controller) const = 0;
    [[nodiscard]] virtual QString missingControllerText() const = 0;

    // Follows the nearest controller (again) and shows its state.
    void relink();

private:
    void refresh(bool animate);

    bool m_ownEnabled;
    QPointer<TovrilRadioControllerBase> m_controller;
    QMetaObject::Connection m_connection;
};

template <class T> class TovrilRadio final : public TovrilRadioBase {
public:
    struct Args {
        T value {};
        bool enabled = true;
        QWidget* label = nullptr;
    };

    explicit TovrilRadio(Args args, QWidget* parent = nullptr)
        : TovrilRadioBase(args.label, args.enabled, parent)
        , m_value(std::move(args.value))
    {
        relink();
        resolve();
    }

    [[nodiscard]] const T& value() const { return m_value; }
    [[nodiscard]] TovrilRadioController<T>* controller() const
    {
        return static_cast<TovrilRadioController<T>*>(controllerBase());
    }

    // The controller of the group above `context`; throws MissingAncestor naming the controller
    // type when there is none.
    [[nodiscard]] static TovrilRadioController<T>& controllerOf(const QWidget* context)
    {
        return *TovrilProvider<TovrilRadioController<T>*>::of(context, false);
    }

protected:
    [[nodiscard]] TovrilRadioControllerBase* findController() const override
    {
        TovrilRadioController<T>* const* found = TovrilProvider<TovrilRadioController<T>*>::maybeOf(this);
        return found ? *found : nullptr;
    }
    [[nodiscard]] bool selectedBy(const TovrilRadioControllerBase& controller) const override
    {
        const auto& value = static_cast<const TovrilRadioController<T>&>(controller).value();
        return value && *value == m_value;
    }
    void selectIn(TovrilRadioControllerBase& controller) const override
    {
        static_cast<TovrilRadioController<T>&>(controller).setValue(m_value);
    }
    [[nodiscard]] QString missingControllerText() const override
    {
        return Scope<TovrilRadioController<T>*>::missingText();
    }

private:
    T m_value;
};

} // namespace tovril
