#pragma once
// The list of a beacon's receptions in an archive, as the Receptions window shows it: when, by
// which station, where it stood (when it said), and from which capture, live reception or
// station's reports, one row each.

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "archive/archive_receptions.h"

namespace qib2::ui {

class ReceptionsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column : int { kReceived, kStation, kLocation, kSource, kColumnCount };

  explicit ReceptionsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetReceptions(std::vector<BeaconReception> receptions);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The text of each cell as shown.
  static QString ReceivedText(const BeaconReception& reception);
  static QString StationText(const BeaconReception& reception);
  // "49.73145N 8.95564E"; empty where the place is unknown.
  static QString LocationText(const BeaconReception& reception);

 private:
  std::vector<BeaconReception> receptions_;
};

}  // namespace qib2::ui
