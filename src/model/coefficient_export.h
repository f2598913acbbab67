#pragma once

// The designed coefficients of one preset as a C header of float arrays, for
// firmware work outside the program. Every section is written with a[0] = 1.
// Fourth-order equaliser bands are written as the two second-order sections
// they factor into, so that the arrays realise the program's filters.
// A preset with any coefficient that is not a finite number gives no header:
// no compiler reads "nan" or "inf".

#include <optional>
#include <string>

#include "setup_model.h"

namespace t5 {

std::optional<std::string> exportCoefficientHeader(const SetupModel& model, int preset);

}  // namespace t5
