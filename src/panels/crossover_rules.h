#pragma once

// The Standard working mode keeps the drivers that share a speaker position
// acoustically joined: where a woofer's low pass ends, the tweeter's high
// pass begins, and a band pass never has its corners crossed. These rules
// change values only; the caller designs the changed outputs, raises their
// flags and holds the model's item locks while they run.

#include "model/setup_model.h"

namespace t5::panels {

// The neighbouring rows of a cut-off frequency. Past either end of the
// table the answer is 3500 Hz. A frequency that is no row (a code the unit
// could not express) steps to the nearest row beyond it.
float rowAbove(float hz);
float rowBelow(float hz);

// Sets a corner and the command of its row together.
void setLoPass(CrossoverBlock& b, float hz);
void setHiPass(CrossoverBlock& b, float hz);

// A Band Pass pair in order: swapped when crossed; equal corners move apart
// by one row.
void orderBandPass(CrossoverBlock& b);

// Everything of a crossover but its time alignment (distance, delay and
// fine delay), which belongs to each speaker alone.
void copyWithoutDelays(CrossoverBlock& to, const CrossoverBlock& from);

// Whether anything a crossover's design is made from differs (type,
// corners, slopes, model, link, polarity; the delays too).
bool designInputsDiffer(const CrossoverBlock& a, const CrossoverBlock& b);

// Whether a crossover counts as changed: a corner or the filter type.
bool crossoverValuesDiffer(const CrossoverBlock& a, const CrossoverBlock& b);

struct InterlockResult {
  int neighbour = -1;          // the output the rule changed besides the edited one, -1 none
  bool editedChanged = false;  // the edited output's block differs from what the editor gave
};

// Stores the editor's block into output `edited` of the preset (with or
// without its delay fields) and moves the corner of its neighbour at the
// same position so that the two stay joined; then runs the pair check.
InterlockResult applyInterlock(SetupModel& m, int preset, int edited, const CrossoverBlock& block, bool withDelays);

// The pair and position check of one output: corners of the outputs at its
// position made consistent. Returns whether anything changed.
bool pairCheck(SetupModel& m, int preset, int output);

// Makes the filter type one the speaker type may have in Standard mode.
// Returns whether it changed.
bool makeTypeAdmissible(SetupModel& m, int preset, int output);

}  // namespace t5::panels
