#pragma once
// The archive File > Open Archive... reads and File > Import Captures... writes to: a SQLite file
// or a postgresql://user@host:port/dbname address, typed, browsed for, or picked from the last
// ones used. The password of a PostgreSQL archive is never asked for here: the client library
// reads PGPASSWORD or ~/.pgpass.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qib2::ui {

struct ArchiveChoice {
  QString location;  // empty when the user cancelled
  QString station;   // with an import: the name stored with what it brings
};

class ArchiveDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Purpose : unsigned char { kOpen, kImport };

  // `recent` fills the list, its first entry shown; `station` is the one offered (the saved callsign).
  ArchiveDialog(QWidget* parent, Purpose purpose, const QStringList& recent, const QString& station);

  ArchiveChoice Choice() const;

 private:
  void Browse();
  void CheckLocation();

  Purpose purpose_;
  QComboBox* location_ = nullptr;
  QLineEdit* station_ = nullptr;
  QLabel* problem_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// The real dialog, run modally.
ArchiveChoice ChooseArchive(QWidget* parent, ArchiveDialog::Purpose purpose, const QStringList& recent, const QString& station);

}  // namespace qib2::ui
