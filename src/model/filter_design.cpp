#include "filter_design.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "vocabulary.h"

namespace t5 {
namespace {

constexpr double kPi = std::numbers::pi;

// 1/Q of the unit's second-order sections for Linkwitz-Riley alignments,
// rows by floor(order/2).
constexpr double kLinkwitzQuality[5][4] = {
    {0, 0, 0, 0},
    {2, 0, 0, 0},
    {1.4142135624, 1.4142135624, 0, 0},
    {2, 1, 1, 0},
    {1.847759065, 0.7653668647, 1.847759065, 0.7653668647},
};

// Orders come from slopes stored in files; anything beyond what fits the
// cascade is cut here so a damaged value can never overrun the section array.
constexpr int kMaxButterworthOrder = 2 * (kCrossoverSectionCapacity / 2 - 1);
constexpr int kMaxTaps = 12;

int orderFromSlope(float slopeDb, int maxOrder) {
  if (!(slopeDb > 0.0f)) return 0;
  const double n = std::floor(static_cast<double>(slopeDb) / 6.0);
  return n >= maxOrder ? maxOrder : static_cast<int>(n);
}

// Corners the designs accept; the unit's stage form uses the same range.
// Outside it the pre-warped frequency is 0 or infinite and the sections turn
// to 0/0. A corner that is not a number has no design: pass-through.
constexpr double kMinCornerHz = 0.0025;
constexpr double kMaxCornerHz = 22000.0;

double limitCorner(double fc) { return std::clamp(fc, kMinCornerHz, kMaxCornerHz); }

double prewarp(double fc, double fs) { return std::tan(kPi * limitCorner(fc) / fs); }

void clearSection(BiquadSection& s) { s = BiquadSection{}; }

void setFive(BiquadSection& s, const double (&b)[5], const double (&a)[5]) {
  clearSection(s);
  for (int i = 0; i < 5; ++i) {
    s.b[i] = b[i];
    s.a[i] = a[i];
  }
  s.order = 2;
}

int butterworth(double fs, double fc, int n, bool lowPass, BiquadSection* out) {
  n = std::clamp(n, 0, kMaxButterworthOrder);
  const double k = prewarp(fc, fs);
  const int pairs = n / 2;
  if (!std::isfinite(fc)) {
    for (int i = 0; i <= pairs; ++i) out[i] = BiquadSection::passThrough(2);
    return pairs + 1;
  }
  if (n % 2 == 1) {
    const double pole = (k - 1.0) / (k + 1.0);
    if (lowPass)
      setFive(out[0], {k / (1 + k), k / (1 + k), 0, 0, 0}, {1, pole, 0, 0, 0});
    else
      setFive(out[0], {1 / (1 + k), -1 / (1 + k), 0, 0, 0}, {1, pole, 0, 0, 0});
  } else {
    out[0] = BiquadSection::passThrough(2);
  }
  for (int i = 1; i <= pairs; ++i) {
    const double theta = (n - 1 + 2 * i) * kPi / (2.0 * n);
    const double c = std::cos(theta);
    if (lowPass) {
      const double r = 1 - 2 * k * c + k * k;
      const double k2 = k * k;
      setFive(out[i], {k2 / r, 2 * k2 / r, k2 / r, 0, 0},
              {1, 2 * (k2 - 1) / r, (1 + 2 * k * c + k2) / r, 0, 0});
    } else {
      const double e = 1.0 / k;
      const double e2 = e * e;
      const double t = 1 - 2 * e * c + e2;
      setFive(out[i], {e2 / t, -2 * e2 / t, e2 / t, 0, 0},
              {1, -2 * (e2 - 1) / t, (1 + 2 * e * c + e2) / t, 0, 0});
    }
  }
  return pairs + 1;
}

int linkwitz(double slopeDb, double fc, double fs, bool lowPass, BiquadSection* out) {
  BiquadSection s = BiquadSection::passThrough(2);
  const double k = prewarp(fc, fs);
  if (!std::isfinite(fc)) {
    // no design: both sections stay pass-through
  } else if (slopeDb == 12.0) {
    clearSection(s);
    s.b[0] = lowPass ? k : 1.0;
    s.b[1] = lowPass ? k : -1.0;
    s.a[0] = k + 1;
    s.a[1] = k - 1;
  } else if (slopeDb == 24.0) {
    clearSection(s);
    const double k2 = k * k;
    if (lowPass) {
      s.b[0] = k2;
      s.b[1] = 2 * k2;
      s.b[2] = k2;
    } else {
      s.b[0] = 1;
      s.b[1] = -2;
      s.b[2] = 1;
    }
    s.a[0] = k2 + std::numbers::sqrt2 * k + 1;
    s.a[1] = 2 * k2 - 2;
    s.a[2] = k2 - std::numbers::sqrt2 * k + 1;
  }
  out[0] = s;
  out[1] = s;
  return 2;
}

bool slopeAccepted(float slope, int butterworth) {
  if (butterworth == 1) return slope == 6.0f || slope == 12.0f || slope == 18.0f || slope == 24.0f;
  return slope == 12.0f || slope == 24.0f;
}

void setTaps(CrossoverBlock& block, int first, int last, float slopeDb) {
  const int taps = orderFromSlope(slopeDb, kMaxTaps);
  for (int i = first; i <= last; ++i) block.sections[i].order = taps;
}

}  // namespace

int butterworthLowPass(double fs, double fc, int n, BiquadSection* out) {
  return butterworth(fs, fc, n, true, out);
}

int butterworthHighPass(double fs, double fc, int n, BiquadSection* out) {
  return butterworth(fs, fc, n, false, out);
}

int linkwitzLowPass(double slopeDb, double fc, double fs, BiquadSection* out) {
  return linkwitz(slopeDb, fc, fs, true, out);
}

int linkwitzHighPass(double slopeDb, double fc, double fs, BiquadSection* out) {
  return linkwitz(slopeDb, fc, fs, false, out);
}

void designCrossover(CrossoverBlock& block) {
  const double fs = kSampleRate;
  const double lo = block.loPassFreq;
  const double hi = block.hiPassFreq;
  if (block.filterType == FilterType::FullRange) {
    for (int i = 0; i < 4; ++i) block.sections[i] = BiquadSection::passThrough(2);
    block.sectionCount = 1;
    return;
  }
  if (block.butterworth == 1) {
    const int loOrder = orderFromSlope(block.loPassSlope, kMaxButterworthOrder);
    const int hiOrder = orderFromSlope(block.hiPassSlope, kMaxButterworthOrder);
    int count = 0;
    switch (block.filterType) {
      case FilterType::LowPass:
        count = butterworthLowPass(fs, lo, loOrder, block.sections);
        break;
      case FilterType::HighPass:
        count = butterworthHighPass(fs, hi, hiOrder, block.sections);
        break;
      case FilterType::BandPass:
        // In Band Pass the corners exchange roles; the slopes keep theirs.
        count = butterworthLowPass(fs, hi, loOrder, block.sections);
        count += butterworthHighPass(fs, lo, hiOrder, block.sections + count);
        break;
      default:
        break;
    }
    block.sectionCount = count;
    return;
  }
  for (int i = 0; i < 8; ++i) block.sections[i] = BiquadSection::passThrough(2);
  block.sectionCount = 0;
  switch (block.filterType) {
    case FilterType::LowPass:
      block.sectionCount = linkwitzLowPass(block.loPassSlope, lo, fs, block.sections);
      setTaps(block, 0, 3, block.loPassSlope);
      break;
    case FilterType::HighPass:
      block.sectionCount = linkwitzHighPass(block.hiPassSlope, hi, fs, block.sections);
      setTaps(block, 0, 3, block.hiPassSlope);
      break;
    case FilterType::BandPass:
      block.sectionCount = linkwitzLowPass(block.loPassSlope, hi, fs, block.sections);
      block.sectionCount += linkwitzHighPass(block.hiPassSlope, lo, fs, block.sections + 2);
      setTaps(block, 0, 1, block.loPassSlope);
      setTaps(block, 2, 3, block.hiPassSlope);
      break;
    default:
      break;
  }
}

bool unitStagesValid(const CrossoverBlock& block) {
  const int b = block.butterworth;
  if (b != 0 && b != 1) return false;
  // Both corners reach the unit, the unused half's as an empty stage.
  if (!std::isfinite(block.loPassFreq) || !std::isfinite(block.hiPassFreq)) return false;
  switch (block.filterType) {
    case FilterType::FullRange: return true;
    case FilterType::LowPass: return slopeAccepted(block.loPassSlope, b);
    case FilterType::HighPass: return slopeAccepted(block.hiPassSlope, b);
    // Both halves of a band pass reach the unit, so both slopes must be ones it can build.
    case FilterType::BandPass:
      return slopeAccepted(block.loPassSlope, b) && slopeAccepted(block.hiPassSlope, b);
    default: return false;
  }
}

StageParams computeStage(int butterworth, int m, double cornerHz) {
  // std::clamp passes NaN through; such a corner is never valid for the unit
  // (unitStagesValid), and here it only has to stay a number.
  const double w = 2 * kPi * (std::isnan(cornerHz) ? kMinCornerHz : limitCorner(cornerHz)) / kSampleRate;
  const double cw = std::cos(w);
  const double sw = std::sin(w);
  StageParams p;
  p.gain = 1.0;  // 0 dB
  int n = m;
  for (int i = 0; i < 2; ++i) {
    p.cosw[i] = cw;
    if (n <= 0) {
      p.coef[i] = 0.0;
      p.kind[i] = -1.0;
    } else if (n == 1) {
      p.coef[i] = (cw + sw - 1) / (cw - sw - 1);
      p.kind[i] = 0.0;
      n -= 1;
    } else {
      double d = 0.0;
      if (butterworth == 1) {
        d = 2 * std::sin((2 * (m / 2) - 2 * i - 1) * kPi / (2.0 * m));
      } else if (m / 2 < 5) {
        d = kLinkwitzQuality[m / 2][i];
      }
      double coef = (2 - d * sw) / (2 + d * sw);
      if (w > kPi / 2) coef = -coef;
      p.coef[i] = coef;
      p.kind[i] = 1.0;
      n -= 2;
    }
  }
  return p;
}

bool designUnitStages(CrossoverBlock& block) {
  if (!unitStagesValid(block)) return false;
  const int type = block.filterType;
  const int hiOrder = orderFromSlope(block.hiPassSlope, kMaxButterworthOrder);
  const int loOrder = orderFromSlope(block.loPassSlope, kMaxButterworthOrder);
  // A half the type does not use is still described, as an empty stage.
  double hpCorner = block.loPassFreq;
  int hpOrder = 0;
  if (type == FilterType::HighPass) {
    hpCorner = block.hiPassFreq;
    hpOrder = hiOrder;
  } else if (type == FilterType::BandPass) {
    hpCorner = block.loPassFreq;
    hpOrder = hiOrder;
  }
  double lpCorner = block.hiPassFreq;
  int lpOrder = 0;
  if (type == FilterType::LowPass) {
    lpCorner = block.loPassFreq;
    lpOrder = loOrder;
  } else if (type == FilterType::BandPass) {
    lpCorner = block.hiPassFreq;
    lpOrder = loOrder;
  }
  block.setHpStage(computeStage(block.butterworth, hpOrder, hpCorner));
  block.setLpStage(computeStage(block.butterworth, lpOrder, lpCorner));
  return true;
}

namespace {

// The analog prototype of a band, N(s) = H s^2 + G' s + F over
// D(s) = V s^2 + B' s + W, and the centre term of the band-pass mapping
// s = (1 - 2 c0 z^-1 + z^-2) / (1 - z^-2).
struct EqPrototype {
  double f, gp, h, w, bp, v, d, c0;
};

EqPrototype eqPrototype(double g, int band) {
  const double fc = ThirdOctaveTable::centre(band);
  constexpr double kQ = 4.32;
  constexpr double kN = 2.0;
  const double gb = std::sqrt((g * g + 1) / 2);
  const double w0 = std::tan(kPi * fc / kSampleRate);
  const double dw = 2 * kPi * fc / (kQ * kSampleRate);
  const double wb = std::tan(dw / 2);
  const double e = std::sqrt((g * g - gb * gb) / (gb * gb - 1));
  const double gr = std::sqrt(g);
  const double beta = std::sqrt(e);
  const double bref = beta;  // the reference gain 1 raised to 1/N, times beta
  const double sn = std::sin(kPi / (2 * kN));
  const double wx = band == 0 ? w0 : wb;
  EqPrototype p;
  p.f = gr * gr * wx * wx;
  p.gp = 2 * gr * bref * wx * sn;
  p.h = bref * bref;
  p.w = wx * wx;
  p.bp = 2 * beta * wx * sn;
  p.v = beta * beta;
  p.d = p.w + p.bp + p.v;
  p.c0 = std::cos(2 * kPi * fc / kSampleRate);
  return p;
}

// Within a rounding or two of unity the design's (G^2 - 1) terms cancel to
// 0/0, and a gain within 1e-8 dB of 0 dB changes nothing anyone can hear.
// A gain whose square is not a finite number has no design.
constexpr double kUnityTolerance = 1e-9;

bool eqIsPassThrough(double g, int band) {
  return std::abs(g - 1.0) <= kUnityTolerance || !(g >= 0.0) || !std::isfinite(g * g) ||
         ThirdOctaveTable::centre(band) <= 0.0;
}

// Splits a(s^2) + b s + c, mapped through the band-pass transformation, into
// two real sections 1 + k1 z^-1 + k2 z^-2 (constant term 1).
void splitMapped(double a, double b, double c, double c0, double (&first)[3], double (&second)[3]) {
  using C = std::complex<double>;
  const C disc = C(b * b - 4 * a * c, 0.0);
  const C root1 = (-b + std::sqrt(disc)) / (2 * a);
  const C root2 = (-b - std::sqrt(disc)) / (2 * a);
  const auto sectionOf = [](C z1, C z2, double (&k)[3]) {
    k[0] = 1.0;
    k[1] = -(z1 + z2).real();
    k[2] = (z1 * z2).real();
  };
  // Each prototype root r gives (1 - r) z^2 - 2 c0 z + (1 + r) = 0.
  const auto zRoots = [c0](C r, C& za, C& zb) {
    const C q = std::sqrt(C(c0 * c0 - 1.0) + r * r);
    za = (c0 + q) / (1.0 - r);
    zb = (c0 - q) / (1.0 - r);
  };
  C za, zb;
  zRoots(root1, za, zb);
  if (disc.real() < 0) {
    // Conjugate prototype roots: the second root's z roots are the conjugates.
    sectionOf(za, std::conj(za), first);
    sectionOf(zb, std::conj(zb), second);
  } else {
    sectionOf(za, zb, first);
    C zc, zd;
    zRoots(root2, zc, zd);
    sectionOf(zc, zd, second);
  }
}

}  // namespace

void designEqBand(BiquadSection& s, double g, int band) {
  clearSection(s);
  if (eqIsPassThrough(g, band)) {
    s.b[0] = 1.0;
    s.a[0] = 1.0;
    s.order = band == 0 ? 2 : 4;
    return;
  }
  const EqPrototype p = eqPrototype(g, band);
  const double f = p.f, gp = p.gp, h = p.h, w = p.w, bp = p.bp, v = p.v, d = p.d, c0 = p.c0;
  if (band == 0) {
    s.order = 2;
    if (ThirdOctaveTable::centre(band) != 24000.0 && d != 0.0) {
      s.b[0] = (f + gp + h) / d;
      s.b[1] = 2 * (f - h) / d;
      s.b[2] = (f - gp + h) / d;
      s.a[0] = 1;
      s.a[1] = 2 * (w - v) / d;
      s.a[2] = (w - bp + v) / d;
    } else {
      s.b[0] = 1;
      s.a[0] = 1;
    }
    return;
  }
  s.order = 4;
  if (d == 0.0) {
    s.b[0] = 1;
    s.a[0] = 1;
    return;
  }
  s.b[0] = (f + gp + h) / d;
  s.b[1] = (c0 / d) * (-4 * h - 2 * gp);
  s.b[2] = 4 * h * c0 * c0 / d - 2 * (f - h) / d;
  s.b[3] = (c0 / d) * (2 * gp - 4 * h);
  s.b[4] = (f - gp + h) / d;
  s.a[0] = 1;
  s.a[1] = c0 * (2 * (w - v) / d - 2);
  s.a[2] = c0 * c0 * ((3 * v - w - bp) / d + 1) - 2 * (w - v) / d;
  s.a[3] = (c0 / d) * (2 * bp - 4 * v);
  s.a[4] = (w - bp + v) / d;
}

int designEqBandSections(double g, int band, BiquadSection (&out)[2]) {
  if (band == 0) {
    designEqBand(out[0], g, 0);
    return 1;
  }
  out[0] = BiquadSection::passThrough(2);
  out[1] = BiquadSection::passThrough(2);
  if (eqIsPassThrough(g, band)) return 2;
  const EqPrototype p = eqPrototype(g, band);
  if (p.d == 0.0) return 2;
  double n1[3], n2[3], d1[3], d2[3];
  splitMapped(p.h, p.gp, p.f, p.c0, n1, n2);
  splitMapped(p.v, p.bp, p.w, p.c0, d1, d2);
  // Pair each zero section with the pole section nearest in frequency, and
  // carry the band's overall gain (b0 of the fourth-order form) in the first.
  const auto angle = [](const double (&k)[3]) { return std::abs(std::acos(std::clamp(-k[1] / (2 * std::sqrt(std::abs(k[2]))), -1.0, 1.0))); };
  if (std::abs(angle(n1) - angle(d1)) > std::abs(angle(n1) - angle(d2))) std::swap(d1, d2);
  const double gain = (p.f + p.gp + p.h) / p.d;
  for (int i = 0; i < 3; ++i) {
    out[0].b[i] = gain * n1[i];
    out[0].a[i] = d1[i];
    out[1].b[i] = n2[i];
    out[1].a[i] = d2[i];
  }
  return 2;
}

void designAllEqBands(ChannelRecord& record) {
  for (int i = 0; i < kEqBandCount; ++i)
    designEqBand(record.eqSections[i], std::pow(10.0, record.eqGain[i] / 20.0), i);
}

}  // namespace t5
