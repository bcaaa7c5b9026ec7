#include "ui/receptions_model.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <utility>

namespace qib2::ui {

void ReceptionsModel::SetReceptions(std::vector<BeaconReception> receptions) {
  beginResetModel();
  receptions_ = std::move(receptions);
  endResetModel();
}

int ReceptionsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(receptions_.size());
}

int ReceptionsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString ReceptionsModel::ReceivedText(const BeaconReception& reception) {
  if (!reception.received) return QStringLiteral("unknown");
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(reception.received->time_since_epoch().count(), QTimeZone::utc());
  return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString ReceptionsModel::StationText(const BeaconReception& reception) {
  return reception.station.isEmpty() ? QStringLiteral("(no callsign)") : reception.station;
}

QString ReceptionsModel::LocationText(const BeaconReception& reception) {
  if (!reception.location) return {};
  const auto degrees = [](double value, char positive, char negative) {
    // Five decimals are a metre: as precise as a station's place is ever given.
    return QString::number(std::abs(value), 'f', 5) + QLatin1Char(value < 0 ? negative : positive);
  };
  return degrees(reception.location->latitude, 'N', 'S') + QLatin1Char(' ') + degrees(reception.location->longitude, 'E', 'W');
}

QVariant ReceptionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const BeaconReception& reception = receptions_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kReceived: return ReceivedText(reception);
    case kStation: return StationText(reception);
    case kLocation: return LocationText(reception);
    case kSource: return reception.source;
    default: return {};
  }
}

QVariant ReceptionsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case kReceived: return QStringLiteral("Received (UTC)");
    case kStation: return QStringLiteral("Station");
    case kLocation: return QStringLiteral("Location");
    case kSource: return QStringLiteral("Source");
    default: return {};
  }
}

}  // namespace qib2::ui
