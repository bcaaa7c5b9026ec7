#include "ui/channel_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "ui/channel_selector.h"
#include "ui/window_style.h"

namespace qib2::ui {
namespace {

QString IndexedName(const char* control, int i) { return QStringLiteral("%1_%2").arg(QLatin1String(control)).arg(i); }

template <typename W>
W* Place(W* widget, const ControlPlace& place, const char* name, int i) {
  widget->setObjectName(IndexedName(name, i));
  widget->setGeometry(place.rect);
  // Set on the control itself: the bold caption font of its group box must not reach it.
  widget->setFont(UiFont());
  return widget;
}

}  // namespace

ChannelGrid::ChannelGrid(const HostWidget& host_widget) {
  const auto& places = ChannelPlaces();
  for (int i = kFirstIndex; i <= kLastIndex; ++i) {
    const IndexPlaces& at = places[Slot(i)];
    const auto place = [&](Control c) { return at[static_cast<std::size_t>(c)]; };
    const auto host = [&](Control c) { return host_widget(place(c).host); };

    auto* option = Place(new ChannelSelector(host(Control::kOption)), place(Control::kOption), "Option1", i);
    // One button across all the boxes is on, the charted channel's: SelectOnly sets them all, as
    // Qt's exclusivity works only among buttons that share a parent.
    option->setAutoExclusive(false);
    QObject::connect(option, &QRadioButton::clicked, option, [this, i] {
      if (option_clicked_) option_clicked_(i);
    });
    option_[Slot(i)] = option;

    caption_[Slot(i)] = Place(new QLabel(host(Control::kCaption)), place(Control::kCaption), "Label1", i);

    auto* value = Place(new QLineEdit(host(Control::kValue)), place(Control::kValue), "Text1", i);
    value->setReadOnly(true);
    SetBaseColour(value, kValueBoxWhite);
    value->setProperty("cut", false);
    value_[Slot(i)] = value;

    unit_[Slot(i)] = Place(new QLabel(host(Control::kUnit)), place(Control::kUnit), "Label2", i);
    option->SetRow(value, unit_[Slot(i)]);
  }
  // The FCPU date-time is the one big value on the window.
  value_[1]->setFont(UiFont(12, true));
  for (int i = kFirstIndex; i <= kLastIndex; ++i) value_points_[Slot(i)] = value_[Slot(i)]->font().pointSizeF();
  palette_text_ = value_[1]->palette().color(QPalette::Text);

  // Controls that lie outside the window (off its right edge, or on the hidden tab pages) are
  // filled like the others but never take the focus: Tab must not wander where nobody sees.
  for (int i = kFirstIndex; i <= kLastIndex; ++i) {
    const IndexPlaces& at = places[Slot(i)];
    const auto seen = [&](Control c) {
      const ControlPlace& place = at[static_cast<std::size_t>(c)];
      const bool on_a_box = place.host == Host::kAdbBox || place.host == Host::kCommunicationBox || place.host == Host::kEpsBox ||
                            place.host == Host::kFcpuBox;
      return on_a_box && QRect(QPoint(0, 0), host_widget(place.host)->size()).intersects(place.rect);
    };
    // One stop per channel, its selector: the value box is read with it.
    value_[Slot(i)]->setFocusPolicy(Qt::NoFocus);
    option_seen_[Slot(i)] = seen(Control::kOption);
    if (!option_seen_[Slot(i)]) option_[Slot(i)]->setFocusPolicy(Qt::NoFocus);
    // Nobody sees the controls placed beside the window, so a screen reader must not show them
    // either; hidden, they are still filled, exported and reported.
    for (const Control c : {Control::kOption, Control::kCaption, Control::kValue, Control::kUnit}) {
      if (at[static_cast<std::size_t>(c)].host == Host::kOffWindow) ControlOf(i, c)->hide();
    }
  }
}

QWidget* ChannelGrid::ControlOf(int i, Control c) const {
  switch (c) {
    case Control::kOption: return option_[Slot(i)];
    case Control::kCaption: return caption_[Slot(i)];
    case Control::kValue: return value_[Slot(i)];
    case Control::kUnit: return unit_[Slot(i)];
  }
  return nullptr;
}

std::vector<QWidget*> ChannelGrid::TabStops() const {
  // Box by box in the order they stand (top to bottom, then left to right), and in each box
  // column by column, top to bottom.
  const auto& places = ChannelPlaces();
  std::vector<int> channels;
  for (int i = kFirstIndex; i <= kLastIndex; ++i) {
    if (option_seen_[Slot(i)]) channels.push_back(i);
  }
  const auto key = [&](int i) {
    const ControlPlace& place = places[Slot(i)][static_cast<std::size_t>(Control::kOption)];
    return std::tuple(static_cast<int>(place.host), place.rect.x(), place.rect.y());
  };
  std::stable_sort(channels.begin(), channels.end(), [&](int a, int b) { return key(a) < key(b); });
  std::vector<QWidget*> stops;
  for (const int i : channels) stops.push_back(option_[Slot(i)]);
  return stops;
}

void ChannelGrid::SelectOnly(int k) {
  for (int i = kFirstIndex; i <= kLastIndex; ++i) option_[Slot(i)]->setChecked(i == k && option_seen_[Slot(i)]);
}

void ChannelGrid::InitChannelCaptions() {
  for (int k = 1; k <= kChannelCount; ++k) caption_[Slot(k)]->setText(QString::fromStdString(LabelCaption(k)));
  for (int k = 1; k <= kChannelCount; ++k) {
    unit_[Slot(k)]->setText(QString::fromUtf8(ChannelAt(k).unit.data(), static_cast<qsizetype>(ChannelAt(k).unit.size())));
  }
  // What a screen reader says: the caption without the blanks that pad it on screen, and for a
  // value box its unit too.
  for (int k = 1; k <= kChannelCount; ++k) {
    const QString caption = caption_[Slot(k)]->text().trimmed();
    const QString unit = unit_[Slot(k)]->text().trimmed();
    option_[Slot(k)]->setAccessibleName(caption);
    caption_[Slot(k)]->setAccessibleName(caption);
    // The clocks are shown as a date and a time of day, not in their unit of seconds.
    const bool in_unit = !unit.isEmpty() && k >= kFirstValueChannel;
    value_[Slot(k)]->setAccessibleName(in_unit ? caption + QStringLiteral(" (%1)").arg(unit) : caption);
    // A unit label without a unit shows nothing; a screen reader would name it after its box.
    if (unit.isEmpty()) unit_[Slot(k)]->hide();
  }
}

void ChannelGrid::ShowTexts(const RecordTexts& texts) {
  for (int k = 1; k <= kChannelCount; ++k) ShowValue(k, QString::fromStdString(texts[Slot(k)]));
}

int ChannelGrid::TextRoom(const QLineEdit& box) {
  // Qt keeps 2 px on either side of the text besides the frame and the margins.
  QStyleOptionFrame option;
  option.initFrom(&box);
  option.lineWidth = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box);
  return box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box).width() - box.textMargins().left() -
         box.textMargins().right() - 4;
}

void ChannelGrid::ShowValue(int k, const QString& text) {
  QLineEdit* box = value_[Slot(k)];
  const double base = value_points_[Slot(k)];
  const int room = TextRoom(*box);
  QFont font = box->font();
  font.setPointSizeF(base);
  bool cut = false;
  int width = QFontMetrics(font).horizontalAdvance(text);
  if (width > room && room > 0) {
    // Shrink in quarter points: a first guess from the ratio, then down until it fits.
    double points = std::max(kMinValuePoints, std::floor(base * room / width * 4) / 4);
    for (;; points -= 0.25) {
      font.setPointSizeF(std::max(points, kMinValuePoints));
      width = QFontMetrics(font).horizontalAdvance(text);
      if (width <= room || points <= kMinValuePoints) break;
    }
    cut = width > room;
  }
  if (box->font().pointSizeF() != font.pointSizeF()) box->setFont(font);
  if (box->property("cut").toBool() != cut) {
    box->setProperty("cut", cut);
    SetTextColour(box, cut ? kCutRed : palette_text_);
  }
  box->setToolTip(cut ? text : QString());
  box->setText(text);
  // A text wider than its box shows its beginning, not its end.
  box->setCursorPosition(0);
}

void ChannelGrid::ClearValues() {
  for (int k = 1; k <= kChannelCount; ++k) ShowValue(k, QString());
}

void ChannelGrid::Highlight(int k) {
  for (int i = kFirstIndex; i <= kChannelCount; ++i) {
    if (i != k) SetBaseColour(value_[Slot(i)], kValueBoxWhite);
  }
  if (k >= kFirstIndex && k <= kChannelCount) SetBaseColour(value_[Slot(k)], kHighlightYellow);
}

}  // namespace qib2::ui
