#pragma once

// Magnitude responses of coefficient cascades on the chart's frequency grid:
// the bins of a 16384-point transform at 48 kHz, shown from bin 6 (17.58 Hz)
// to bin 6826 (19998 Hz). Each section's transfer function is evaluated at
// the bin frequencies directly, which is what filtering an impulse and
// transforming it approximates.

#include <array>
#include <complex>
#include <span>
#include <vector>

#include "records.h"

namespace t5 {

inline constexpr int kImpulseLength = 16384;
inline constexpr int kBinCount = kImpulseLength / 2;  // bins 0 to 8191
inline constexpr int kFirstShownBin = 6;
inline constexpr int kLastShownBin = 6826;
inline constexpr int kShownPoints = kLastShownBin - kFirstShownBin + 1;  // 6821
inline constexpr double kMagnitudeFloor = 1e-18;

namespace CurveKind {
inline constexpr int Eq = 0;
inline constexpr int Crossover = 1;
inline constexpr int Combined = 1024;
inline constexpr int GroupSum = 4096;
}  // namespace CurveKind

// How the chart closes the polygon below a curve.
namespace CurveStyle {
inline constexpr int AlongZero = 0;
inline constexpr int AlongFloor = 1;
inline constexpr int RepeatLast = 2;
}  // namespace CurveStyle

inline constexpr int kGroupSumCurveId = 432;

// Identifier of a curve from (kind, type, position); -1 for any other kind.
int curveId(int kind, int type, int position);
// Position and type of an EQ or crossover identifier; -1 from 288 upwards.
int curvePosition(int id);
int curveType(int id);

struct CurvePoint {
  float x;  // log10 of the frequency in Hz
  float y;  // dB
};

struct Curve {
  int id = -1;
  int kind = 0;
  int style = CurveStyle::AlongZero;
  std::vector<CurvePoint> points;
};

double binFrequency(int bin);  // bin * 24000 / 8192
// x of every shown bin, computed once.
const std::array<float, kShownPoints>& shownAxis();

// Delay taps a section uses, limited to what the section can hold.
int sectionTaps(const BiquadSection& s);

// Complex response of one section, and magnitude in dB of a cascade, at any frequency.
std::complex<double> sectionResponse(const BiquadSection& s, double hz);
double cascadeMagnitudeDb(const BiquadSection* sections, int count, double hz);

// The response of a list of sections over bins 0 to points-1: freq[k] is
// log10 of the bin frequency, mag[k] its magnitude in dB.
void cascadeResponse(const BiquadSection* sections, int count, double* freq, double* mag,
                     int points = kBinCount);

// Complex values on the shown bins, split into real and imaginary arrays so
// that the loops over bins vectorise.
struct ShownSpectrum {
  std::vector<double> re;
  std::vector<double> im;
  ShownSpectrum();
  void setOne();
};

// Evaluates one section on the shown bins.
void evaluateSection(const BiquadSection& s, ShownSpectrum& out);
// out = a * b, bin by bin; out may alias a or b.
void multiplySpectra(const ShownSpectrum& a, const ShownSpectrum& b, ShownSpectrum& out);
// y = 20 log10(|v| + 1e-18) per shown bin.
void spectrumToDb(const ShownSpectrum& v, std::span<float, kShownPoints> y);

// Turns dB values of the shown bins into curve points on the shown axis.
std::vector<CurvePoint> shownPoints(std::span<const float, kShownPoints> y);

}  // namespace t5
