#pragma once
// Small byte fixtures and file helpers shared by the core's tests.

#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "beacon/beacon_record.h"
#include "frames/kiss.h"
#include "texts/text_formats.h"
#include "support/beacon_bytes.h"

namespace qib2::test {

Bytes MakeBytes(std::initializer_list<int> values);
Bytes Concat(std::initializer_list<Bytes> parts);

// Any run of positions framed with FEND, escapes and FEND.
Bytes Kiss(std::span<const std::uint8_t> positions);
// A frame buffer holding `positions` at 1..n and zeros behind them.
FrameBuf BufferWith(std::span<const std::uint8_t> positions);

// One CSV line as the export writes it for `record`.
std::string CsvLine(const BeaconRecord& record, const TextFormats& formats);

// Locales the exact texts are checked in.
inline QLocale CLocale() { return QLocale::c(); }
inline QLocale UsLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }
inline QLocale GermanLocale() { return QLocale(QLocale::German, QLocale::Germany); }

class TempDir {
 public:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Write(const QString& name, std::span<const std::uint8_t> bytes) const;
  QString Write(const QString& name, const std::string& bytes) const;

 private:
  QTemporaryDir dir_;
};

std::string ReadAll(const QString& path);
bool Exists(const QString& path);
// Names of the files in a folder, to show that no temporary file is left behind.
QStringList FilesIn(const QString& folder);

}  // namespace qib2::test
