/*
 * Tests exportCoefficientHeader, which writes a setup's filter sections as C float arrays and
 * returns no value when any number is not finite. arrayValues finds an array in the exported text
 * and reads its numbers back. cascadeDb then evaluates those numbers as biquad sections at 48000
 * Hz, so the exported text can be compared with the model's own cascadeMagnitudeDb. Another test
 * checks that each two-section equaliser band matches the single fourth-order design of the same
 * band.
 */
#include "model/coefficient_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "model/filter_design.h"
#include "model/response.h"
#include "model/setup.h"
#include "model/vocabulary.h"

namespace t5 {
namespace {

// The numbers of the array "float NAME[n]={...};" in text.
std::vector<double> arrayValues(const std::string& text, const std::string& name, int& declared) {
  // The count starts 7 characters after the match: "float " is 6 characters and "[" is 1. For
  // "float XO_2[20]={" that points at "20", and stoi stops at "]". If the array is missing, the
  // result is empty and declared is left unchanged.
  const auto at = text.find("float " + name + "[");
  if (at == std::string::npos) return {};
  declared = std::stoi(text.substr(at + name.size() + 7));
  const auto open = text.find('{', at);
  const auto close = text.find("};", open);
  std::vector<double> values;
  std::size_t pos = open + 1;
  while (pos < close) {
    std::size_t used = 0;
    // stod skips leading spaces and reports how many characters it used, so each value's sign and
    // exponent are read whole.
    values.push_back(std::stod(text.substr(pos), &used));
    pos += used;
    while (pos < close && (text[pos] == ',' || text[pos] == ' ' || text[pos] == '\n')) ++pos;
  }
  return values;
}

// Gain in dB of a cascade written as (-a2, -a1, b2, b1, b0) per section.
double cascadeDb(const std::vector<double>& v, double hz) {
  // z is e^(-jω) with ω = 2π·hz/48000. Each group of five values becomes (b0 + b1·z + b2·z²) / (1
  // + a1·z + a2·z²), because the stored a terms are negated. Values left over after the last full
  // group are ignored.
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / 48000);
  std::complex<double> h = 1.0;
  for (std::size_t i = 0; i + 4 < v.size(); i += 5)
    h *= (v[i + 4] + v[i + 3] * z + v[i + 2] * z * z) / (1.0 - v[i + 1] * z - v[i] * z * z);
  return 20 * std::log10(std::abs(h));
}

// A model with no assigned outputs yields only the first line and a blank line.
TEST(CoefficientExport, OnlyTheFirstLineWithoutAssignedOutputs) {
  SetupModel m;
  EXPECT_EQ(exportCoefficientHeader(m, 0), "// File di configurazione\n\n");
}

TEST(CoefficientExport, HeaderRealisesTheDesignedFilters) {
  t5::Setup s;
  s.resetToFactory();
  SetupModel& m = s.model;
  m.record(0, 2).eqGain[17] = 6.0f;
  m.record(0, 2).eqGain[1] = -9.0f;
  m.record(0, 2).eqGain[0] = 3.0f;
  m.recomputeAll(0);
  const std::string text = exportCoefficientHeader(m, 0).value();

  const std::string name = "Front Left Woofer";
  // "// Channel 2: " is 14 characters and " //" is 3, so the slash rule has the same width as the
  // heading line between the two rules.
  const std::string rule(14 + name.size() + 3, '/');
  EXPECT_NE(text.find("\n" + rule + "\n// Channel 2: " + name + " //\n" + rule + "\n// Xover Section\nfloat XO_2[20]={"),
            std::string::npos);

  int declared = 0;
  const auto xo = arrayValues(text, "XO_2", declared);
  ASSERT_EQ(declared, 20);
  ASSERT_EQ(xo.size(), 20u);
  const CrossoverBlock& x = m.record(0, 2).crossover;
  for (double hz : {40.0, 80.0, 1000.0, 3500.0, 9000.0})
    EXPECT_NEAR(cascadeDb(xo, hz), cascadeMagnitudeDb(x.sections, x.sectionCount, hz), 1e-9) << hz;

  const auto eq = arrayValues(text, "EQ_2", declared);
  // 305 values are 61 sections of 5 each: 1 section for band 0 plus 2 for each of bands 1 to 30.
  ASSERT_EQ(declared, 305);  // band 0 as one section, bands 1 to 30 as two each
  ASSERT_EQ(eq.size(), 305u);
  EXPECT_NEAR(cascadeDb(eq, 1000.0), 6.0, 1e-6);
  EXPECT_NEAR(cascadeDb(eq, ThirdOctaveTable::centre(1)), -9.0 + cascadeDb({eq.begin(), eq.begin() + 5}, ThirdOctaveTable::centre(1)), 1e-4);
  // Lines after the first are indented to the opening brace.
  EXPECT_NE(text.find(",\n                 "), std::string::npos);
  // 16 spaces and then a minus sign: a negative value takes, with its sign, the column that a
  // positive value fills with a 17th space.
  EXPECT_NE(text.find(",\n                -"), std::string::npos);
}

// Each band from 1 to 30 is factored into two sections at four gains. The result is compared with
// the fourth-order design at five frequencies around the band's centre, capped at 23000 Hz.
TEST(CoefficientExport, FactoredBandsEqualTheFourthOrderDesign) {
  for (int band = 1; band < 31; ++band) {
    for (double db : {-12.0, -1.5, 4.0, 12.0}) {
      const double g = std::pow(10.0, db / 20);
      BiquadSection whole, parts[2];
      designEqBand(whole, g, band);
      ASSERT_EQ(designEqBandSections(g, band, parts), 2);
      for (double ratio : {0.5, 0.9, 1.0, 1.1, 2.0}) {
        const double hz = std::min(ThirdOctaveTable::centre(band) * ratio, 23000.0);
        // The lowest fourth-order bands are the less precise of the two forms.
        const double tolerance = band < 8 ? 5e-3 : band < 17 ? 1e-4 : 1e-6;
        EXPECT_NEAR(cascadeMagnitudeDb(parts, 2, hz), cascadeMagnitudeDb(&whole, 1, hz), tolerance)
            << "band " << band << " " << db << " dB at " << hz;
      }
      // At the centre frequency, the factored band must give exactly the requested gain.
      EXPECT_NEAR(cascadeMagnitudeDb(parts, 2, ThirdOctaveTable::centre(band)), db, 1e-7) << band;
    }
  }
}

// With no crossover sections, output 0 gets only the "// Xover Section" heading, followed directly
// by its EQ array.
TEST(CoefficientExport, OutputWithoutSectionsWritesOnlyTheHeading) {
  t5::Setup s;
  s.resetToFactory();
  s.model.record(0, 0).crossover.sectionCount = 0;
  const std::string text = exportCoefficientHeader(s.model, 0).value();
  EXPECT_NE(text.find("// Xover Section\n// EQ Section\nfloat EQ_0[305]={"), std::string::npos);
  EXPECT_EQ(text.find("XO_0"), std::string::npos);
}

// No compiler reads "nan" or "inf": such a header is not written at all.
TEST(CoefficientExport, RefusesNumbersThatAreNotFinite) {
  t5::Setup s;
  s.resetToFactory();
  s.model.record(0, 3).crossover.sections[1].b[1] = std::nan("");
  s.model.record(1, 5).crossover.sections[0].a[0] = 0.0;  // every value is divided by it
  EXPECT_FALSE(exportCoefficientHeader(s.model, 0).has_value());
  EXPECT_FALSE(exportCoefficientHeader(s.model, 1).has_value());
  // Recomputing preset 0 rebuilds its sections from the design, which replaces the NaN, so that
  // preset exports again. Preset 1 is not recomputed here.
  s.model.recomputeAll(0);
  EXPECT_TRUE(exportCoefficientHeader(s.model, 0).has_value());
}

}  // namespace
}  // namespace t5
