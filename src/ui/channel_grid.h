#pragma once
// The four controls of every channel index 0..149: radio button Option1(i), caption label
// Label1(i), value box Text1(i) and unit label Label2(i). The grid builds them on the hosts the
// placement table names and gives each the object name "Option1_38", "Label1_38", ...

#include <QColor>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "texts/text_formats.h"
#include "ui/channel_placement.h"

class QFont;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace qib2::ui {

class ChannelGrid {
 public:
  using HostWidget = std::function<QWidget*(Host)>;

  explicit ChannelGrid(const HostWidget& host_widget);

  // Writes the caption and the unit of every channel 1..148. Each label is set on its own, and
  // the spare indices 0 and 149 are never written.
  void InitChannelCaptions();

  // Called with the index of a radio button the user clicked.
  void OnOptionClicked(std::function<void(int)> handler) { option_clicked_ = std::move(handler); }

  // Writes Text1(1..148); the spare indices keep their empty text. A value box never shows a cut
  // value: a text too wide for its box is set in a smaller font, down to kMinValuePoints; a text
  // wider still shows its beginning, carries its whole value as the tooltip and is marked as cut
  // (dark red, and the property "cut" set to true).
  void ShowTexts(const RecordTexts& texts);
  void ClearValues();

  // Paints value boxes 0..148 white and Text1(k) pale yellow; no box for k beyond 148.
  void Highlight(int k);
  // Turns on the radio button of channel k, where it is in view, and every other one off.
  void SelectOnly(int k);

  // Option1(i), Label1(i), Text1(i) and Label2(i) by their object names.
  QRadioButton* Button(int i) const { return option_[Slot(i)]; }
  QLabel* Caption(int i) const { return caption_[Slot(i)]; }
  QLineEdit* Value(int i) const { return value_[Slot(i)]; }
  QLabel* Unit(int i) const { return unit_[Slot(i)]; }

  // The selectors a user can reach, in the order Tab walks them.
  std::vector<QWidget*> TabStops() const;
  // Control c of index i.
  QWidget* ControlOf(int i, Control c) const;

  // The width a value box leaves for its text inside its frame and margins, in pixels.
  static int TextRoom(const QLineEdit& box);

  static constexpr double kMinValuePoints = 6.0;

 private:
  static std::size_t Slot(int i) { return static_cast<std::size_t>(i); }
  void ShowValue(int k, const QString& text);

  std::array<QRadioButton*, kIndexCount> option_{};
  // The button lies on a group box, inside it: not off the window nor on a hidden tab page.
  std::array<bool, kIndexCount> option_seen_{};
  std::array<QLabel*, kIndexCount> caption_{};
  std::array<QLineEdit*, kIndexCount> value_{};
  std::array<QLabel*, kIndexCount> unit_{};
  std::array<double, kIndexCount> value_points_{};  // each box's own font size
  QColor palette_text_;                             // the text colour of a value that fits
  std::function<void(int)> option_clicked_;
};

}  // namespace qib2::ui
