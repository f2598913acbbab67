#pragma once

// What a crossover setting may be: the rules the crossover editor keeps, in
// one place for everything that takes a block from elsewhere (files, the
// unit's read-back, role defaults). Every editable value is a row of its
// table, a band pass has its lower corner strictly below its upper one, and
// a Linkwitz side in use has a 12 or 24 dB slope, the only ones it builds.

#include "records.h"

namespace t5 {

// Each (value, command) pair of filter type, model, corners and slopes is a
// row of its table.
bool crossoverRowsValid(const CrossoverBlock& x);

// A band pass has its corners in order and a Linkwitz side in use a slope
// it builds. Holds for a cleared block (Full Range, nothing in use).
bool crossoverRelationsValid(const CrossoverBlock& x);

// Rows and relations both valid: a setting the editor could hold.
bool crossoverSettingValid(const CrossoverBlock& x);

// The editor's reset values: Full Range, low pass 300 Hz and high pass
// 4000 Hz at 12 dB, Linkwitz. Delays, links, polarity and designs stay.
void setEditorDefaults(CrossoverBlock& x);

// Makes the setting values of a block valid the way the editor would: a
// value between rows takes the nearest row (a value that is no number the
// lowest), a Linkwitz side in use with 6 or 18 dB gets 12 dB, and a band
// pass whose corners are equal or reversed is arranged as choosing Band Pass
// arranges it. Commands follow their values. Designs are not touched.
void makeCrossoverSettingValid(CrossoverBlock& x);

}  // namespace t5
