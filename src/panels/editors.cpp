/*
 * Implements the window-less holders: the car picture keeps speaker counts, selections and
 * variants in fixed 6-by-7 position/type tables, and the crossover and equaliser holders keep the
 * last loaded values; plus the capture release helper.
 */
#include "editors.h"

namespace t5::panels {

// Also drops every selection and variant, not just the counts.
void HeldCarPicture::ClearSpeakers(bool) {
  count_ = {};
  selected_ = {};
  variant_ = {};
}

// Invalid pairs are ignored; adding a pair twice counts 2 and keeps the latest variant.
void HeldCarPicture::AddSpeaker(int p, int t, bool, int variant) {
  if (!valid(p, t)) return;
  ++count_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)];
  variant_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)] = variant;
}

void HeldCarPicture::SetSelected(int p, int t, bool state, bool clearOthers, bool) {
  // Runs before the validity check, so clearOthers clears even for an invalid pair.
  if (clearOthers) selected_ = {};
  if (!valid(p, t)) return;
  selected_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)] = state;
}

int HeldCarPicture::CountSelected() const {
  int n = 0;
  for (const auto& row : selected_)
    for (bool s : row) n += s ? 1 : 0;
  return n;
}

std::vector<SpeakerRef> HeldCarPicture::GetSelected() const {
  std::vector<SpeakerRef> out;
  for (int p = 0; p < kPositions; ++p)
    for (int t = 0; t < kTypes; ++t)
      if (selected_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)]) out.push_back({p, t});
  return out;
}

bool HeldCarPicture::HasSpeaker(int p, int t) const { return Count(p, t) > 0; }

int HeldCarPicture::Count(int p, int t) const {
  return valid(p, t) ? count_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)] : 0;
}

void HeldCarPicture::SetListeningPoint(int point) {
  // Values outside 0 to 3 keep the current point.
  if (point >= 0 && point <= 3) point_ = point;
}

void releaseCaptureWithin(plat::Win root) {
  plat::WindowSystem& sys = plat::ws();
  // Climbs parents only while the window is a child, so a capture outside root stays.
  for (plat::Win w = sys.capture(); w; w = sys.isChild(w) ? sys.parentOf(w) : 0)
    if (w == root) {
      sys.releaseCapture();
      return;
    }
}

void HeldCrossoverEditor::Load(const CrossoverBlock& block) {
  block_ = block;
  loaded_ = true;
}

void HeldEqualiser::Load(const EqValues& values, const std::array<int, kEqBandCount>& marks,
                         const CrossoverBlock& passBand) {
  values_ = values;
  marks_ = marks;
  passBand_ = passBand;
  // A load re-enables a holder that Disable turned off.
  enabled_ = true;
}

}  // namespace t5::panels
