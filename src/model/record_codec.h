#pragma once

// The channel record as files store it: every field little-endian in the
// order and at the offsets of the in-memory layout, reserved bytes zero.

#include "byte_io.h"
#include "records.h"

namespace t5 {

void writeRecord(ByteWriter& w, const ChannelRecord& r);
// Reads one record; false (and r partly filled) on a short buffer.
bool readRecord(ByteReader& in, ChannelRecord& r);

}  // namespace t5
