#include "files/csv_line.h"

#include "texts/fixed2.h"

namespace qib2 {
namespace {

constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string CsvHeaderLine() {
  std::string line = "FCPU_Time;";
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    line += LabelCaption(k);
    line += ';';
  }
  line += kLineEnd;
  return line;
}

std::size_t CsvLineRoom(const TextFormats& formats) {
  constexpr std::size_t kValues = kChannelCount - kFirstValueChannel + 1;
  return formats.MaxDateTimeBytes() + 1 + kValues * (formats.MaxFixed2Bytes() + 1) + sizeof kLineEnd;
}

char* WriteCsvLine(char* out, const BeaconRecord& record, const TextFormats& formats, TextFormats::DateMemo& memo) {
  out = formats.WriteDateTime(out, record.FcpuTime, memo);
  *out++ = ';';
  out = WriteFixed2Fields(out, record.values, formats.DecimalSeparator(), ';');
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace qib2
