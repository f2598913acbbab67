#pragma once

// What the setup model tells the panels around it. The model works without a
// listener; the main panel implements this to keep the car picture, the
// channel map, the editors, the chart and the level and source panels in step.

namespace t5 {

struct LayoutRow;

class SetupListener {
 public:
  virtual ~SetupListener() = default;

  // The speaker layout (car picture and channel map) was emptied or one row set.
  virtual void layoutCleared() {}
  virtual void layoutRowSet(int /*output*/, const LayoutRow& /*row*/) {}
  // The crossover editor and the chart lost what they showed.
  virtual void editorsCleared() {}
  // The records of a preset were replaced as a whole; redraw what shows them.
  virtual void presetReplaced(int /*preset*/) {}
  // The car picture should show this listening point.
  virtual void listeningPointShown(int /*point*/) {}
  // The output level panel copies levels between presets; an invalid source
  // resets the target's levels to 0 dB.
  virtual void levelsCopied(int /*from*/, int /*to*/) {}
  // The output level panel and the input source selector mark or clear
  // their own change flags together with the model's.
  virtual void allChangesMarked() {}
  virtual void allChangesCleared() {}
};

}  // namespace t5
