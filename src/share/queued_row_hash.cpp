#include "share/queued_row_hash.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <bit>

namespace qib2 {
namespace {

void AddNumber(QCryptographicHash& hash, std::uint64_t value) {
  char bytes[8];
  qToBigEndian<quint64>(value, bytes);
  hash.addData(QByteArrayView(bytes, 8));
}

// Each text with its length before it: no two rows' fields run together into the same bytes.
void AddText(QCryptographicHash& hash, std::string_view text) {
  AddNumber(hash, text.size());
  hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

QByteArray QueuedRowHash(const QueuedRowFields& fields) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  AddText(hash, fields.frame);
  AddNumber(hash, static_cast<std::uint64_t>(fields.received_ms));
  AddText(hash, fields.source);
  AddNumber(hash, std::bit_cast<std::uint64_t>(fields.latitude));
  AddNumber(hash, std::bit_cast<std::uint64_t>(fields.longitude));
  AddNumber(hash, static_cast<std::uint64_t>(fields.norad_id));
  AddText(hash, fields.server);
  return hash.result();
}

}  // namespace qib2
