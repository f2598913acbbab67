#pragma once

// Everything a setup file carries: the model of both presets and the values
// that live beside it. The application owns one; the panels edit its parts.

#include "input_configuration.h"
#include "input_sources.h"
#include "output_levels.h"
#include "setup_model.h"
#include "unit_settings.h"

namespace t5 {

struct Setup {
  SetupModel model;
  OutputLevels levels;
  InputSources sources;
  InputConfiguration input;
  UnitSettings unit;

  // The factory layout of Reset Settings with default designs and levels.
  void resetToFactory();
};

}  // namespace t5
