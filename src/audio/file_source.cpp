/*
 * Passes file reads through as a sample source, turning an empty read into -1, the end.
 */
#include "audio/file_source.h"

namespace qib2 {

FileSource::FileSource(const QString& path, AudioChannel channel) { open_ = file_.Open(path, channel); }

std::int64_t FileSource::Take(std::span<std::int16_t> out) {
  const std::int64_t got = file_.Read(out);
  return got == 0 ? -1 : got;
}

}  // namespace qib2
