#pragma once
// What the window's caption labels, value boxes and unit labels hold: the report copies them.

#include "beacon/beacon_record.h"
#include "texts/text_formats.h"

namespace qib2 {

// Caption labels, value boxes and unit labels of indices 0..149, as the window holds them.
struct WindowTexts {
  RecordTexts captions;
  RecordTexts values;
  RecordTexts units;
};

// The captions and units every window shows, with empty value boxes.
WindowTexts ChannelLabels();
// What the window shows after ShowRecord of `record`.
WindowTexts ShownRecord(const BeaconRecord& record, const TextFormats& formats);

}  // namespace qib2
