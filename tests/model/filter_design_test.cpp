/*
 * Tests the crossover designer, the unit-stage designer and the EQ band designer by running each
 * on a hand-built CrossoverBlock, BiquadSection or ChannelRecord. The designed sections are then
 * measured with cascadeMagnitudeDb and compared with closed forms: half power at a Butterworth
 * corner, -6.02 dB at a Linkwitz corner, and the bilinear Butterworth law |H|^2 = 1 / (1 +
 * ratio^(2n)). designCrossover and designUnitStages must run before anything reads sections,
 * sectionCount or the stages, because they fill those fields. Further cases feed damaged, extreme
 * or non-numeric corners, slopes and gains and require finite coefficients, bounded section
 * counts, zeroed reserved words and an untouched block on refusal.
 */
#include "model/filter_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "model/response.h"
#include "model/vocabulary.h"

namespace t5 {
namespace {

constexpr double kPi = std::numbers::pi;

// Value-initialising with {} zeroes every field not passed in, including sections, sectionCount
// and invertPhase, so each test starts from a known block.
CrossoverBlock makeBlock(int type, int butterworth, float lo, float loSlope, float hi, float hiSlope) {
  CrossoverBlock b{};
  b.filterType = type;
  b.butterworth = butterworth;
  b.loPassFreq = lo;
  b.loPassSlope = loSlope;
  b.hiPassFreq = hi;
  b.hiPassSlope = hiSlope;
  return b;
}

double blockDb(const CrossoverBlock& b, double hz) {
  // Only the first sectionCount sections take part, so slots left over from an earlier design do
  // not affect the result.
  return cascadeMagnitudeDb(b.sections, b.sectionCount, hz);
}

// An identity section has b[0] = a[0] = 1 and zeros in every other entry the loop scans, indices 1
// to 12 of both arrays.
bool isPassThrough(const BiquadSection& s) {
  // Exact comparison is intended: the designer writes the literal 1.0 and 0.0 for a pass-through
  // slot, not values that merely round to them.
  if (s.b[0] != 1.0 || s.a[0] != 1.0) return false;
  for (int i = 1; i < 13; ++i)
    if (s.b[i] != 0.0 || s.a[i] != 0.0) return false;
  return true;
}

bool isFinite(const BiquadSection& s) {
  // One NaN or infinity anywhere in b or a fails the whole section.
  for (int i = 0; i < 13; ++i)
    if (!std::isfinite(s.b[i]) || !std::isfinite(s.a[i])) return false;
  return true;
}

// d of a second-order slot, recovered from coef = (2 - d sin w) / (2 + d sin w).
double slotQuality(const StageParams& p, int slot, double hz) {
  // Assumes the 48 kHz rate used throughout these tests. At 1000 Hz, w = 2π/48 ≈ 0.1309 and sin w
  // ≈ 0.1305.
  const double sw = std::sin(2 * kPi * hz / 48000.0);
  const double c = std::abs(p.coef[slot]);
  // Solving c(2 + d s) = 2 - d s for d gives d = 2(1 - c) / ((1 + c) s). abs() is needed because
  // coef is negated for corners above 12 kHz, as the test at 245 shows.
  return 2 * (1 - c) / ((1 + c) * sw);
}

// For every type, slope and corner, the cascade must read half power, 10·log10(1/2) = -3.0103 dB,
// at fc, and each section must be normalised to a[0] = 1.
TEST(Butterworth, HalfPowerAtTheCornerForEveryOrder) {
  for (int type : {FilterType::LowPass, FilterType::HighPass}) {
    for (float slope : {6.0f, 12.0f, 18.0f, 24.0f}) {
      for (float fc : {20.0f, 80.0f, 1000.0f, 16000.0f}) {
        // Both corners are set to fc, so the test holds whichever corner the type reads.
        CrossoverBlock b = makeBlock(type, 1, fc, slope, fc, slope);
        designCrossover(b);
        SCOPED_TRACE(testing::Message() << type << " " << slope << " dB " << fc << " Hz");
        // slope/12 + 1 sections: 6 dB gives 1, 12 and 18 dB give 2, 24 dB gives 3. The test at 97
        // shows that the 24 dB case starts with a pass-through slot.
        EXPECT_EQ(b.sectionCount, static_cast<int>(slope) / 12 + 1);
        EXPECT_NEAR(blockDb(b, fc), -3.0103, 1e-3);
        for (int i = 0; i < b.sectionCount; ++i) EXPECT_EQ(b.sections[i].a[0], 1.0);
      }
    }
  }
}

// A Linkwitz block is two identical sections, each of order slope/6 (12 dB gives 2, 24 dB gives
// 4). Cascading them doubles the Butterworth -3.01 dB at the corner to -6.02 dB.
TEST(Linkwitz, MinusSixDecibelsAtTheCorner) {
  for (int type : {FilterType::LowPass, FilterType::HighPass}) {
    for (float slope : {12.0f, 24.0f}) {
      CrossoverBlock b = makeBlock(type, 0, 1000, slope, 1000, slope);
      designCrossover(b);
      SCOPED_TRACE(testing::Message() << type << " " << slope);
      EXPECT_EQ(b.sectionCount, 2);
      EXPECT_EQ(b.sections[0].order, static_cast<int>(slope) / 6);
      // memcmp compares every byte, reserved words included, so the two copies must match bit for
      // bit, not just in value.
      EXPECT_EQ(std::memcmp(&b.sections[0], &b.sections[1], sizeof(BiquadSection)), 0);
      EXPECT_NE(b.sections[0].a[0], 1.0);  // left unnormalised
      EXPECT_NEAR(blockDb(b, 1000), -6.0206, 1e-3);
    }
  }
}

// 250 and 4000 Hz lie two octaves from a 1000 Hz corner, so a 24 dB/octave slope gives about -48
// dB there for both models. 20 Hz and 20 kHz lie deep in the passbands and must read 0 dB.
TEST(Crossover, TwentyFourDecibelsPerOctaveTwoOctavesOut) {
  for (int bw : {0, 1}) {
    CrossoverBlock lp = makeBlock(FilterType::LowPass, bw, 1000, 24, 1000, 24);
    CrossoverBlock hp = makeBlock(FilterType::HighPass, bw, 1000, 24, 1000, 24);
    designCrossover(lp);
    designCrossover(hp);
    EXPECT_NEAR(blockDb(lp, 4000), -48.5, 1.0) << bw;
    EXPECT_NEAR(blockDb(hp, 250), -48.2, 1.0) << bw;
    EXPECT_NEAR(blockDb(lp, 20), 0.0, 1e-3);
    // The tolerance is looser at 20 kHz because the bilinear warping near Nyquist leaves the high
    // pass slightly off 0 dB.
    EXPECT_NEAR(blockDb(hp, 20000), 0.0, 1e-2);
  }
}

TEST(Crossover, ButterworthLowPassSectionsAndAngles) {
  // The high-pass values (80 Hz, 12 dB) are ignored by a low pass, so only the 1000 Hz, 24 dB side
  // matters.
  CrossoverBlock b = makeBlock(FilterType::LowPass, 1, 1000, 24, 80, 12);
  designCrossover(b);
  ASSERT_EQ(b.sectionCount, 3);
  EXPECT_TRUE(isPassThrough(b.sections[0]));
  // k = tan(π fc / fs) is the prewarped corner of the bilinear transform.
  const double k = std::tan(kPi * 1000 / 48000);
  for (int i = 1; i <= 2; ++i) {
    // The fourth-order Butterworth poles sit at angles 5π/8 and 7π/8 on the unit circle of the
    // s-plane.
    const double theta = (i == 1 ? 5 : 7) * kPi / 8;
    // Substituting s = (1 - z^-1) / (k(1 + z^-1)) into s² - 2cosθ·s + 1 and multiplying out gives
    // a[0] = r and a[2] = 1 + 2k cosθ + k². The expected a[2] is therefore that value divided by
    // r.
    const double r = 1 - 2 * k * std::cos(theta) + k * k;
    EXPECT_NEAR(b.sections[i].a[2], (1 + 2 * k * std::cos(theta) + k * k) / r, 1e-12);
    EXPECT_EQ(b.sections[i].order, 2);
  }
}

// A band pass takes its low-pass half from the upper corner (hiPassFreq) and its high-pass half
// from the lower one (loPassFreq), while each half keeps the slope field of its own name.
TEST(Crossover, BandPassExchangesCornersNotSlopes) {
  CrossoverBlock b = makeBlock(FilterType::BandPass, 1, 80, 12, 3500, 12);
  designCrossover(b);
  // Two 12 dB halves give two sections each, a pass-through followed by one second-order section,
  // so four in all.
  ASSERT_EQ(b.sectionCount, 4);
  EXPECT_TRUE(isPassThrough(b.sections[0]));
  EXPECT_TRUE(isPassThrough(b.sections[2]));
  // Sections 0-1 are the low pass at the upper corner, 2-3 the high pass at the lower one.
  EXPECT_NEAR(cascadeMagnitudeDb(b.sections, 2, 3500), -3.0103, 1e-3);
  // Pointer arithmetic on sections lets the high-pass half be measured alone.
  EXPECT_NEAR(cascadeMagnitudeDb(b.sections + 2, 2, 80), -3.0103, 1e-3);
  // 530 Hz is close to the geometric mean of 80 and 3500 Hz (√280000 ≈ 529), far from both
  // corners, so the band pass must read flat there.
  EXPECT_NEAR(blockDb(b, 530), 0.0, 0.05);

  // Slopes stay with their halves: an 18 dB low-pass slope gives the upper
  // corner three poles, a 6 dB high-pass slope the lower corner one. A
  // bilinear Butterworth of order n has |H|^2 = 1 / (1 + (K(f)/K(fc))^(2n)).
  CrossoverBlock c = makeBlock(FilterType::BandPass, 1, 80, 18, 3500, 6);
  designCrossover(c);
  // An 18 dB half takes two sections and a 6 dB half one, so three in all.
  EXPECT_EQ(c.sectionCount, 3);
  const auto warped = [](double f) { return std::tan(kPi * f / 48000); };
  // Both frequencies are warped with tan(π f / fs) before the ratio is taken; this is what makes
  // the closed form exact for a bilinear design.
  const double ratio = warped(10000) / warped(3500);
  // Three poles give 2n = 6. The expected value is -10·log10(1 + ratio^6), to 1e-9 dB.
  EXPECT_NEAR(cascadeMagnitudeDb(c.sections, 2, 10000), -10 * std::log10(1 + std::pow(ratio, 6)), 1e-9);
  // For a high pass the ratio runs the other way, corner over frequency, and a single pole gives
  // exponent 2.
  const double ratioHp = warped(80) / warped(20);
  EXPECT_NEAR(cascadeMagnitudeDb(c.sections + 2, 1, 20), -10 * std::log10(1 + std::pow(ratioHp, 2)), 1e-9);
}

// FullRange yields one section, and the first four slots must all be identity. This also checks
// slots beyond sectionCount.
TEST(Crossover, FullRangeAndUnsupportedLinkwitzArePassThrough) {
  CrossoverBlock full = makeBlock(FilterType::FullRange, 1, 1000, 24, 1000, 24);
  designCrossover(full);
  EXPECT_EQ(full.sectionCount, 1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(isPassThrough(full.sections[i]));

  // Linkwitz has no 18 dB design. The crossover becomes two identity sections and designUnitStages
  // refuses the block.
  CrossoverBlock lr18 = makeBlock(FilterType::LowPass, 0, 1000, 18, 1000, 18);
  designCrossover(lr18);
  EXPECT_EQ(lr18.sectionCount, 2);
  EXPECT_TRUE(isPassThrough(lr18.sections[0]));
  EXPECT_TRUE(isPassThrough(lr18.sections[1]));
  EXPECT_FALSE(designUnitStages(lr18));
}

// Absurd slopes (1e9 dB, NaN, negative) must never push sectionCount past the cascade's capacity.
TEST(Crossover, DamagedSlopesNeverOverrunTheCascade) {
  CrossoverBlock b = makeBlock(FilterType::BandPass, 1, 80, 1e9f, 3500, 1e9f);
  designCrossover(b);
  EXPECT_LE(b.sectionCount, kCrossoverSectionCapacity);
  CrossoverBlock n = makeBlock(FilterType::LowPass, 1, 80, std::nanf(""), 3500, -24);
  designCrossover(n);
  // A NaN low-pass slope yields a single section.
  EXPECT_EQ(n.sectionCount, 1);
  CrossoverBlock l = makeBlock(FilterType::LowPass, 0, 80, 6e6f, 3500, 12);
  designCrossover(l);
  // Keeping a Linkwitz order at or below 12 keeps b[0..order] inside the 13 entries per array that
  // isFinite and isPassThrough scan.
  EXPECT_LE(l.sections[0].order, 12);
}

// Corners no editor offers still give finite cascades, and the unit is never
// given stages for a corner that is not a number.
TEST(Crossover, CornersOutsideTheAudioBandStayFinite) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The sweep covers zero, negative, denormal-sized, Nyquist, above-Nyquist, huge, infinite and
  // NaN corners.
  for (float f : {0.0f, -100.0f, 1e-30f, 24000.0f, 30000.0f, 1e30f, kInf, -kInf, std::nanf("")}) {
    for (int type : {FilterType::LowPass, FilterType::HighPass, FilterType::BandPass}) {
      for (int butterworth : {0, 1}) {
        for (float slope : {12.0f, 24.0f}) {
          SCOPED_TRACE(testing::Message() << f << " Hz, type " << type << ", model " << butterworth << ", " << slope);
          // A band pass keeps its lower corner at 80 Hz and varies the upper one. The other types
          // get f on both corners.
          CrossoverBlock b = makeBlock(type, butterworth, type == FilterType::BandPass ? 80.0f : f, slope, f, slope);
          designCrossover(b);
          for (int i = 0; i < b.sectionCount; ++i) EXPECT_TRUE(isFinite(b.sections[i])) << i;
          EXPECT_TRUE(std::isfinite(blockDb(b, 1000)));
          // The unit stages are designed only for a finite corner. ASSERT stops this case before a
          // refused block's stages are read.
          ASSERT_EQ(designUnitStages(b), std::isfinite(f));
          if (!std::isfinite(f)) continue;
          // For every finite corner, each stage's coef and cosw must stay within [-1, 1].
          for (const StageParams& p : {b.hpStage(), b.lpStage()})
            for (int i = 0; i < 2; ++i) {
              EXPECT_LE(std::abs(p.coef[i]), 1.0);
              EXPECT_LE(std::abs(p.cosw[i]), 1.0);
            }
        }
      }
    }
  }
}

// Filling the whole block with 0xA5 first means a zero reserved word afterwards can only have been
// written by the designer.
TEST(Crossover, ReservedBytesAreAlwaysZero) {
  CrossoverBlock b;
  std::memset(&b, 0xA5, sizeof b);
  b.filterType = FilterType::BandPass;
  b.butterworth = 1;
  b.loPassFreq = 80;
  b.hiPassFreq = 3500;
  b.loPassSlope = 24;
  b.hiPassSlope = 18;
  designCrossover(b);
  for (int i = 0; i < b.sectionCount; ++i) EXPECT_EQ(b.sections[i].reserved, 0u) << i;
  b.butterworth = 0;
  b.loPassSlope = 12;
  // The Linkwitz redesign has fewer sections, so the test checks all eight slots. Slots past
  // sectionCount must also have zero reserved words.
  designCrossover(b);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.sections[i].reserved, 0u) << i;
  BiquadSection s;
  std::memset(&s, 0xA5, sizeof s);
  // designEqBand writes a section from scratch, so its reserved word must be cleared too.
  designEqBand(s, 2.0, 5);
  EXPECT_EQ(s.reserved, 0u);
}

// kind 1 marks a second-order slot whose d is checked, 0 the first-order slot of 6 and 18 dB
// Butterworth, and -1 an empty slot. The 24 dB Butterworth d values are 2cos(π/8) and 2cos(3π/8).
// Linkwitz 12 dB uses d = 2, and Linkwitz 24 dB uses √2 twice.
TEST(UnitStages, QualitiesOfTheKnownAlignments) {
  struct Case {
    int butterworth;
    float slope;
    double kind0, kind1, d0, d1;
  };
  const Case cases[] = {
      {1, 24, 1, 1, 1.8477590650, 0.7653668647},
      {1, 18, 1, 0, 1.0, 0},
      {1, 12, 1, -1, 1.4142135624, 0},
      {1, 6, 0, -1, 0, 0},
      {0, 12, 1, -1, 2.0, 0},
      {0, 24, 1, 1, 1.4142135624, 1.4142135624},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.butterworth << " " << c.slope);
    // A low pass at 1000 Hz. Its 80 Hz, 12 dB high-pass settings only fill the unused high-pass
    // stage.
    CrossoverBlock b = makeBlock(FilterType::LowPass, c.butterworth, 1000, c.slope, 80, 12);
    ASSERT_TRUE(designUnitStages(b));
    const StageParams lp = b.lpStage();
    // Exact equality: the stage gain is the literal 1.0, not a computed value.
    EXPECT_EQ(lp.gain, 1.0);
    EXPECT_EQ(lp.kind[0], c.kind0);
    EXPECT_EQ(lp.kind[1], c.kind1);
    if (c.kind0 == 1) {
      EXPECT_NEAR(slotQuality(lp, 0, 1000), c.d0, 1e-9);
    }
    if (c.kind1 == 1) {
      EXPECT_NEAR(slotQuality(lp, 1, 1000), c.d1, 1e-9);
    }
    // cosw holds cos(2π fc / 48000). At 1000 Hz that is cos(0.1309) ≈ 0.99144.
    EXPECT_NEAR(lp.cosw[0], std::cos(2 * kPi * 1000 / 48000), 1e-15);
    // The unused high-pass half is an empty stage at the other corner.
    const StageParams hp = b.hpStage();
    EXPECT_EQ(hp.kind[0], -1.0);
    EXPECT_EQ(hp.kind[1], -1.0);
    EXPECT_NEAR(hp.cosw[0], std::cos(2 * kPi * 1000 / 48000), 1e-15);
  }
}

// At 16 kHz, w = 2π/3, with sin w ≈ 0.866 and cos w = -0.5. The second-order coef is -(2 -
// 0.866)/(2 + 0.866) ≈ -0.396. The first-order coef is (-0.5 + 0.866 - 1)/(-0.5 - 0.866 - 1) ≈
// 0.268.
TEST(UnitStages, CornersAboveTwelveKilohertzInvertSecondOrderCoefficients) {
  CrossoverBlock b = makeBlock(FilterType::HighPass, 1, 80, 12, 16000, 18);
  ASSERT_TRUE(designUnitStages(b));
  const StageParams hp = b.hpStage();
  const double w = 2 * kPi * 16000 / 48000;
  EXPECT_EQ(hp.kind[0], 1.0);
  EXPECT_NEAR(hp.coef[0], -(2 - std::sin(w)) / (2 + std::sin(w)), 1e-15);
  EXPECT_EQ(hp.kind[1], 0.0);
  EXPECT_NEAR(hp.coef[1], (std::cos(w) + std::sin(w) - 1) / (std::cos(w) - std::sin(w) - 1), 1e-15);
}

// The cases show these rules. Linkwitz accepts 12 or 24 dB on every side the type uses, but not
// 18. Any slope above 24 is refused. A side the type leaves unused may hold anything, and
// FullRange ignores both sides. Unknown types and model flags are refused.
TEST(UnitStages, Validity) {
  struct Case {
    int type, butterworth;
    float loSlope, hiSlope;
    bool valid;
  };
  const Case cases[] = {
      {FilterType::FullRange, 0, 18, 6, true},  {FilterType::LowPass, 0, 12, 18, true},
      {FilterType::LowPass, 0, 18, 12, false},  {FilterType::HighPass, 0, 6, 24, true},
      {FilterType::HighPass, 0, 24, 6, false},  {FilterType::LowPass, 1, 6, 0, true},
      {FilterType::HighPass, 1, 0, 18, true},   {FilterType::LowPass, 1, 30, 12, false},
      {FilterType::BandPass, 0, 12, 24, true},  {FilterType::BandPass, 1, 18, 6, true},
      // Both halves of a band pass reach the unit.
      {FilterType::BandPass, 0, 12, 18, false}, {FilterType::BandPass, 1, 12, 30, false},
      {-1, 1, 12, 12, false},                   {FilterType::LowPass, -1, 12, 12, false},
  };
  for (const Case& c : cases) {
    CrossoverBlock b = makeBlock(c.type, c.butterworth, 100, c.loSlope, 1000, c.hiSlope);
    // The copy lets a refusal be checked byte for byte: designUnitStages must not touch a block it
    // rejects.
    const CrossoverBlock before = b;
    EXPECT_EQ(designUnitStages(b), c.valid) << c.type << " " << c.butterworth << " " << c.loSlope << "/"
                                            << c.hiSlope;
    if (!c.valid) {
      EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);
    }
  }
}

TEST(UnitStages, BandPassUsesTheLowerCornerForTheHighPassHalf) {
  // The lower corner (80 Hz) and the 12 dB hiPassSlope go to the high-pass stage. The upper corner
  // (3500 Hz) and the 24 dB loPassSlope go to the low-pass stage.
  CrossoverBlock b = makeBlock(FilterType::BandPass, 1, 80, 24, 3500, 12);
  ASSERT_TRUE(designUnitStages(b));
  EXPECT_NEAR(b.hpStage().cosw[0], std::cos(2 * kPi * 80 / 48000), 1e-15);
  EXPECT_EQ(b.hpStage().kind[1], -1.0);  // 12 dB: one slot
  EXPECT_NEAR(b.lpStage().cosw[0], std::cos(2 * kPi * 3500 / 48000), 1e-15);
  EXPECT_EQ(b.lpStage().kind[1], 1.0);   // 24 dB: two slots
}

TEST(EqBand, ZeroGainIsPassThrough) {
  // designEqBand takes a linear gain, so 1.0 is 0 dB. Band 0 is second order and every other band
  // fourth order.
  for (int band : {0, 1, 17, 30}) {
    BiquadSection s;
    designEqBand(s, 1.0, band);
    EXPECT_TRUE(isPassThrough(s));
    EXPECT_EQ(s.order, band == 0 ? 2 : 4);
  }
}

// Within a rounding of 0 dB the design's (G^2 - 1) terms cancel to 0/0;
// gains whose square is not a number have no design at all.
TEST(EqBand, TinyAndImpossibleGainsGiveFiniteCoefficients) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double db : {1e-15, -1e-15, 2e-15, -2e-15, 1e-9, -1e-9, 1e-3, -1e-3, 1e30, -1e30, kInf, std::nan("")}) {
    for (int band = 0; band < 31; ++band) {
      SCOPED_TRACE(testing::Message() << db << " dB, band " << band);
      // Converting dB to linear: 1e30 and infinity overflow to an infinite gain, -1e30 underflows
      // to 0, and NaN stays NaN.
      const double g = std::pow(10.0, db / 20);
      BiquadSection s;
      designEqBand(s, g, band);
      EXPECT_TRUE(isFinite(s));
      BiquadSection parts[2];
      // designEqBandSections fills up to two sections in parts and returns how many it wrote.
      const int n = designEqBandSections(g, band, parts);
      for (int i = 0; i < n; ++i) EXPECT_TRUE(isFinite(parts[i]));
      // Gains that round to 0 dB, overflow to infinity, or are NaN give identity. -1e30 dB, whose
      // gain is 0, is only required to be finite.
      if (std::abs(db) <= 1e-9 || db > 1e3 || std::isnan(db)) {
        EXPECT_TRUE(isPassThrough(s));
      } else if (std::abs(db) < 1) {
        EXPECT_FALSE(isPassThrough(s));
        // The lowest fourth-order bands lose a few thousandths of a dB to rounding at any gain.
        EXPECT_NEAR(cascadeMagnitudeDb(&s, 1, band == 0 ? 0.0 : ThirdOctaveTable::centre(band)), db,
                    band < 8 ? 5e-3 : 1e-4);
      }
    }
  }
}

TEST(EqBand, PeakingBandsReachTheirGainExactlyAtTheCentre) {
  // Every peaking band from 1 to 30 must hit each requested gain at its own centre frequency.
  for (int band = 1; band < 31; ++band) {
    // The lowest bands are fourth-order sections with poles very close to
    // z = 1; double precision leaves them a few thousandths of a dB off.
    const double tolerance = band < 8 ? 5e-3 : band < 17 ? 1e-4 : 1e-6;
    for (double db : {-12.0, -3.5, 0.5, 6.0, 12.0}) {
      BiquadSection s;
      designEqBand(s, std::pow(10.0, db / 20), band);
      EXPECT_EQ(s.order, 4);
      EXPECT_NEAR(cascadeMagnitudeDb(&s, 1, ThirdOctaveTable::centre(band)), db, tolerance)
          << "band " << band << " " << db << " dB";
    }
  }
}

// The same 12 dB at band 17, measured at 800 Hz: the boost still reads about +2.95 dB there, the
// cut only about -0.27 dB.
TEST(EqBand, CutIsNarrowerThanBoost) {
  BiquadSection boost, cut;
  designEqBand(boost, std::pow(10.0, 12 / 20.0), 17);
  designEqBand(cut, std::pow(10.0, -12 / 20.0), 17);
  EXPECT_NEAR(cascadeMagnitudeDb(&boost, 1, 800), 2.95, 0.05);
  EXPECT_NEAR(cascadeMagnitudeDb(&cut, 1, 800), -0.27, 0.05);
}

// The shelf gives +12 dB at DC and 0 dB just below Nyquist. At 19.686 Hz it must read half the
// power sum of the two: 10·log10((10^1.2 + 1)/2) = 10·log10(8.424) ≈ 9.256 dB.
TEST(EqBand, BandZeroIsALowShelf) {
  BiquadSection s;
  designEqBand(s, std::pow(10.0, 12 / 20.0), 0);
  EXPECT_EQ(s.order, 2);
  EXPECT_NEAR(cascadeMagnitudeDb(&s, 1, 0.0), 12.0, 1e-9);
  EXPECT_NEAR(cascadeMagnitudeDb(&s, 1, 19.686), 10 * std::log10((std::pow(10.0, 1.2) + 1) / 2), 1e-6);
  EXPECT_NEAR(cascadeMagnitudeDb(&s, 1, 19.686), 9.26, 0.01);
  EXPECT_NEAR(cascadeMagnitudeDb(&s, 1, 23999.0), 0.0, 1e-3);
}

// designAllEqBands reads eqGain in dB. Odd bands get +3 dB, so band 21 must read 3 dB at its
// centre and band 0 must be identity.
TEST(EqBand, AllBandsFollowTheRecordGains) {
  ChannelRecord r{};
  for (int i = 0; i < 31; ++i) r.eqGain[i] = (i % 2 == 0) ? 0.0f : 3.0f;
  designAllEqBands(r);
  EXPECT_TRUE(isPassThrough(r.eqSections[0]));
  EXPECT_NEAR(cascadeMagnitudeDb(&r.eqSections[21], 1, ThirdOctaveTable::centre(21)), 3.0, 1e-6);
}

}  // namespace
}  // namespace t5
