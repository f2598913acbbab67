/*
 * Builds the port through which a program reaches its unit. checkUnitOptions first rejects options
 * that conflict. makeUnitPort then picks the in-process simulated unit, a unit served over a
 * socket, or the USB port. When a packet log is asked for, it wraps that choice, and
 * UnitPort::port() then prefers the log.
 */
#include "unit_port.h"

#include "platform/hidapi_port.h"
#include "socket_unit.h"

namespace t5::sim {

bool checkUnitOptions(const UnitOptions& options, std::string& error) {
  if (options.simulated && !options.socketPath.empty()) {
    error = "--simulated-unit and --unit-socket name two different units; give one";
    return false;
  }
  if (!options.simulated && !options.stateFile.empty()) {
    error = "a state file belongs to --simulated-unit=STATEFILE";
    return false;
  }
  return true;
}

std::unique_ptr<UnitPort> makeUnitPort(const UnitOptions& options, std::string& error) {
  if (!checkUnitOptions(options, error)) return nullptr;
  auto p = std::make_unique<UnitPort>();
  if (options.simulated) {
    UnitConfig cfg;
    cfg.stateFile = options.stateFile;
    cfg.loaderMode = options.loaderMode;
    auto unit = std::make_unique<SimulatedUnit>(cfg);
    // A non-empty stateFileError means the state file could not be used, so the unit is dropped
    // and its message is returned.
    if (!unit->stateFileError().empty()) {
      error = unit->stateFileError();
      return nullptr;
    }
    // The raw pointer is taken before the move, because unit is empty afterwards; unit_ owns what
    // simulated() hands out.
    p->simulated_ = unit.get();
    p->unit_ = std::move(unit);
    p->simulation_ = true;
  } else if (!options.socketPath.empty()) {
    p->unit_ = std::make_unique<UnitSocketPort>(options.socketPath);
    p->simulation_ = true;
  } else {
    p->unit_ = std::make_unique<platform::HidapiPort>();
  }
  if (!options.packetLog.empty()) {
    p->log_ = device::PacketLogPort::open(*p->unit_, options.packetLog, error);
    if (!p->log_) return nullptr;
  }
  return p;
}

}  // namespace t5::sim
