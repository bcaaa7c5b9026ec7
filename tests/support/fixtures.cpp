#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "files/csv_line.h"
#include "gen_capture/kiss_framing.h"

namespace qib2::test {

Bytes MakeBytes(std::initializer_list<int> values) {
  Bytes out;
  for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Kiss(std::span<const std::uint8_t> positions) { return gen::FrameWithKiss(positions); }

FrameBuf BufferWith(std::span<const std::uint8_t> positions) {
  FrameBuf buf{};
  std::copy_n(positions.begin(), std::min<std::size_t>(positions.size(), kFrameBufPositions), buf.begin() + 1);
  return buf;
}

std::string CsvLine(const BeaconRecord& record, const TextFormats& formats) {
  std::string line(CsvLineRoom(formats), '\0');
  TextFormats::DateMemo memo;
  line.resize(static_cast<std::size_t>(WriteCsvLine(line.data(), record, formats, memo) - line.data()));
  return line;
}

QString TempDir::Write(const QString& name, std::span<const std::uint8_t> bytes) const {
  const QString path = Path(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  return path;
}

QString TempDir::Write(const QString& name, const std::string& bytes) const {
  return Write(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

bool Exists(const QString& path) { return QFile::exists(path); }

QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace qib2::test
