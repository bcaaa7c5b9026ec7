#include "ui/channel_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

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

    auto* option = Place(new QRadioButton(host(Control::kOption)), place(Control::kOption), "Option1", i);
    // Radio buttons fall into one exclusive group per containing box, which is what Qt does for
    // auto-exclusive buttons that share a parent.
    option->setAutoExclusive(true);
    QObject::connect(option, &QRadioButton::clicked, option, [this, i] {
      if (option_clicked_) option_clicked_(i);
    });
    option_[Slot(i)] = option;

    caption_[Slot(i)] = Place(new QLabel(host(Control::kCaption)), place(Control::kCaption), "Label1", i);

    auto* value = Place(new QLineEdit(host(Control::kValue)), place(Control::kValue), "Text1", i);
    value->setReadOnly(true);
    SetBaseColour(value, kValueBoxWhite);
    value_[Slot(i)] = value;

    unit_[Slot(i)] = Place(new QLabel(host(Control::kUnit)), place(Control::kUnit), "Label2", i);
  }
  // The FCPU date-time is the one big value on the window.
  value_[1]->setFont(UiFont(12, true));
}

void ChannelGrid::InitChannelCaptions() {
  for (int k = 1; k <= kChannelCount; ++k) caption_[Slot(k)]->setText(QString::fromStdString(LabelCaption(k)));
  for (int k = 1; k <= kChannelCount; ++k) {
    unit_[Slot(k)]->setText(QString::fromUtf8(ChannelAt(k).unit.data(), static_cast<qsizetype>(ChannelAt(k).unit.size())));
  }
}

void ChannelGrid::ClickOption(int k) {
  option_[Slot(k)]->setChecked(true);
  if (option_clicked_) option_clicked_(k);
}

void ChannelGrid::ShowTexts(const RecordTexts& texts) {
  for (int k = 1; k <= kChannelCount; ++k) {
    QLineEdit* box = value_[Slot(k)];
    box->setText(QString::fromStdString(texts[Slot(k)]));
    // A text wider than its box shows its beginning, not its end.
    box->setCursorPosition(0);
  }
}

void ChannelGrid::ClearValues() {
  for (int k = 1; k <= kChannelCount; ++k) value_[Slot(k)]->clear();
}

void ChannelGrid::Highlight(int k) {
  for (int i = kFirstIndex; i <= kChannelCount; ++i) {
    if (i != k) SetBaseColour(value_[Slot(i)], kValueBoxWhite);
  }
  if (k >= kFirstIndex && k <= kChannelCount) SetBaseColour(value_[Slot(k)], kHighlightYellow);
}

}  // namespace qib2::ui
