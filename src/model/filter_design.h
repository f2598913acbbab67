#pragma once

// Turns crossover and equaliser settings into digital filters at 48 kHz:
// coefficient cascades for the responses and the export, and the compact
// stage form the unit builds its own filters from. Pure functions.

#include "records.h"

namespace t5 {

// Butterworth of order n at fc: writes floor(n/2)+1 sections with five
// coefficients per side (a[0] = 1) and returns their number. Section 0 is
// first order for odd n and a pass-through for even n.
int butterworthLowPass(double fs, double fc, int n, BiquadSection* out);
int butterworthHighPass(double fs, double fc, int n, BiquadSection* out);

// Linkwitz-Riley of a 12 or 24 dB slope: one unnormalised section stored
// twice (a[0] is kept); any other slope leaves both sections pass-through.
// Always returns 2.
int linkwitzLowPass(double slopeDb, double fc, double fs, BiquadSection* out);
int linkwitzHighPass(double slopeDb, double fc, double fs, BiquadSection* out);

// Fills sections and sectionCount from the block's type, model, corners and slopes.
void designCrossover(CrossoverBlock& block);

// Whether the unit accepts the block's type, model and slopes.
bool unitStagesValid(const CrossoverBlock& block);

// Stage parameters of one half: model flag (1 Butterworth), order m, corner f.
StageParams computeStage(int butterworth, int m, double cornerHz);

// Fills hpStage and lpStage; returns false (and writes nothing) when the unit
// cannot realise the block.
bool designUnitStages(CrossoverBlock& block);

// One equaliser band at linear gain g: a low shelf for band 0, a fourth-order
// peaking band for bands 1 to 30.
void designEqBand(BiquadSection& section, double g, int band);
void designAllEqBands(ChannelRecord& record);

// The same band as second-order sections whose product is designEqBand's
// filter: one for band 0, two for the fourth-order bands. Cascades of
// second-order sections keep their precision where a fourth-order direct
// form loses it (the lowest bands). Returns the number of sections.
int designEqBandSections(double g, int band, BiquadSection (&out)[2]);

}  // namespace t5
