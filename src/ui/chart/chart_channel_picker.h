#pragma once
// Picks any chartable channel (4..148), also those without a value box on the window: a list of
// every channel's number, caption and unit, narrowed by what is typed into the filter above it.

#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;

namespace qib2::ui {

class ChartChannelPicker : public QDialog {
  Q_OBJECT

 public:
  // `current` starts selected when it is a chartable channel.
  ChartChannelPicker(const QString& title, int current, QWidget* parent);

  // The selected channel, or 0 when none is selected (or none is left by the filter).
  int SelectedChannel() const;

  QLineEdit* Filter() const { return filter_; }
  QListWidget* List() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the rows that hold every word of `text`, ignoring case; keeps a selection that is
  // still shown, else selects the first row shown.
  void ApplyFilter(const QString& text);

  QLineEdit* filter_;
  QListWidget* list_;
};

// Returns the chosen channel, or 0 when the user cancelled. Tests put their own in its place.
using ChannelChooser = std::function<int(QWidget* parent, const QString& title, int current)>;

// The real picker, shown modally.
int ChooseChannel(QWidget* parent, const QString& title, int current);

}  // namespace qib2::ui
