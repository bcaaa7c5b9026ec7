#include "telemetry/decode.h"

#include <cmath>

#include "telemetry/field_readers.h"

namespace qib2 {

namespace {

// The field as a double, or no value when it cannot be read.
double ReadField(const FrameBuf& frame_buf, const Field& field) {
  switch (field.kind) {
    case FieldKind::kInt32: return GetLong(frame_buf, field.pos).value_or(0);
    case FieldKind::kUInt32: return GetULong(frame_buf, field.pos).value_or(0);
    case FieldKind::kUInt16: return GetUInt(frame_buf, field.pos).value_or(0);
    case FieldKind::kInt16: return GetInt(frame_buf, field.pos).value_or(0);
    case FieldKind::kFloat32: return static_cast<double>(GetSingle(frame_buf, field.pos));
    case FieldKind::kByte: return frame_buf[static_cast<std::size_t>(field.pos)];
    case FieldKind::kBit: {
      const int weight = 1 << field.bit;
      return (frame_buf[static_cast<std::size_t>(field.pos)] & weight) / weight;
    }
  }
  return kNoValue;
}

}  // namespace

void DecodeBeacon(const FrameBuf& frame_buf, BeaconRecord& record) {
  // Every field lies inside positions 29..245 (checked on the table), so the readers cannot fail.
  record.FcpuTime = GetLong(frame_buf, ChannelAt(1).field.pos).value_or(0);
  record.PtbTime = GetLong(frame_buf, ChannelAt(2).field.pos).value_or(0);
  record.ResetCount = GetLong(frame_buf, ChannelAt(3).field.pos).value_or(0);
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    const Channel& channel = ChannelAt(k);
    const double value = channel.formula(ReadField(frame_buf, channel.field));
    // A NaN or infinite RSSI and the square root of a negative LM20 argument are no values.
    record.Value(k) = std::isfinite(value) ? value : kNoValue;
  }
}

}  // namespace qib2
