#pragma once

#include <QString>

#include <ostream>

namespace tovril {

// Failure messages show kit values in their own text form.
template <class T>
requires requires(const T& value) { value.toString(); }
void PrintTo(const T& value, std::ostream* out) { *out << value.toString().toStdString(); }

} // namespace tovril
