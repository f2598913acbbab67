/*
 * Turns one preset's designed filters into C source text of float arrays. For each assigned output
 * it writes a banner, then an XO array of the crossover's stored sections and an EQ array of every
 * band's second-order sections. sectionArray writes each declaration and hands each section to
 * sectionLine, which divides by a0 and writes one line. If any value is not finite, the whole
 * export gives nullopt and no partial text is returned.
 */
#include "coefficient_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "filter_design.h"
#include "vocabulary.h"

namespace t5 {
namespace {

// One line: -a2, -a1, b2, b1, b0, all over a0; false when one is not finite.
bool sectionLine(const BiquadSection& s, bool last, std::string& out) {
  // Every value is divided by a0, so a zero a0 gives inf or nan and the section is refused.
  // Example: a = {2, -1, 0.5} and b0 = 1 give -0.25, 0.5, and then b0 = 0.5.
  const double a0 = s.a[0];
  const double v[5] = {-s.a[2] / a0, -s.a[1] / a0, s.b[2] / a0, s.b[1] / a0, s.b[0] / a0};
  for (double x : v)
    if (!std::isfinite(x)) return false;
  // "%f" of a large value runs to hundreds of digits: size the text first.
  const auto print = [&](char* buf, std::size_t size) {
    return std::snprintf(buf, size, "%1.16f,%1.16f,%1.16f,%1.16f,%1.16f%s\n", v[0], v[1], v[2], v[3], v[4],
                         last ? "};" : ",");
  };
  // With a null buffer snprintf only returns the length the text needs, without the terminator.
  const int n = print(nullptr, 0);
  if (n < 0) return false;
  // One extra byte holds the terminator snprintf writes. pop_back then removes it from the string.
  std::string line(static_cast<std::size_t>(n) + 1, '\0');
  print(line.data(), line.size());
  line.pop_back();
  out += line;
  return true;
}

bool sectionArray(const char* prefix, int output, const std::vector<BiquadSection>& sections, int indent,
                  std::string& out) {
  char head[64];
  // Five values per section, so two sections declare "[10]".
  std::snprintf(head, sizeof head, "float %s_%d[%d]={", prefix, output, 5 * static_cast<int>(sections.size()));
  out += head;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // "float XO_0[10]={" is 16 characters long. With that indent, each later line starts under the
    // first value.
    if (i > 0) out.append(static_cast<std::size_t>(indent), ' ');
    if (!sectionLine(sections[i], i + 1 == sections.size(), out)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> exportCoefficientHeader(const SetupModel& model, int preset) {
  std::string out = "// File di configurazione\n\n";
  for (int i = 0; i < kOutputCount; ++i) {
    const ChannelRecord& r = model.record(preset, i);
    // Unassigned outputs get no banner and no arrays.
    if (!r.isAssigned()) continue;
    std::string name = channelName(r.position, r.speakerType, r.speakerVariant);
    if (name.size() > 127) name.resize(127);
    // The rule is name + 17 slashes wide, the width of a banner line with a one-digit channel.
    // Example: "Woofer" gives 23 slashes, and "// Channel 0: Woofer //" is 23 characters.
    const std::string rule = std::string(14, '/') + std::string(name.size() + 3, '/');
    out += "\n" + rule + "\n// Channel " + std::to_string(i) + ": " + name + " //\n" + rule;

    out += "\n// Xover Section\n";
    // The cap keeps a damaged sectionCount from reading past the array. With a count of zero or
    // less, only the heading is written.
    const int count = std::min(r.crossover.sectionCount, kCrossoverSectionCapacity);
    if (count > 0) {
      std::vector<BiquadSection> xo(r.crossover.sections, r.crossover.sections + count);
      if (!sectionArray("XO", i, xo, 16, out)) return std::nullopt;
    }

    out += "// EQ Section\n";
    std::vector<BiquadSection> eq;
    for (int band = 0; band < kEqBandCount; ++band) {
      BiquadSection parts[2];
      // Converts dB to linear gain, so 6 dB becomes about 1.995. Band 0 gives one section and the
      // other bands give two.
      const int n = designEqBandSections(std::pow(10.0, r.eqGain[band] / 20.0), band, parts);
      eq.insert(eq.end(), parts, parts + n);
    }
    if (!sectionArray("EQ", i, eq, 17, out)) return std::nullopt;
  }
  return out;
}

}  // namespace t5
