#pragma once
// The lines of the CSV export: every field followed by ";", lines ended by CR LF, UTF-8.

#include <cstddef>
#include <string>

#include "beacon/beacon_record.h"
#include "texts/text_formats.h"

namespace qib2 {

// "FCPU_Time;" then the caption label of every channel 4..148 with its trailing blanks and ";".
std::string CsvHeaderLine();
// The most bytes WriteCsvLine can write with these formats.
std::size_t CsvLineRoom(const TextFormats& formats);
// The FCPU date-time text, then every channel 4..148 by the pattern "0.00" (no value is an empty
// field), written at `out` (room for CsvLineRoom); returns its end.
char* WriteCsvLine(char* out, const BeaconRecord& record, const TextFormats& formats, TextFormats::DateMemo& memo);

}  // namespace qib2
