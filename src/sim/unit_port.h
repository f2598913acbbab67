#pragma once

// How a program reaches a unit, chosen by the same options in t5dsp and in
// every t5dsp-cli device command:
//
//   (none)                        the real unit on USB (hidapi, udev)
//   --simulated-unit[=STATEFILE]  the simulated unit inside this process,
//                                 its finalized setup and firmware kept in
//                                 STATEFILE when one is given
//   --unit-socket PATH            a simulated unit that another process
//                                 serves (t5dsp-cli sim serve --socket PATH)
//   --packet-log FILE             with any of them: every report exchanged,
//                                 one line each (see device/packet_log.h)

#include <memory>
#include <string>

#include "device/packet_log.h"
#include "platform/hid_port.h"
#include "simulated_unit.h"

namespace t5::sim {

struct UnitOptions {
  bool simulated = false;
  std::string stateFile;   // with simulated; empty: nothing survives the process
  std::string socketPath;  // a served unit
  std::string packetLog;   // empty: no log
  bool loaderMode = false; // the simulated unit powers up in its update loader

  bool servedOrSimulated() const { return simulated || !socketPath.empty(); }
};

// The options in one line, for usage messages.
inline constexpr const char* kUnitOptionsUsage =
    "[--simulated-unit[=STATEFILE] | --unit-socket PATH] [--packet-log FILE]";

// Checks that the options go together; false with a usage sentence.
bool checkUnitOptions(const UnitOptions& options, std::string& error);

class UnitPort {
 public:
  // What the transport talks to: the log when there is one, else the unit.
  platform::HidPort& port() { return log_ ? static_cast<platform::HidPort&>(*log_) : *unit_; }
  // The in-process simulated unit, or null.
  SimulatedUnit* simulated() const { return simulated_; }
  // Simulated in this process or served by another: not hardware.
  bool isSimulation() const { return simulation_; }

 private:
  friend std::unique_ptr<UnitPort> makeUnitPort(const UnitOptions&, std::string&);
  std::unique_ptr<platform::HidPort> unit_;
  std::unique_ptr<device::PacketLogPort> log_;  // declared after the unit: it goes first
  SimulatedUnit* simulated_ = nullptr;
  bool simulation_ = false;
};

// Null with a sentence in error when the unit cannot be reached this way at
// all (a state file that cannot be read, a log that cannot be written); a
// unit that is merely absent is found missing later, as the real one is.
std::unique_ptr<UnitPort> makeUnitPort(const UnitOptions& options, std::string& error);

}  // namespace t5::sim
