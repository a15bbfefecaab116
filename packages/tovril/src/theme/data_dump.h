#pragma once

#include "packages/tovril/src/theme/data.h"

#include <QString>

namespace tovril {

// The resolved theme as text for people to review and tests to compare: one line per present
// value, "field: value" in field order, records and decorations opened up field by field
// ("primaryButtonTheme.decoration.border: ..."). Absent record fields are left out.
[[nodiscard]] QString dumpThemeData(const TovrilThemeData& theme);

// The theme data the kit's own look is reviewed with: the slate scheme of the brightness with
// the accent applied, md radius 8, the default text theme and the "quilla" tokens.
[[nodiscard]] TovrilThemeData referenceThemeData(Brightness brightness, bool disableSecondaryBorder = false);

} // namespace tovril
