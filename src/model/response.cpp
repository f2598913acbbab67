/*
 * Computes frequency responses of filter sections and turns them into chart curves in dB over a
 * log-frequency axis. Each section is its numerator over its denominator polynomial in z⁻¹,
 * evaluated at a bin's angle, and a cascade is the product of its sections. For the shown bins,
 * evaluateSection fills a ShownSpectrum, multiplySpectra accumulates the product, spectrumToDb
 * converts it, and shownPoints pairs the result with the shared axis. The harmonic table and the
 * axis are statics built on first use.
 */
#include "response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace t5 {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kTableHarmonics = 4;  // every section the program designs uses at most four taps

// Radians per sample of a bin: bin 8192 gives 2π·8192/16384 = π, the Nyquist angle.
double binOmega(int bin) { return 2 * kPi * bin / kImpulseLength; }

// cos(k w) and sin(k w) for k = 1..4 on every shown bin.
struct HarmonicTable {
  std::vector<double> c[kTableHarmonics];
  std::vector<double> s[kTableHarmonics];
  HarmonicTable() {
    for (int k = 0; k < kTableHarmonics; ++k) {
      c[k].resize(kShownPoints);
      s[k].resize(kShownPoints);
      for (int i = 0; i < kShownPoints; ++i) {
        // Row k holds harmonic k+1, so c[0] is cos w and c[3] is cos 4w.
        const double w = binOmega(kFirstShownBin + i) * (k + 1);
        c[k][static_cast<std::size_t>(i)] = std::cos(w);
        s[k][static_cast<std::size_t>(i)] = std::sin(w);
      }
    }
  }
};

const HarmonicTable& harmonics() {
  // A function-local static is built once on the first call, and that initialisation is
  // thread-safe.
  static const HarmonicTable table;
  return table;
}

// A section whose denominator is all zero was never designed; it passes the
// signal instead of producing infinities.
bool undesigned(const BiquadSection& s, int taps) {
  // Only the taps+1 coefficients the section uses are checked.
  for (int k = 0; k <= taps; ++k)
    if (s.a[k] != 0.0) return false;
  return true;
}

// Horner evaluation of c[0] + c[1]z⁻¹ + … + c[taps]z⁻ᵗᵃᵖˢ.
std::complex<double> polynomialAt(const double* c, int taps, std::complex<double> zInv) {
  std::complex<double> acc = c[taps];
  for (int k = taps - 1; k >= 0; --k) acc = acc * zInv + c[k];
  return acc;
}

std::complex<double> sectionAt(const BiquadSection& s, double w) {
  const int taps = sectionTaps(s);
  if (undesigned(s, taps)) return 1.0;
  // z⁻¹ = e^(−jw) on the unit circle.
  const std::complex<double> zInv = std::polar(1.0, -w);
  return polynomialAt(s.b, taps, zInv) / polynomialAt(s.a, taps, zInv);
}

}  // namespace

int curveId(int kind, int type, int position) {
  switch (kind) {
    // EQ ids are even and crossover ids odd, with 24 ids per position: a crossover of type 3 at
    // position 2 gives 6 + 48 + 1 = 55.
    case CurveKind::Eq: return 2 * type + 24 * position;
    case CurveKind::Crossover: return 2 * type + 24 * position + 1;
    case CurveKind::Combined: return 288 + type + 12 * position;
    case CurveKind::GroupSum: return kGroupSumCurveId;
    default: return -1;
  }
}

int curvePosition(int id) {
  if (id < 0 || id >= 288) return -1;
  return id / 24;
}

int curveType(int id) {
  if (id < 0 || id >= 288) return -1;
  // Inverts curveId for EQ and crossover ids: for 55, the position is 55/24 = 2 and the type is
  // (55 − 48)/2 = 3.
  return (id - 24 * (id / 24)) / 2;
}

std::complex<double> sectionResponse(const BiquadSection& s, double hz) {
  return sectionAt(s, 2 * kPi * hz / kSampleRate);
}

double cascadeMagnitudeDb(const BiquadSection* sections, int count, double hz) {
  std::complex<double> h = 1.0;
  for (int i = 0; i < count; ++i) h *= sectionResponse(sections[i], hz);
  // The floor keeps the log finite, so a zero magnitude gives −360 dB.
  return 20 * std::log10(std::abs(h) + kMagnitudeFloor);
}

double binFrequency(int bin) { return bin * 24000.0 / 8192.0; }

const std::array<float, kShownPoints>& shownAxis() {
  static const std::array<float, kShownPoints> axis = [] {
    std::array<float, kShownPoints> a{};
    for (int i = 0; i < kShownPoints; ++i)
      a[static_cast<std::size_t>(i)] =
          static_cast<float>(std::log10(binFrequency(kFirstShownBin + i) + kMagnitudeFloor));
    return a;
  }();
  return axis;
}

// Order is clamped to 0–12, so polynomials index at most coefficient 12.
int sectionTaps(const BiquadSection& s) { return std::clamp(s.order, 0, 12); }

void cascadeResponse(const BiquadSection* sections, int count, double* freq, double* mag,
                     int points) {
  for (int k = 0; k < points; ++k) {
    const double w = binOmega(k);
    std::complex<double> h = 1.0;
    for (int i = 0; i < count; ++i) h *= sectionAt(sections[i], w);
    // Bin 0 is 0 Hz, so freq[0] is log10(1e-18) = −18.
    freq[k] = std::log10(binFrequency(k) + kMagnitudeFloor);
    mag[k] = 20 * std::log10(std::abs(h) + kMagnitudeFloor);
  }
}

// Every bin starts at 1 + 0j, the identity for multiplySpectra.
ShownSpectrum::ShownSpectrum() : re(kShownPoints, 1.0), im(kShownPoints, 0.0) {}

void ShownSpectrum::setOne() {
  std::fill(re.begin(), re.end(), 1.0);
  std::fill(im.begin(), im.end(), 0.0);
}

void evaluateSection(const BiquadSection& s, ShownSpectrum& out) {
  const int taps = sectionTaps(s);
  if (undesigned(s, taps)) {
    out.setOne();
    return;
  }
  double* re = out.re.data();
  double* im = out.im.data();
  // Orders above four have no table rows, so these take the slower direct complex evaluation.
  if (taps > kTableHarmonics) {
    for (int i = 0; i < kShownPoints; ++i) {
      const std::complex<double> h = sectionAt(s, binOmega(kFirstShownBin + i));
      re[i] = h.real();
      im[i] = h.imag();
    }
    return;
  }
  // Unused taps hold zero, so the four-harmonic form serves every order up to four.
  double b[kTableHarmonics + 1] = {};
  double a[kTableHarmonics + 1] = {};
  for (int k = 0; k <= taps; ++k) {
    b[k] = s.b[k];
    a[k] = s.a[k];
  }
  const HarmonicTable& t = harmonics();
  const double* c1 = t.c[0].data();
  const double* c2 = t.c[1].data();
  const double* c3 = t.c[2].data();
  const double* c4 = t.c[3].data();
  const double* s1 = t.s[0].data();
  const double* s2 = t.s[1].data();
  const double* s3 = t.s[2].data();
  const double* s4 = t.s[3].data();
  for (int i = 0; i < kShownPoints; ++i) {
    const double nr = b[0] + b[1] * c1[i] + b[2] * c2[i] + b[3] * c3[i] + b[4] * c4[i];
    // e^(−jkw) = cos kw − j sin kw, so the imaginary sums are negated.
    const double ni = -(b[1] * s1[i] + b[2] * s2[i] + b[3] * s3[i] + b[4] * s4[i]);
    const double dr = a[0] + a[1] * c1[i] + a[2] * c2[i] + a[3] * c3[i] + a[4] * c4[i];
    const double di = -(a[1] * s1[i] + a[2] * s2[i] + a[3] * s3[i] + a[4] * s4[i]);
    const double den = dr * dr + di * di;
    // Complex division through the conjugate: (nr + j·ni)(dr − j·di)/(dr² + di²).
    re[i] = (nr * dr + ni * di) / den;
    im[i] = (ni * dr - nr * di) / den;
  }
}

void multiplySpectra(const ShownSpectrum& a, const ShownSpectrum& b, ShownSpectrum& out) {
  const double* ar = a.re.data();
  const double* ai = a.im.data();
  const double* br = b.re.data();
  const double* bi = b.im.data();
  double* orr = out.re.data();
  double* oi = out.im.data();
  for (int i = 0; i < kShownPoints; ++i) {
    // Both parts go into temporaries before any store, which lets out alias a or b.
    const double r = ar[i] * br[i] - ai[i] * bi[i];
    const double m = ar[i] * bi[i] + ai[i] * br[i];
    orr[i] = r;
    oi[i] = m;
  }
}

void spectrumToDb(const ShownSpectrum& v, std::span<float, kShownPoints> y) {
  for (int i = 0; i < kShownPoints; ++i) {
    const double r = v.re[static_cast<std::size_t>(i)];
    const double m = v.im[static_cast<std::size_t>(i)];
    y[static_cast<std::size_t>(i)] =
        static_cast<float>(20 * std::log10(std::sqrt(r * r + m * m) + kMagnitudeFloor));
  }
}

std::vector<CurvePoint> shownPoints(std::span<const float, kShownPoints> y) {
  const auto& x = shownAxis();
  std::vector<CurvePoint> pts(kShownPoints);
  for (std::size_t i = 0; i < kShownPoints; ++i) pts[i] = CurvePoint{x[i], y[i]};
  return pts;
}

}  // namespace t5
