/*
 * Runs the command-line tool's design commands through runCli and checks the JSON they print for
 * crossovers, equaliser bands and frequency-response curves. sectionDb recomputes each printed
 * section's magnitude from its b and a coefficients at a 48 kHz rate, so the tests check the
 * filters' actual response and not just their fields. Bad usage must exit 2 with a single error
 * line and nothing on standard output, while --help and --version exit 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "run_cli.h"
#include "support/json_value.h"

namespace t5::cli {
namespace {

using test::JsonValue;
using test::parseJson;


// Magnitude in dB of a printed section at a frequency.
double sectionDb(const JsonValue& s, double hz) {
  // z is e^(-jω) with ω = 2πf/48000, so zk runs through z^-k and the loop sums b_k z^-k and a_k
  // z^-k over the five printed coefficients. A section with b = a = {1,0,0,0,0} gives 0 dB at
  // every frequency.
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / 48000);
  std::complex<double> num = 0, den = 0, zk = 1;
  for (int k = 0; k < 5; ++k, zk *= z) {
    num += s["b"][k].number * zk;
    den += s["a"][k].number * zk;
  }
  return 20 * std::log10(std::abs(num / den));
}

TEST(XoverCommand, BandPassMapsEachOptionToItsField) {
  // --hi-freq=3500 checks that the joined "=" form of an option is accepted alongside the spaced
  // form.
  const Result r = runCli({"xover", "--type", "bandpass", "--model", "butterworth", "--lo-freq", "80",
                          "--lo-slope", "12", "--hi-freq=3500", "--hi-slope", "24"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty());
  const JsonValue j = parseJson(r.out);
  EXPECT_TRUE(j["valid"].boolean);
  // Low pass at the upper edge with the low-pass slope (12 dB: 2 sections),
  // then high pass at the lower edge with the high-pass slope (24 dB: 3 sections).
  ASSERT_EQ(j["sectionCount"].number, 5);
  ASSERT_EQ(j["sections"].size(), 5u);
  for (const JsonValue& s : j["sections"].array) {
    EXPECT_EQ(s["order"].number, 2);
    EXPECT_EQ(s["b"].size(), 5u);
    EXPECT_EQ(s["a"].size(), 5u);
  }
  // Cascaded sections add in dB. At each corner the sum must be 20·log10(1/√2) ≈ -3.0103 dB, the
  // Butterworth corner value, to 1e-6.
  double at3500 = 0, at80 = 0;
  for (int i = 0; i < 2; ++i) at3500 += sectionDb(j["sections"][i], 3500);
  for (int i = 2; i < 5; ++i) at80 += sectionDb(j["sections"][i], 80);
  EXPECT_NEAR(at3500, -3.0103, 1e-6);
  EXPECT_NEAR(at80, -3.0103, 1e-6);
  // cosw holds cos(2πf/48000) for each stage's corner. kind[1] is 1 for the high-pass stage and -1
  // for the low-pass stage.
  EXPECT_NEAR(j["hpStage"]["cosw"][0].number, std::cos(2 * std::numbers::pi * 80 / 48000), 1e-15);
  EXPECT_EQ(j["hpStage"]["kind"][1].number, 1);
  EXPECT_NEAR(j["lpStage"]["cosw"][0].number, std::cos(2 * std::numbers::pi * 3500 / 48000), 1e-15);
  EXPECT_EQ(j["lpStage"]["kind"][1].number, -1);
  EXPECT_EQ(j["lpStage"]["gain"].number, 1);
}

TEST(XoverCommand, UnbuildableSlopeIsReportedInvalid) {
  // An 18 dB Linkwitz slope cannot be built. The command still exits 0, reports valid false and
  // gives its section count. A full-range crossover needs no further options to be valid.
  const Result r = runCli({"xover", "--type", "lowpass", "--model", "linkwitz", "--lo-freq", "1000", "--lo-slope", "18"});
  ASSERT_EQ(r.code, 0);
  const JsonValue j = parseJson(r.out);
  EXPECT_FALSE(j["valid"].boolean);
  EXPECT_EQ(j["sectionCount"].number, 2);
  EXPECT_TRUE(runCli({"xover", "--type", "full"}).out.find("\"valid\":true") != std::string::npos);
}

TEST(EqCommand, PrintedCoefficientsKeepFullPrecision) {
  // An order-4 section measured at +12 dB at 1000 Hz to within 1e-9 holds only if the printed
  // numbers keep full precision. Band 0 at 0 dB prints a pass-through order-2 section.
  const Result r = runCli({"eq", "--band", "17", "--gain", "12"});
  ASSERT_EQ(r.code, 0) << r.err;
  const JsonValue j = parseJson(r.out);
  EXPECT_EQ(j["order"].number, 4);
  EXPECT_NEAR(sectionDb(j, 1000), 12.0, 1e-9);
  const JsonValue flat = parseJson(runCli({"eq", "--band", "0", "--gain", "0"}).out);
  EXPECT_EQ(flat["order"].number, 2);
  EXPECT_EQ(flat["b"][0].number, 1);
  EXPECT_EQ(flat["a"][1].number, 0);
}

TEST(ResponseCommand, CrossoverEqualiserAndCombinedCurves) {
  std::string gains;
  // Builds 31 comma-separated gains: 6 at index 17 and 0 everywhere else.
  for (int i = 0; i < 31; ++i) gains += (i ? "," : "") + std::string(i == 17 ? "6" : "0");
  const std::vector<std::string> xo = {"response", "--type", "lowpass", "--model", "linkwitz",
                                            "--lo-freq", "1000", "--lo-slope", "24"};
  std::vector<std::string> both = xo;
  both.push_back("--eq-gains");
  both.push_back(gains);

  const JsonValue x = parseJson(runCli(xo).out);
  const JsonValue e = parseJson(runCli({"response", "--eq-gains", gains}).out);
  const JsonValue c = parseJson(runCli(both).out);
  // Each curve has 6821 points, and x holds log10 of the frequency, starting near 17.578 Hz. Index
  // 335 is 999 Hz, where the 24 dB Linkwitz low pass reads -6 dB and the boosted band +6 dB. The
  // combined curve must equal their sum in dB, checked at every 50th point.
  ASSERT_EQ(x["x"].size(), 6821u);
  ASSERT_EQ(x["y"].size(), 6821u);
  EXPECT_NEAR(std::pow(10.0, x["x"][0].number), 17.578, 1e-3);
  EXPECT_NEAR(x["y"][341 - 6].number, -6.0, 0.05);  // 999 Hz
  EXPECT_NEAR(e["y"][341 - 6].number, 6.0, 0.05);
  for (std::size_t i = 0; i < 6821; i += 50)
    EXPECT_NEAR(c["y"][i].number, x["y"][i].number + e["y"][i].number, 1e-4) << i;
}

// Covers missing or unknown values, repeated options, equal band edges, a non-integer band, a nan
// gain, and the wrong number of gains. Each must exit 2 with empty standard output and a non-empty
// error.
TEST(Commands, BadUsageGetsOneLineAndExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"xover"},
      {"xover", "--type", "notch"},
      {"xover", "--type", "full", "--model", "chebyshev"},
      {"xover", "--type", "lowpass", "--lo-freq", "1000"},
      {"xover", "--type", "lowpass", "--lo-freq", "1000", "--lo-slope", "15"},
      {"xover", "--type", "highpass", "--hi-freq", "30000", "--hi-slope", "12"},
      {"xover", "--type", "bandpass", "--lo-freq", "500", "--lo-slope", "12", "--hi-freq", "500", "--hi-slope", "12"},
      {"xover", "--type", "full", "--bogus"},
      {"xover", "--type", "full", "--type", "full"},
      {"xover", "--type", "full", "--invert=yes"},
      {"xover", "--type"},
      {"eq", "--band", "31", "--gain", "0"},
      {"eq", "--band", "2.5", "--gain", "0"},
      {"eq", "--band", "3", "--gain", "nan"},
      {"eq", "--band", "3"},
      {"response"},
      {"response", "--eq-gains", "1,2,3"},
      {"response", "--eq-gains", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,x"},
      {"launch"},
      {},
  };
  for (const auto& args : cases) {
    const Result r = runCli(args);
    std::string shown;
    for (auto a : args) shown += std::string(a) + " ";
    EXPECT_EQ(r.code, 2) << shown;
    EXPECT_TRUE(r.out.empty()) << shown;
    EXPECT_FALSE(r.err.empty()) << shown;
    // The first newline must be the last character, i.e. exactly one terminated line. The empty
    // argument list is exempt.
    if (!args.empty()) EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown;
  }
  const Result help = runCli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("xover"), std::string::npos);
  // The version is the one setup files carry, so a user can tell which files a build writes.
  const Result version = runCli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "t5dsp-cli 1.1.0.23\n");
  EXPECT_TRUE(version.err.empty());
}

}  // namespace
}  // namespace t5::cli
