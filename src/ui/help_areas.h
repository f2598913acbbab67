#pragma once

// The numbers of the context-help areas: the pieces of the interface that a
// language file explains. The numbers are fixed, because language files
// written for the program carry them; 0 to 25 and 55 belong to the main
// window, 26 and 27 to the delays dialog, 28 to 39 to the wizard.

namespace t5::ui::help {

enum Area : int {
  AbIndicator = 0,        // the A/B preset indicator of the menu bar
  ListeningPoint = 1,     // the four seat lamps of the car picture
  FilterType = 2,         // crossover editor: filter type drop-down
  FilterModel = 3,        // crossover editor: filter model drop-down
  CutOff = 4,             // crossover editor: the two cut-off drop-downs
  Slope = 5,              // crossover editor: the two slope drop-downs
  Distance = 6,           // crossover editor: the distance step buttons
  DelayBoxes = 7,         // crossover editor: the delay values, a rectangle
  FineDelay = 8,          // crossover editor: the fine-delay step buttons
  InputSource = 9,        // the input source selector
  InvertPhase = 10,       // crossover editor: Invert Phase
  XoverLink = 11,         // crossover editor: Xover L/R Link
  CarPicture = 12,        // the car picture
  ChannelMap = 13,        // the channel map
  DeviceInfo = 14,        // the device information panel
  ChannelFaders = 15,     // the eight output faders
  FaderLink = 16,         // the Link switch of the faders
  SoloLamps = 17,         // the eight solo lamps
  MasterVolume = 18,      // the Volume fader
  SubVolume = 19,         // the Sub Vol fader
  ResponseChart = 20,     // the response chart and its zoom slider
  EqBands = 21,           // the 31 band sliders and Select All
  EqFlat = 22,            // Flat
  EqLink = 23,            // EQ L/R Link
  EqOff = 24,             // EQ Off
  EqLamps = 25,           // the 31 band lamps
  StartupDelay = 26,      // delays dialog: start-up field
  ShutdownDelay = 27,     // delays dialog: shutdown field
  WizardBack = 28,
  WizardNext = 29,
  WizardCancel = 30,
  WizardSkip = 31,
  WizardOk = 32,
  WizardAux = 33,          // page Source Type
  WizardOptical = 34,      // page Source Type
  WizardInputType = 35,    // page Master Input Configuration, the four choices
  WizardProgress = 36,     // the measurement pages' progress bar
  WizardSpeakers = 37,     // page Set Available Speakers
  WizardPassive = 38,      // page Set Passive Cross-over Configuration
  WizardOutputs = 39,      // page Assign Output Channels
  MuteButtons = 55,        // the eight mute buttons
};

inline constexpr int kFirstArea = 0;
inline constexpr int kLastArea = 55;

}  // namespace t5::ui::help
