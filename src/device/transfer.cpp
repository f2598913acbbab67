/*
 * Moves settings between the shared Setup and the unit through the context's device. It also
 * drives the firmware update and the wizard's requests. The setup's parts carry change flags and
 * pending flags. Each is read and cleared under its own mutex, and the packet built from it is
 * sent after the lock is released, so no lock is held during device I/O. liveUpdate sends whatever
 * is flagged. writeAll raises every flag and sends in a fixed order. readBack collects a full copy
 * of the unit's state, and applyReadBack installs it and clears the flags so nothing that was read
 * is sent back. firmwareUpdate checks the image, switches the unit into its loader, then erases
 * and programs it. wizardStep and wizardEndings turn flags set by the wizard's pages into
 * commands.
 */
#include "transfer.h"

#include <algorithm>

#include "encoding.h"
#include "model/filter_design.h"
#include "model/firmware_image.h"

namespace t5::device {
namespace {

// A record counts as assigned only with an output index in range and a speaker type other than -1.
bool assigned(const ChannelRecord& r) {
  return r.outputIndex >= 0 && r.outputIndex < kOutputCount && r.speakerType != -1;
}

// An empty packet, which a builder returns for a command with no such form, is counted as a failed
// send.
bool send(TransferContext& c, const Packet& p) { return !p.empty() && c.device.write(p, true); }

// A request and its reply; counts the exchange.
bool ask(TransferContext& c, const Packet& request, std::vector<std::uint8_t>& reply, int timeoutMs, int* count) {
  // The exchange is counted even when the request is empty or fails, so the count shows how far a
  // read-back got.
  if (count) ++*count;
  return !request.empty() && c.device.exchange(request, reply, timeoutMs);
}

}  // namespace

bool liveUpdate(TransferContext& c) {
  SetupModel& m = c.setup.model;
  bool ok = true;
  // Order within each preset: crossovers, delays, equaliser bands, then the preset-wide equaliser
  // switches. Mute, listening points, levels and sources follow once for all presets.
  for (int p = 0; p < kPresetCount; ++p) {
    for (int o = 0; o < kOutputCount; ++o) {
      Packet pkt;
      bool unbuildable = false;
      {
        std::scoped_lock l(m.lock(ItemLock::Crossover));
        int& flag = m.changeFlag(p, o, Flag::Crossover);
        if (flag) {
          // The flag is cleared before the send. A send that then fails is not retried by a later
          // pass; it only shows up in the returned false.
          flag = 0;
          const ChannelRecord& r = m.record(p, o);
          // A block the unit cannot build has no stage values of its own:
          // sending it would leave the unit with other settings than the
          // program shows, so it is not sent and the pass reports failure.
          unbuildable = assigned(r) && !unitStagesValid(r.crossover);
          if (assigned(r) && !unbuildable) pkt = buildCrossover(p, o, r.crossover);
        }
      }
      if (unbuildable) ok = false;
      // Written as send && ok so a failure earlier in the pass does not stop the remaining items
      // from being sent.
      if (!pkt.empty()) ok = send(c, pkt) && ok;
    }
    for (int o = 0; o < kOutputCount; ++o) {
      Packet pkt;
      bool outOfRange = false;
      {
        std::scoped_lock l(m.lock(ItemLock::Delay));
        int& flag = m.changeFlag(p, o, Flag::Delay);
        if (flag) {
          flag = 0;
          const ChannelRecord& r = m.record(p, o);
          const CrossoverBlock& x = r.crossover;
          const long total = static_cast<long>(x.delay) + x.fineDelay;
          // Delay and fine delay together must lie in 0..kMaxDelaySamples. With the 720 named in
          // the delay comments below, 700 + 30 = 730 is held back, and the pass reports failure.
          outOfRange = assigned(r) && (total < 0 || total > kMaxDelaySamples);
          if (assigned(r) && !outOfRange) pkt = buildDelay(p, o, x.distance, x.delay, x.fineDelay);
        }
      }
      if (outOfRange) ok = false;
      if (!pkt.empty()) ok = send(c, pkt) && ok;
    }
    for (int o = 0; o < kOutputCount; ++o) {
      for (int b = 0; b < kEqBandCount; ++b) {
        Packet pkt;
        {
          std::scoped_lock l(m.lock(ItemLock::Eq));
          int& flag = m.changeFlag(p, o, Flag::EqBand0 + b);
          if (flag) {
            flag = 0;
            const ChannelRecord& r = m.record(p, o);
            // An unassigned output's flag is cleared without sending anything.
            if (assigned(r)) pkt = buildEqBand(p, o, b, r.eqGain[b], r.eqMark[b]);
          }
        }
        if (!pkt.empty()) ok = send(c, pkt) && ok;
      }
    }
    Packet whole;
    {
      std::scoped_lock l(m.lock(ItemLock::WholePreset));
      bool any = false;
      // One packet carries the switches of every output of the preset. A single raised flag is
      // enough to clear all of them and send the whole mask.
      for (int o = 0; o < kOutputCount; ++o)
        any = any || m.changeFlag(p, o, Flag::EqLink) || m.changeFlag(p, o, Flag::EqOff);
      if (any) {
        for (int o = 0; o < kOutputCount; ++o) {
          m.changeFlag(p, o, Flag::EqLink) = 0;
          m.changeFlag(p, o, Flag::EqOff) = 0;
        }
        // The span covers the kOutputCount records of preset p, which the model is expected to
        // keep contiguous.
        whole = buildEqSwitches(p, std::span<const ChannelRecord, kOutputCount>(&m.record(p, 0), kOutputCount));
      }
    }
    if (!whole.empty()) ok = send(c, whole) && ok;
  }
  Packet mute;
  {
    std::scoped_lock l(m.lock(ItemLock::Mute));
    if (m.muteChanged()) {
      m.muteChanged() = 0;
      mute = buildMuteMask(m.silencedOutputs());
    }
  }
  if (!mute.empty()) ok = send(c, mute) && ok;
  Packet points;
  {
    std::scoped_lock l(m.lock(ItemLock::ListeningPoint));
    if (m.listeningPointChanged()) {
      m.listeningPointChanged() = 0;
      points = buildListeningPoints(m.listeningPoint(0), m.listeningPoint(1));
    }
  }
  if (!points.empty()) ok = send(c, points) && ok;
  // Levels and sources are sent even when an earlier item failed, and their result is folded into
  // ok.
  ok = sendOutputLevels(c) && ok;
  ok = sendInputSources(c) && ok;
  return ok;
}

bool sendOutputLevels(TransferContext& c) {
  OutputLevels& lv = c.setup.levels;
  std::vector<Packet> packets;
  {
    std::scoped_lock l(lv.lock());
    // A full send covers every preset and output plus both faders. Otherwise only flagged outputs
    // of the current preset are sent, because the flags are indexed by output alone.
    const bool all = lv.fullSendRequest() != 0;
    if (all) {
      for (int p = 0; p < kPresetCount; ++p)
        for (int o = 0; o < kOutputCount; ++o) {
          // With full send on, this clears the output's flag once per preset, which is harmless.
          lv.changeFlag(o) = 0;
          packets.push_back(buildOutputLevel(p, o, lv.level(p, o)));
        }
      lv.fullSendRequest() = 0;
    } else {
      for (int o = 0; o < kOutputCount; ++o) {
        if (!lv.changeFlag(o)) continue;
        lv.changeFlag(o) = 0;
        packets.push_back(buildOutputLevel(lv.currentPreset(), o, lv.level(lv.currentPreset(), o)));
      }
    }
    // The two fader flags sit in the same flag table at the kVolumeFader and kSubVolFader indices.
    if (all || lv.changeFlag(OutputLevels::kVolumeFader)) {
      lv.changeFlag(OutputLevels::kVolumeFader) = 0;
      packets.push_back(buildVolume(lv.volume()));
    }
    if (all || lv.changeFlag(OutputLevels::kSubVolFader)) {
      lv.changeFlag(OutputLevels::kSubVolFader) = 0;
      packets.push_back(buildSubVol(lv.subVol()));
    }
  }
  // All packets are built under the lock and sent after it is released, and sending continues
  // after a failure.
  bool ok = true;
  for (const Packet& p : packets) ok = send(c, p) && ok;
  return ok;
}

bool sendInputSources(TransferContext& c) {
  InputSources& s = c.setup.sources;
  Packet selection, enables;
  {
    std::scoped_lock l(s.lock());
    // Nothing changed counts as success, so liveUpdate is not marked failed.
    if (!s.changed()) return true;
    s.changed() = 0;
    selection = buildInputSource(s.currentSource());
    const auto& e = s.enables();
    // Only enables 1..3 go to the unit. Element 0 is not part of the external-sources packet.
    enables = buildExternalSources({e[1], e[2], e[3]});
  }
  // Both packets are sent even when the first fails.
  const bool a = send(c, selection);
  const bool b = send(c, enables);
  return a && b;
}

bool sendPreset(TransferContext& c) {
  UnitSettings& u = c.setup.unit;
  Packet p;
  {
    std::scoped_lock l(u.presetLock());
    // Returns false both when nothing is pending and when the send fails. writeAll always marks
    // the flag first, so for it false can only mean a failed send.
    if (!u.presetPending()) return false;
    u.presetPending() = 0;
    p = buildActivePreset(u.currentPreset());
  }
  return send(c, p);
}

bool sendWorkingMode(TransferContext& c) {
  UnitSettings& u = c.setup.unit;
  Packet p;
  {
    std::scoped_lock l(u.workingModeLock());
    if (!u.workingModePending()) return false;
    u.workingModePending() = 0;
    p = buildWorkingMode(u.workingMode());
  }
  return send(c, p);
}

bool sendDelays(TransferContext& c) {
  UnitSettings& u = c.setup.unit;
  Packet p;
  {
    std::scoped_lock l(u.delaysLock());
    if (!u.delaysPending()) return false;
    u.delaysPending() = 0;
    p = buildUnitDelays(u.startupDelay(), u.shutdownDelay());
  }
  return send(c, p);
}

bool sendOutputSetting(TransferContext& c) {
  UnitSettings& u = c.setup.unit;
  Packet p;
  {
    std::scoped_lock l(u.outputSettingLock());
    if (!u.outputSettingPending()) return false;
    u.outputSettingPending() = 0;
    p = buildSourceOptions(u.outputSetting(0), u.outputSetting(1));
  }
  return send(c, p);
}

namespace {

// The write-all's share of "every item changed", done from the worker: each
// kind of flag under its own lock (roles are written under all of them, so
// one is enough to read them), and no listener is told, since listeners
// belong to the user interface thread.
void markEverythingChanged(Setup& s) {
  SetupModel& m = s.model;
  // Flags are raised only for assigned records. Unassigned ones would be cleared without sending
  // by liveUpdate anyway.
  const auto raise = [&m](ItemLock which, std::initializer_list<int> flags) {
    std::scoped_lock l(m.lock(which));
    for (int p = 0; p < kPresetCount; ++p)
      for (int o = 0; o < kOutputCount; ++o)
        if (m.record(p, o).isAssigned())
          for (int f : flags) m.changeFlag(p, o, f) = 1;
  };
  raise(ItemLock::WholePreset, {Flag::EqLink, Flag::EqOff});
  {
    std::scoped_lock l(m.lock(ItemLock::Eq));
    for (int p = 0; p < kPresetCount; ++p)
      for (int o = 0; o < kOutputCount; ++o)
        if (m.record(p, o).isAssigned()) {
          for (int b = 0; b < kEqBandCount; ++b) m.changeFlag(p, o, Flag::EqBand0 + b) = 1;
          // EqMarks is raised together with the band flags under the Eq lock.
          m.changeFlag(p, o, Flag::EqMarks) = 1;
        }
  }
  raise(ItemLock::Crossover, {Flag::Crossover});
  raise(ItemLock::Delay, {Flag::Delay});
  {
    std::scoped_lock l(m.lock(ItemLock::Mute));
    m.muteChanged() = 1;
  }
  {
    std::scoped_lock l(m.lock(ItemLock::ListeningPoint));
    m.listeningPointChanged() = 1;
  }
  // A full send makes sendOutputLevels cover every preset and output plus both faders.
  s.levels.requestFullSend();
  std::scoped_lock l(s.sources.lock());
  s.sources.changed() = 1;
}

}  // namespace

bool writeAll(TransferContext& c, std::atomic<int>& dialogState, std::atomic<int>& withWizardConfig) {
  dialogState = UpdateState::Running;
  // Waits writeAllSettleMs before sending anything. A false from pause stops the write-all before
  // any packet goes out.
  bool ok = c.device.pause(c.device.timing().writeAllSettleMs);
  // The channel map and input config go first, only when asked for. withWizardConfig is cleared
  // only when the earlier pause succeeded; on a failed send of the two it is cleared too.
  if (ok && withWizardConfig) {
    SetupModel& m = c.setup.model;
    Packet map, config;
    {
      std::scoped_lock l(m.lock(ItemLock::Crossover));
      // Only preset 0's records form the map, read under the Crossover lock. Roles are written
      // under every lock, per the comment above markEverythingChanged.
      map = buildChannelMap(std::span<const ChannelRecord, kOutputCount>(&m.record(0, 0), kOutputCount));
    }
    if (c.wizard) {
      // The wizard's input settings take precedence over the setup's when a wizard is linked.
      std::scoped_lock l(c.wizard->lock);
      config = buildInputConfig(c.wizard->inputType, c.wizard->sourceEnables);
    } else {
      config = buildInputConfig(c.setup.input.inputType, c.setup.input.sourceEnables);
    }
    ok = send(c, map) && send(c, config);
    withWizardConfig = 0;
  }
  UnitSettings& u = c.setup.unit;
  const auto markPending = [](std::mutex& lock, int& flag) {
    std::scoped_lock l(lock);
    flag = 1;
  };
  // Each step runs only if all earlier ones succeeded. The active preset goes last, after every
  // setting it selects has been written.
  if (ok) {
    // The pending flag is raised under its lock so that sendWorkingMode finds something to send.
    markPending(u.workingModeLock(), u.workingModePending());
    ok = sendWorkingMode(c);
  }
  if (ok) {
    markEverythingChanged(c.setup);
    ok = liveUpdate(c);
  }
  if (ok) {
    markPending(u.delaysLock(), u.delaysPending());
    ok = sendDelays(c);
  }
  if (ok) {
    markPending(u.outputSettingLock(), u.outputSettingPending());
    ok = sendOutputSetting(c);
  }
  if (ok) {
    markPending(u.presetLock(), u.presetPending());
    ok = sendPreset(c);
  }
  // dialogState goes to Success or Failure only here, after the whole sequence.
  dialogState = ok ? UpdateState::Success : UpdateState::Failure;
  return ok;
}

namespace {

// The unit's delays are signed; what the model cannot hold is brought into
// its range: distance and delay 0..720 samples, their sum with the fine
// delay too.
void takeDelays(UnitChannelDump& d, const DelayReply& dl) {
  // Values from the unit are clamped into the model's range. A delay of 800 becomes 720.
  const int delay = std::clamp<int>(dl.delay, 0, kMaxDelaySamples);
  d.distance = static_cast<std::uint16_t>(std::clamp<int>(dl.distance, 0, kMaxDelaySamples));
  d.delay = static_cast<std::uint16_t>(delay);
  // The fine delay is clamped so that delay plus fine delay stays in 0..720. With delay 100, a
  // fine delay of -150 becomes -100, giving a sum of 0.
  d.fineDelay = std::clamp<int>(dl.fineDelay, -delay, kMaxDelaySamples - delay);
}

bool readBackInto(TransferContext& c, ReadBackResult& r) {
  const int timeout = c.device.timing().replyTimeoutMs;
  std::vector<std::uint8_t> reply;
  int* n = &r.exchanges;
  // The read-back is opened before any item is read. The first failure anywhere aborts with false,
  // leaving r partly filled.
  if (!ask(c, buildRequest(Cmd::OpenReadBack), reply, timeout, n)) return false;

  // For replies whose only value is byte 1. The command and length are checked by replyByte.
  const auto byte1 = [&](std::uint8_t command) -> std::optional<std::uint8_t> {
    if (!ask(c, buildRequest(command), reply, timeout, n)) return std::nullopt;
    return replyByte(reply, command, 1);
  };
  const auto preset = byte1(Cmd::ActivePreset);
  if (!preset) return false;
  r.activePreset = *preset;
  const auto mode = byte1(Cmd::WorkingMode);
  if (!mode) return false;
  r.workingMode = *mode;
  if (!ask(c, buildRequest(Cmd::UnitDelays), reply, timeout, n) || !replyIs(reply, Cmd::UnitDelays)) return false;
  r.startupDelay = getU16(reply, 1);
  r.shutdownDelay = getU16(reply, 3);
  if (!ask(c, buildRequest(Cmd::SourceOptions), reply, timeout, n) || !replyIs(reply, Cmd::SourceOptions)) return false;
  // replyIs has confirmed the table's reply length, which lets bytes 1 and 2 be read.
  r.options = {reply[1], reply[2]};

  for (int p = 0; p < kPresetCount; ++p) {
    for (int o = 0; o < kOutputCount; ++o) {
      UnitChannelDump& d = r.dump.channels[p][o];
      if (!ask(c, buildIndexedRequest(Cmd::Crossover, p, o), reply, timeout, n)) return false;
      const auto x = decodeCrossover(reply, p, o);
      if (!x) return false;
      d.filterType = x->filterType;
      d.butterworth = x->butterworth;
      d.invertPhase = x->invertPhase;
      d.lrLink = x->lrLink;
      d.hiPassSlope = x->hiPassSlope;
      d.loPassSlope = x->loPassSlope;
      d.hiPassFreq = x->hiPassFreq;
      d.loPassFreq = x->loPassFreq;
      if (!ask(c, buildIndexedRequest(Cmd::Delay, p, o), reply, timeout, n)) return false;
      const auto dl = decodeDelay(reply, p, o);
      if (!dl) return false;
      takeDelays(d, *dl);
      for (int b = 0; b < kEqBandCount; ++b) {
        if (!ask(c, buildEqBandRequest(p, o, b), reply, timeout, n)) return false;
        const auto e = decodeEqBand(reply, p, o, b);
        if (!e) return false;
        d.eqGain[b] = static_cast<float>(e->gainDb);
        // Marks are collected as a bit mask, with bit b for band b.
        if (e->mark) d.eqMarkMask |= 1u << b;
      }
    }
    if (!ask(c, buildEqSwitchesRequest(p), reply, timeout, n)) return false;
    const auto sw = decodeEqSwitches(reply, p);
    if (!sw) return false;
    for (int o = 0; o < kOutputCount; ++o) {
      // The reply has a bit for equaliser on, and the dump stores the inverse as eqOff.
      r.dump.channels[p][o].eqOff = 1 - ((sw->maskOn >> o) & 1);
      r.dump.channels[p][o].eqLink = (sw->maskLink >> o) & 1;
    }
  }
  const auto points = byte1(Cmd::ListeningPoints);
  if (!points) return false;
  // Unpacks the same two-bit fields buildListeningPoints packs: 9 gives points 1 and 2.
  r.dump.listeningPoint[0] = *points & 3;
  r.dump.listeningPoint[1] = (*points >> 2) & 3;

  for (int p = 0; p < kPresetCount; ++p)
    for (int o = 0; o < kOutputCount; ++o) {
      if (!ask(c, buildIndexedRequest(Cmd::OutputLevel, p, o), reply, timeout, n)) return false;
      const auto level = decodeOutputLevel(reply, p, o);
      if (!level) return false;
      // Levels are laid out as eight per preset at p * 8 + o. Index 16 then holds the sub volume
      // and 17 the volume.
      r.levels[static_cast<std::size_t>(p * 8 + o)] = static_cast<float>(*level);
    }
  if (!ask(c, buildRequest(Cmd::Volume), reply, timeout, n)) return false;
  const auto volume = decodeGainReply(reply, Cmd::Volume, kVolumeFloorDb);
  if (!volume) return false;
  r.levels[17] = static_cast<float>(*volume);
  if (!ask(c, buildRequest(Cmd::SubVol), reply, timeout, n)) return false;
  const auto sub = decodeGainReply(reply, Cmd::SubVol, kSubVolFloorDb);
  if (!sub) return false;
  r.levels[16] = static_cast<float>(*sub);

  const auto source = byte1(Cmd::InputSource);
  if (!source) return false;
  r.source = sourceFromCode(*source);
  if (!ask(c, buildRequest(Cmd::InputConfig), reply, timeout, n)) return false;
  const auto config = decodeInputConfig(reply);
  if (!config) return false;
  r.inputConfig = *config;
  if (!ask(c, buildRequest(Cmd::ChannelMap), reply, timeout, n)) return false;
  const auto map = decodeChannelMap(reply);
  if (!map) return false;
  r.channelMap = *map;
  return true;
}

}  // namespace

bool readBack(TransferContext& c, ReadBackResult& out) {
  ReadBackResult r;
  const bool ok = readBackInto(c, r);
  // The caller's result is replaced only by a complete read-back. On failure only the exchange
  // count is passed back.
  if (ok) out = r;
  else out.exchanges = r.exchanges;
  return ok;
}

void applyReadBack(Setup& setup, const ReadBackResult& r) {
  SetupModel& m = setup.model;
  // Change tracking is switched off while the dump is applied and restored to its earlier value
  // afterwards.
  const int savedTrack = m.trackChanges();
  m.setTrackChanges(0);
  const std::vector<SetupModel::EqBandRef> clamped = m.applyUnitDump(r.dump);
  setup.levels.applyUnitDump(r.levels);
  setup.sources.applyUnitDump(r.source);

  const int expansion = setup.unit.expansionPresent();
  // An input type outside 0..InputType::Count - 1 keeps the current one.
  setup.input.inputType = r.inputConfig.inputType >= 0 && r.inputConfig.inputType < InputType::Count
                              ? r.inputConfig.inputType
                              : setup.input.inputType;
  for (std::size_t i = 0; i < 3; ++i) setup.input.sourceEnables[i] = r.inputConfig.enables[i] ? 1 : 0;
  // Without an expansion, the third source is always disabled, whatever the unit reported.
  if (!expansion) setup.input.sourceEnables[2] = 0;
  setup.sources.setEnables(setup.input.sourceEnables.data(), 3);
  // A source the unit plays but does not offer was moved by the program:
  // that one is not what the unit holds, so it goes to the unit.
  const bool sourceMoved = setup.sources.currentSource() != r.source;

  // Preset and working mode are taken into the model only when they are 0 or 1. takeFromUnit
  // receives the raw values in every case.
  if (r.activePreset == 0 || r.activePreset == 1) {
    m.setCurrentPreset(r.activePreset);
    setup.levels.setPreset(r.activePreset);
  }
  if (r.workingMode == 0 || r.workingMode == 1) m.setWorkingMode(r.workingMode);
  setup.unit.takeFromUnit(r.activePreset, r.workingMode, r.startupDelay, r.shutdownDelay, r.options[0], r.options[1]);

  std::array<SetupModel::UnitMapEntry, kOutputCount> entries;
  for (std::size_t o = 0; o < kOutputCount; ++o) {
    const int pos = r.channelMap.positions[o];
    const int type = r.channelMap.types[o];
    // An output whose position or type reads 0xFF is passed on as a default, unassigned entry.
    entries[o] = pos == 0xFF || type == 0xFF
                     ? SetupModel::UnitMapEntry{}
                     : SetupModel::UnitMapEntry{pos, type, r.channelMap.variants[o], r.channelMap.wizardCodes[o]};
  }
  m.applyUnitChannelMap(entries);
  m.setTrackChanges(savedTrack);

  // What was just read is what the unit holds: nothing it answered is
  // waiting to go back, or the next pass would overwrite the unit with a
  // value the user never touched.
  m.clearAllChangeFlags();
  // Except the gains the program could not show: the unit gets the gain
  // shown, so that a later edit never changes a band the user left alone.
  m.raiseEqBandFlags(clamped);
  {
    std::scoped_lock l(m.lock(ItemLock::ListeningPoint));
    m.listeningPointChanged() = 0;
  }
  // Levels, sources and the unit settings are cleared as well, for the same reason as the model's
  // flags.
  setup.levels.clearChangeFlags();
  {
    std::scoped_lock l(setup.sources.lock());
    // Setting changed to 0 otherwise also drops any change that was pending before the read-back.
    setup.sources.changed() = sourceMoved ? 1 : 0;
  }
  UnitSettings& u = setup.unit;
  const auto clear = [](std::mutex& lock, int& flag) {
    std::scoped_lock l(lock);
    flag = 0;
  };
  clear(u.presetLock(), u.presetPending());
  clear(u.workingModeLock(), u.workingModePending());
  clear(u.delaysLock(), u.delaysPending());
  clear(u.outputSettingLock(), u.outputSettingPending());
}

FinalizeResult finalize(TransferContext& c) {
  FinalizeResult f;
  std::vector<std::uint8_t> reply;
  // Uses the long finalizeTimeoutMs. No exchange counter is passed.
  if (!ask(c, buildRequest(Cmd::Finalize), reply, c.device.timing().finalizeTimeoutMs, nullptr) ||
      !replyIs(reply, Cmd::Finalize))
    return f;
  // failed is set false only after a Finalize reply of full length, whose bytes 1 and 2 are the
  // two status values.
  f.failed = false;
  f.status1 = reply[1];
  f.status2 = reply[2];
  return f;
}

bool factoryReset(TransferContext& c) {
  std::vector<std::uint8_t> reply;
  if (!ask(c, buildRequest(Cmd::FactoryReset), reply, c.device.timing().factoryResetTimeoutMs, nullptr)) return false;
  const auto ok = replyByte(reply, Cmd::FactoryReset, 1);
  // Success requires the reply's byte 1 to be exactly 1. Any other value, or no reply, is false.
  return ok && *ok == 1;
}

namespace {

bool queryLoader(TransferContext& c, int timeoutMs, LoaderQueryReply& q) {
  std::vector<std::uint8_t> reply;
  if (!c.device.exchange(buildRequest(Cmd::LoaderQuery), reply, timeoutMs)) return false;
  const auto decoded = decodeLoaderQuery(reply);
  // A data size below 2 is refused because the block size is rounded down to an even count. Size 1
  // would give 0-byte blocks, and programRegions would never advance.
  if (!decoded || decoded->packetDataSize < 2) return false;
  q = *decoded;
  return true;
}

// The regions must fit the address space and, together, what the unit's
// memory can hold: their buffers are allocated before anything is erased.
bool plausibleRegions(const LoaderQueryReply& q) {
  if (q.regions.empty()) return false;
  std::uint64_t total = 0;
  for (const LoaderRegion& r : q.regions) {
    // The end is computed in 64 bits so that start plus length cannot wrap around.
    if (static_cast<std::uint64_t>(r.start) + r.length > 0xFFFFFFFFull) return false;
    total += r.length;
  }
  return total <= kMaxLoaderAddresses;
}

// Whether any block would be programmed: blocks start at even offsets and
// count as blank when every low byte of their words is 0xFF.
bool anythingToProgram(const FirmwareImage& image) {
  for (const std::vector<std::uint8_t>& buffer : image.regions)
    for (std::size_t k = 0; k < buffer.size(); k += 2)
      if (buffer[k] != 0xFF) return true;
  return false;
}

bool programRegions(TransferContext& c, const LoaderQueryReply& q, const FirmwareImage& image) {
  // Block size is the loader's data size rounded down to even, capped at kMaxBlockData. 59 gives
  // 58, and 33 gives 32.
  const std::size_t blockBytes = std::min<std::size_t>(static_cast<std::size_t>(q.packetDataSize) & ~std::size_t{1},
                                                       kMaxBlockData);
  std::size_t total = 0;
  for (const auto& b : image.regions) total += b.size();
  std::size_t done = 0;
  for (std::size_t i = 0; i < image.regions.size(); ++i) {
    const std::vector<std::uint8_t>& buffer = image.regions[i];
    bool skipped = false;
    for (std::size_t at = 0; at < buffer.size(); at += blockBytes) {
      const std::size_t n = std::min(blockBytes, buffer.size() - at);
      const std::span<const std::uint8_t> data(buffer.data() + at, n);
      // Erased memory reads 0xFF; the high byte of each word (odd bytes) does not count.
      bool blank = true;
      // An odd-length tail is tested the same way. Only its even bytes count.
      for (std::size_t k = 0; k < n && blank; k += 2) blank = data[k] == 0xFF;
      // Skipped bytes count as done too, so progress reaches total even when blocks are skipped.
      done += n;
      if (blank) {
        skipped = true;
        continue;
      }
      if (skipped) {
        // After a run of blank blocks, LoaderProgramComplete is sent before the next written
        // block. Another one follows each region.
        if (!send(c, buildRequest(Cmd::LoaderProgramComplete))) return false;
        skipped = false;
      }
      // A stop ends the update here and now: the unit stays in its loader,
      // which rescue mode can program again.
      if (c.device.stopRequested()) return false;
      // Addresses count words of two bytes. Byte offset 116 in a region starting at S is address S
      // + 58.
      const std::uint32_t address = q.regions[i].start + static_cast<std::uint32_t>(at / 2);
      if (!send(c, buildProgramBlock(address, data))) return false;
      if (c.events) c.events->firmwareProgress(done, total);
    }
    if (!send(c, buildRequest(Cmd::LoaderProgramComplete))) return false;
  }
  if (c.events) c.events->firmwareProgress(total, total);
  return true;
}

bool sendAuxiliary(TransferContext& c, const std::vector<std::uint8_t>& aux) {
  const int timeout = c.device.timing().loaderAuxTimeoutMs;
  std::vector<std::uint8_t> reply;
  if (!c.device.exchange(buildRequest(Cmd::LoaderAuxBegin), reply, timeout)) return false;
  // Chunks of up to kMaxBlockData bytes. An empty aux sends only the begin request.
  for (std::size_t at = 0; at < aux.size(); at += kMaxBlockData) {
    const std::size_t n = std::min(kMaxBlockData, aux.size() - at);
    const Packet chunk =
        buildAuxChunk(static_cast<std::uint32_t>(at), std::span<const std::uint8_t>(aux.data() + at, n));
    if (!c.device.exchange(chunk, reply, timeout) || !replyIs(reply, Cmd::LoaderAuxChunk)) return false;
    // Each reply must report the offset just past the chunk: after 58 bytes at 0 it must be 58.
    // Anything else aborts.
    if (getU32le(reply, 1) != at + n) return false;
  }
  return true;
}

}  // namespace

bool firmwareUpdate(TransferContext& c, FirmwareJob& job, FirmwareError* error) {
  const auto fail = [error](FirmwareError::Kind kind, const char* why) {
    if (error) *error = FirmwareError{kind, why};
    return false;
  };
  if (job.stage) *job.stage = FirmwareStage::Programming;
  const bool rescue = c.device.rescueMode();
  const Timing& t = c.device.timing();

  // The whole image is checked before the unit leaves its firmware, so a bad
  // file never strands the unit in its loader.
  std::optional<FirmwareVersion> unitVersion;
  if (!rescue) {
    // In rescue mode no version is read, and the image check runs without one.
    std::array<std::uint8_t, 4> fw{};
    if (c.device.firmwareVersion(fw)) unitVersion = FirmwareVersion{fw};
  }
  const int check = checkFirmwareImage(job.image, unitVersion, rescue);
  if (check == FirmwareCheck::Outdated) return fail(FirmwareError::Outdated, "the image is older than the unit's firmware");
  if (check != FirmwareCheck::Valid) return fail(FirmwareError::NotValid, "the image is not valid");

  if (!rescue) {
    std::vector<std::uint8_t> reply;
    // The switch is written and its reply read separately, so a missing reply can be told apart
    // from a failed write.
    if (!c.device.write(buildRequest(Cmd::EnterLoader), true))
      return fail(FirmwareError::NotStarted, "the unit did not take the switch to its update loader");
    if (!c.device.read(Cmd::EnterLoader, reply, t.replyTimeoutMs, true)) {
      // A switch that went out may have been taken though its answer is
      // late or lost. The connection is given up as lost, so the next one
      // identifies whatever the unit now runs: a unit in its loader is
      // reported as such and can be updated in rescue mode.
      c.device.close(true);
      return fail(FirmwareError::Interrupted, "the unit did not answer the switch to its update loader");
    }
    // The application connection is closed normally and reopened as the loader after
    // loaderSwitchWaitMs.
    c.device.close(false);
    if (!c.device.pause(t.loaderSwitchWaitMs)) return fail(FirmwareError::Interrupted, "the update was stopped");
    // Device change notices that came in during the switch are consumed, so they are not handled
    // later as a new connection.
    while (c.device.takeDeviceChange() > 0) {
    }
    if (!c.device.open(false, true))
      return fail(FirmwareError::Interrupted, "the update loader could not be opened");
  }

  // Until the erase, the unit still has its firmware: on a refusal a unit
  // that was switched to its loader is restarted into it.
  const auto refuse = [&](FirmwareError::Kind kind, const char* why) {
    if (!rescue) {
      const bool restarted = send(c, buildRequest(Cmd::LoaderReset));
      c.device.close(false);
      if (!restarted) kind = FirmwareError::Interrupted;
    }
    return fail(kind, why);
  };
  LoaderQueryReply query;
  // Uses the regions described before the erase. queryLoader's check keeps block sizes at 2 or
  // more.
  if (!queryLoader(c, t.replyTimeoutMs, query))
    return refuse(FirmwareError::NotStarted, "the update loader did not describe its memory");
  if (!plausibleRegions(query))
    return refuse(FirmwareError::NotStarted, "the update loader described memory the unit cannot have");
  std::vector<MemoryRegion> regions;
  for (const LoaderRegion& r : query.regions) regions.push_back(MemoryRegion{r.start, r.length});
  FirmwareImage image;
  // The image is loaded against the regions the loader reported. Version and rescue mode are
  // passed as in the first check.
  if (!loadFirmwareImage(job.image, unitVersion, rescue, regions, image))
    return refuse(FirmwareError::NotValid, "the image could not be loaded");
  if (!anythingToProgram(image))
    return refuse(FirmwareError::NotValid, "the image holds nothing for the unit's memory");

  // From here on a failure reports Interrupted and does not restart the unit, since its firmware
  // may already be gone.
  if (!send(c, buildRequest(Cmd::LoaderErase))) return fail(FirmwareError::Interrupted, "erasing failed");
  LoaderQueryReply afterErase;
  // A second query with loaderEraseTimeoutMs is used as the wait for the erase to finish. Its
  // reply is not used further.
  if (!queryLoader(c, t.loaderEraseTimeoutMs, afterErase))
    return fail(FirmwareError::Interrupted, "erasing did not finish");
  // The first query's regions give the start addresses for programming.
  if (!programRegions(c, query, image))
    return fail(FirmwareError::Interrupted, c.device.stopRequested() ? "the update was stopped" : "programming failed");
  if (!sendAuxiliary(c, image.auxiliary))
    return fail(FirmwareError::Interrupted, "the auxiliary data was not accepted");

  // The stage is set to Finished before LoaderFinish is sent.
  if (job.stage) *job.stage = FirmwareStage::Finished;
  if (!send(c, buildRequest(Cmd::LoaderFinish)))
    return fail(FirmwareError::Interrupted, "the update loader did not finish");
  // In rescue mode the connection is left open after finishing. Otherwise the unit is restarted
  // and the connection closed.
  if (!rescue) {
    const bool reset = send(c, buildRequest(Cmd::LoaderReset));
    c.device.close(false);
    if (!reset) return fail(FirmwareError::Interrupted, "the unit did not restart");
  }
  return true;
}

bool wizardStep(TransferContext& c, bool& sentAny) {
  sentAny = false;
  WizardLink* w = c.wizard;
  if (!w) return true;
  const Timing& t = c.device.timing();
  bool ok = true;
  std::vector<std::uint8_t> reply;
  // Each flag is read and cleared in one atomic exchange, so a flag set by the wizard while a pass
  // runs is kept for the next pass.
  const auto take = [](std::atomic<int>& flag) { return flag.exchange(0) != 0; };

  // An earlier ending is handled before any page's request in the same pass.
  if (take(w->earlierEnding)) {
    bool endingsSent = false;
    ok = wizardEndings(c, endingsSent) && ok;
    sentAny = endingsSent;
  }
  if (take(w->pageLeft[0])) {
    sentAny = true;
    // The volume is set to kVolumeFloorDb before EnterWizard is exchanged.
    ok = send(c, buildVolume(kVolumeFloorDb)) && c.device.exchange(buildRequest(Cmd::EnterWizard), reply, t.replyTimeoutMs) && ok;
  }
  const bool page2Left = take(w->pageLeft[2]);  // both flags are cleared
  const bool page3Left = take(w->pageLeft[3]);
  if (page2Left || page3Left) {
    sentAny = true;
    Packet p;
    {
      std::scoped_lock l(w->lock);
      p = buildInputConfig(w->inputType, w->sourceEnables);
    }
    ok = send(c, p) && ok;
  }
  // The channel map goes before a measurement whose request came in the same
  // pass: the unit measures the outputs of the map it holds.
  if (take(w->pageLeft[14])) {
    sentAny = true;
    Packet p;
    {
      std::scoped_lock l(w->lock);
      // At most 26 entries are passed on. buildChannelMap skips any entry whose output is out of
      // range.
      const std::size_t n = std::min<std::size_t>(w->speakers.size(), 26);
      p = buildChannelMap(std::span<const ChannelMapEntry>(w->speakers.data(), n));
    }
    ok = send(c, p) && ok;
  }
  // Pages 7 and 10 start the equaliser test and the de-equalisation. Pages 8 and 11 hold the flags
  // that cancel them.
  for (const auto& [page, command, cancelPage] : {std::tuple{7, Cmd::EqTest, 8}, std::tuple{10, Cmd::DeEqualise, 11}}) {
    if (!take(w->pageLeft[static_cast<std::size_t>(page)])) continue;
    sentAny = true;
    // The progress counters are reset before each test starts.
    w->outputsFinished = 0;
    w->outputInProgress = -1;
    // A request that gets no reply reports the test as failed through wizardTestDone, and the loop
    // goes on to the next page.
    if (!c.device.exchange(buildRequest(command), reply, t.replyTimeoutMs)) {
      ok = false;
      if (c.events) c.events->wizardTestDone(false, 0);
      continue;
    }
    bool success = false;
    int status = 0;
    // One progress report per output: a unit that reports more is not
    // measuring, and its test fails instead of running on.
    int progressReports = 0;
    while (true) {
      // Each poll waits up to testPollTimeoutMs and watches the page's cancel flag. A cancel ends
      // the test without marking the pass failed, while a time-out or error does mark it failed.
      const auto r = c.device.readPolled(Cmd::TestProgress, reply, t.testPollTimeoutMs,
                                         &w->pageCancelled[static_cast<std::size_t>(cancelPage)], true);
      if (r != HidDevice::PollReply) {
        if (r != HidDevice::PollAborted) ok = false;
        break;
      }
      const std::uint8_t s = reply[1];
      // Bit 7 marks a progress report, and bits 0..2 give the output being measured: 0x85 reports
      // output 5.
      if (s & 0x80) {
        // One more report than kOutputCount fails the pass, and wizardTestDone is then told false
        // with status 0.
        if (++progressReports > kOutputCount) {
          ok = false;
          break;
        }
        w->outputInProgress = s & 7;
        w->outputsFinished.fetch_add(1);
        w->changeCounter.fetch_add(1);
        continue;
      }
      status = s;
      // The equaliser test succeeds on any final status. De-equalisation succeeds only on status
      // 0.
      success = command == Cmd::EqTest || s == 0;
      break;
    }
    if (c.events) c.events->wizardTestDone(success, status);
  }
  bool endingsSent = false;
  // Endings are checked again at the end, so a finish or cancel raised during a long test is sent
  // in the same pass.
  ok = wizardEndings(c, endingsSent) && ok;
  sentAny = sentAny || endingsSent;
  // The pause between passes is taken only after a successful pass.
  if (ok) c.device.pause(t.wizardPassPauseMs);
  return ok;
}

namespace {
bool anyPageCancelled(const WizardLink& w) {
  for (const auto& f : w.pageCancelled)
    if (f.load() != 0) return true;
  return false;
}
}  // namespace

bool wizardEndingPending(const WizardLink& w) {
  // Pending when the wizard has finished, an earlier ending was asked for, or any page was
  // cancelled.
  return w.finished.load() != 0 || w.earlierEnding.load() != 0 || anyPageCancelled(w);
}

bool wizardEndings(TransferContext& c, bool& sentAny) {
  sentAny = false;
  WizardLink* w = c.wizard;
  if (!w) return true;
  const Timing& t = c.device.timing();
  bool ok = true;
  std::vector<std::uint8_t> reply;
  if (w->finished.exchange(0) != 0) {
    sentAny = true;
    // The order is WizardFinished, the listener's notice, a volume of -45 dB, and then LeaveWizard
    // with 1.
    ok = send(c, buildWizardFinished()) && ok;
    if (c.events) c.events->wizardFinishedApplied();
    ok = send(c, buildVolume(-45.0)) && ok;
    ok = c.device.exchange(buildLeaveWizard(1), reply, t.replyTimeoutMs) && ok;
  }
  if (anyPageCancelled(*w)) {
    // All cancel flags are cleared together, so several cancels in one pass send a single leave.
    for (auto& f : w->pageCancelled) f = 0;
    sentAny = true;
    // The volume is restored to the master level the listener reports, or -45 dB when no listener
    // is set, before LeaveWizard with 0.
    const double level = c.events ? c.events->queryMasterLevel(-45.0) : -45.0;
    ok = send(c, buildVolume(level)) && ok;
    ok = c.device.exchange(buildLeaveWizard(0), reply, t.replyTimeoutMs) && ok;
  }
  return ok;
}

}  // namespace t5::device
