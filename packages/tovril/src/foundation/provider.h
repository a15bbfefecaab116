#pragma once

// Typed values handed down the widget tree to the kit's own components (a select's state to its
// options, a menu's state to its items). Unlike a plain scope, a provider tells its dependents
// of a new value only when its predicate says so; without one it never does, and dependents
// see the new value the next time they read for another reason.

#include "packages/tovril/src/foundation/scope.h"

#include <functional>
#include <vector>

namespace tovril {

template <class T> class TovrilProvider : public Scope<T> {
public:
    using NotifyUpdate = typename Scope<T>::NotifyPredicate;

    TovrilProvider(QWidget* host, T data, NotifyUpdate notifyUpdate = {})
        : Scope<T>(host, std::move(data),
            notifyUpdate ? std::move(notifyUpdate) : NotifyUpdate([](const T&, const T&) { return false; }))
    {
    }

    [[nodiscard]] const T& data() const { return this->value(); }
    void setData(T data) { this->setValue(std::move(data)); }

    // The nearest provided value; throws MissingAncestor ("Could not find T InheritedWidget in
    // the ancestor widget tree.") when there is none.
    [[nodiscard]] static const T& of(const QWidget* context, bool listen = true)
    {
        return Scope<T>::of(context, listen);
    }
    [[nodiscard]] static const T* maybeOf(const QWidget* context, bool listen = true)
    {
        return Scope<T>::maybeOf(context, listen);
    }
};

// Reads without becoming a dependent.
template <class T> [[nodiscard]] const T& read(const QWidget* context)
{
    return TovrilProvider<T>::of(context, false);
}
template <class T> [[nodiscard]] const T* maybeRead(const QWidget* context)
{
    return TovrilProvider<T>::maybeOf(context, false);
}

// The position of an item among its siblings (menu bar items read it).
struct TovrilProviderIndex {
    int index = 0;
    friend bool operator==(const TovrilProviderIndex&, const TovrilProviderIndex&) = default;
};

// Provides an index; dependents hear exactly when it changes.
class TovrilIndexProvider final : public TovrilProvider<TovrilProviderIndex> {
public:
    TovrilIndexProvider(QWidget* host, int index);
    void setIndex(int index) { setData(TovrilProviderIndex { index }); }
};

// The items with `separator(i)` between each pair: n items give 2n − 1 entries (none for none).
template <class T, class MakeSeparator>
[[nodiscard]] std::vector<T> separatedBy(const std::vector<T>& items, MakeSeparator&& separator)
{
    std::vector<T> result;
    if (items.empty())
        return result;
    result.reserve(items.size() * 2 - 1);
    result.push_back(items.front());
    for (std::size_t i = 1; i < items.size(); ++i) {
        result.push_back(separator());
        result.push_back(items[i]);
    }
    return result;
}

} // namespace tovril
