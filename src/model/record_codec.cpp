/*
 * Serialises ChannelRecord field by field through ByteWriter and ByteReader in declaration order.
 * Because the layout has no padding, the stream follows the pinned offsets exactly and each record
 * takes sizeof(ChannelRecord) = 13640 bytes. Reserved words are written as zero and zeroed again
 * on read. Reads go through every field and report failure once, at the end, through the reader's
 * ok state.
 */
#include "record_codec.h"

namespace t5 {
namespace {

void writeSection(ByteWriter& w, const BiquadSection& s) {
  for (double v : s.b) w.f64(v);
  for (double v : s.a) w.f64(v);
  w.i32(s.order);
  // Writing zero keeps each section at 216 bytes (13*8 + 13*8 + 4 + 4) with nothing from memory in
  // the file.
  w.u32(0);  // reserved
}

bool readSection(ByteReader& in, BiquadSection& s) {
  for (double& v : s.b) in.f64(v);
  for (double& v : s.a) in.f64(v);
  in.i32(s.order);
  std::uint32_t reserved = 0;
  // The stored reserved value is read to keep the position in step, then discarded.
  in.u32(reserved);
  s.reserved = 0;
  return in.ok();
}

void writeBlock(ByteWriter& w, const CrossoverBlock& x) {
  for (std::int32_t v : {x.typeCmd, x.loPassFreqCmd, x.loPassSlopeCmd, x.hiPassFreqCmd, x.hiPassSlopeCmd,
                         x.modelCmd, x.filterType})
    w.i32(v);
  for (float v : {x.loPassFreq, x.loPassSlope, x.hiPassFreq, x.hiPassSlope}) w.f32(v);
  for (std::int32_t v : {x.distance, x.delay, x.fineDelay, x.butterworth, x.lrLink}) w.i32(v);
  for (const BiquadSection& s : x.sections) writeSection(w, s);
  w.f64(x.hpGain);
  w.f64(x.lpGain);
  // The arrays go two doubles each in this order, which matches the interleaved offsets 6560
  // through 6640.
  for (const double* arr : {x.hpCoef, x.hpCosw, x.hpKind, x.lpCoef, x.lpCosw, x.lpKind}) {
    w.f64(arr[0]);
    w.f64(arr[1]);
  }
  w.i32(x.sectionCount);
  w.i32(x.invertPhase);
}

bool readBlock(ByteReader& in, CrossoverBlock& x) {
  for (std::int32_t* v : {&x.typeCmd, &x.loPassFreqCmd, &x.loPassSlopeCmd, &x.hiPassFreqCmd, &x.hiPassSlopeCmd,
                          &x.modelCmd, &x.filterType})
    in.i32(*v);
  for (float* v : {&x.loPassFreq, &x.loPassSlope, &x.hiPassFreq, &x.hiPassSlope}) in.f32(*v);
  for (std::int32_t* v : {&x.distance, &x.delay, &x.fineDelay, &x.butterworth, &x.lrLink}) in.i32(*v);
  for (BiquadSection& s : x.sections) readSection(in, s);
  in.f64(x.hpGain);
  in.f64(x.lpGain);
  for (double* arr : {x.hpCoef, x.hpCosw, x.hpKind, x.lpCoef, x.lpCosw, x.lpKind}) {
    in.f64(arr[0]);
    in.f64(arr[1]);
  }
  in.i32(x.sectionCount);
  in.i32(x.invertPhase);
  return in.ok();
}

}  // namespace

void writeRecord(ByteWriter& w, const ChannelRecord& r) {
  w.i32(r.inUse);
  w.i32(r.outputIndex);
  w.i32(r.position);
  w.i32(r.speakerType);
  writeBlock(w, r.crossover);
  for (float g : r.eqGain) w.f32(g);
  for (std::int32_t m : r.eqMark) w.i32(m);
  for (const BiquadSection& s : r.eqSections) writeSection(w, s);
  w.i32(r.eqLink);
  w.i32(r.eqOff);
  w.i32(r.wizardCode);
  w.i32(r.speakerVariant);
}

bool readRecord(ByteReader& in, ChannelRecord& r) {
  // On a short buffer no field is read and r keeps its previous contents. The reader is asked to
  // skip one whole record's size.
  if (in.remaining() < sizeof(ChannelRecord)) {
    in.skip(sizeof(ChannelRecord));
    return false;
  }
  in.i32(r.inUse);
  in.i32(r.outputIndex);
  in.i32(r.position);
  in.i32(r.speakerType);
  readBlock(in, r.crossover);
  for (float& g : r.eqGain) in.f32(g);
  for (std::int32_t& m : r.eqMark) in.i32(m);
  for (BiquadSection& s : r.eqSections) readSection(in, s);
  in.i32(r.eqLink);
  in.i32(r.eqOff);
  in.i32(r.wizardCode);
  in.i32(r.speakerVariant);
  // The result is the reader's ok state after every field has been read.
  return in.ok();
}

}  // namespace t5
