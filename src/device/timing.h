#pragma once

// The waits and time-outs of talking to the unit. The defaults are what a
// real unit needs; the simulated unit answers at once, so tests and the
// simulated CLI shorten the waits that only exist for the hardware.

namespace t5::device {

struct Timing {
  int replyTimeoutMs = 5000;         // ordinary request/reply
  int writeTimeoutMs = 5000;
  int identifyRemotePauseMs = 500;   // between the two remote-control queries
  int readBackPauseMs = 200;         // before a read-back starts
  int writeAllSettleMs = 2000;       // before a write-all starts
  int finalizeTimeoutMs = 120000;
  int factoryResetTimeoutMs = 120000;
  int loaderSwitchWaitMs = 5000;     // after the unit leaves for its update loader
  int loaderEraseTimeoutMs = 10000;
  int loaderAuxTimeoutMs = 10000;
  int testPollTimeoutMs = 20000;     // one progress report of the wizard's measurements
  int workerPaceMs = 25;
  int wizardPassPauseMs = 15;

  static Timing fast() {
    Timing t;
    t.identifyRemotePauseMs = 0;
    t.readBackPauseMs = 0;
    t.writeAllSettleMs = 0;
    t.loaderSwitchWaitMs = 0;
    t.replyTimeoutMs = 300;
    t.testPollTimeoutMs = 2000;
    t.workerPaceMs = 5;
    t.wizardPassPauseMs = 0;
    return t;
  }
};

}  // namespace t5::device
