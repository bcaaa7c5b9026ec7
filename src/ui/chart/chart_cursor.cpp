// The chart from the keyboard: a cursor that walks its points, zoom around it, the context menu
// without a mouse, and the texts that tell a screen reader what the chart shows.

#include <QAccessible>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "beacon/decode.h"
#include "ui/chart/channel_chart.h"
#include "ui/chart/chart_channel_texts.h"
#include "ui/chart/chart_marker.h"

namespace qib2::ui {
namespace {

// + and - zoom in and out by this factor around the cursor.
constexpr double kKeyZoom = 0.5;

}  // namespace

std::int64_t ChannelChart::PositionOf(std::int64_t n) const {
  const ChartSequence& sequence = model_.Sequence();
  if (n < 1 || n > model_.PlottedCount()) return -1;
  if (sequence.InBeaconOrder()) return n - 1 < sequence.Size() ? n - 1 : -1;
  const double x = model_.XOfBeacon(n);
  if (!std::isfinite(x)) return -1;
  for (std::int64_t i = sequence.FirstAtOrAfter(x); i < sequence.Size() && sequence.XAt(i) == x; ++i) {
    if (sequence.BeaconAt(i) == n) return i;
  }
  return -1;
}

bool ChannelChart::HasPointAt(std::int64_t position) const {
  return HasValue(model_.ValueAt(model_.Main(), model_.Sequence().BeaconAt(position)));
}

void ChannelChart::MoveCursor(std::int64_t from, std::int64_t step) {
  const std::int64_t size = model_.Sequence().Size();
  if (size == 0 || !model_.Main().channel) return;
  std::int64_t at = std::clamp<std::int64_t>(from + step, 0, size - 1);
  // To the nearest point in the direction of the move, else back the other way: a beacon without
  // a value has no point to stand on.
  const std::int64_t direction = step < 0 ? -1 : 1;
  std::int64_t found = -1;
  for (std::int64_t i = at; i >= 0 && i < size; i += direction) {
    if (HasPointAt(i)) {
      found = i;
      break;
    }
  }
  for (std::int64_t i = at; found < 0 && i >= 0 && i < size; i -= direction) {
    if (HasPointAt(i)) found = i;
  }
  if (found < 0) return;
  cursor_beacon_ = model_.Sequence().BeaconAt(found);
  // The cursor stays in view: a zoomed chart pans just far enough to show it.
  const double x = model_.Sequence().XAt(found);
  const auto [low, high] = model_.VisibleRange();
  if (model_.IsZoomed() && (x < low || x > high)) {
    const double span = high - low;
    x < low ? ZoomTo(x, x + span) : ZoomTo(x - span, x);
  }
  PlaceCursor();
  emit Reported(CursorText());
  QAccessibleEvent event(this, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&event);
}

void ChannelChart::PlaceCursor() {
  const std::int64_t position = PositionOf(cursor_beacon_);
  if (position < 0 || !model_.Main().channel) {
    cursor_marker_->Place(std::nullopt, std::nullopt);
    return;
  }
  const double value = model_.ValueAt(model_.Main(), cursor_beacon_);
  cursor_marker_->Place(model_.Sequence().XAt(position), HasValue(value) ? std::optional(value) : std::nullopt);
}

QString ChannelChart::CursorText() const {
  BeaconRecord record;
  const int channel = model_.Main().channel;
  if (PositionOf(cursor_beacon_) < 0 || !channel || !model_.Store().Record(cursor_beacon_, record)) return {};
  const QString time = QString::fromStdString(formats_.DateTimeText(record.FcpuTime));
  const QString unit = ChannelUnit(channel);
  QString value = QString::fromStdString(formats_.ChannelText(record, channel));
  if (!unit.isEmpty()) value += u' ' + unit;
  return QStringLiteral("Beacon #%1, %2: %3 %4").arg(cursor_beacon_).arg(time, ChannelCaption(channel), value);
}

QString ChannelChart::Description() const {
  const int main_channel = model_.Main().channel;
  if (!main_channel) return QStringLiteral("No channel charted");
  QString text = ChannelName(main_channel);
  if (const int overlay = model_.Overlay().channel) text += QStringLiteral(" and, on the right axis, ") + ChannelName(overlay);
  const std::int64_t first = model_.FirstVisible();
  const std::int64_t last = model_.LastVisible();
  if (model_.PlottedCount() == 0 || last < first) return text + QStringLiteral(": no beacons");
  const ChartSequence& sequence = model_.Sequence();
  text += QStringLiteral(": %1 beacons").arg(last - first + 1);
  if (model_.XAxis() == ChartXAxis::kBeaconNumber) {
    text += QStringLiteral(", beacons %1 to %2").arg(sequence.BeaconAt(first)).arg(sequence.BeaconAt(last));
  } else {
    const auto time = [&](std::int64_t i) {
      return QString::fromStdString(formats_.DateTimeText(static_cast<std::int32_t>(sequence.XAt(i))));
    };
    text += QStringLiteral(", %1 to %2 UTC").arg(time(first), time(last));
  }
  const ValueStatistics& stats = model_.Main().stats;
  const auto number = [&](double v) { return QString::fromStdString(formats_.Fixed2(v)); };
  if (stats.count > 0) {
    text += QStringLiteral("; min %1, max %2").arg(number(stats.low), number(stats.high));
    for (std::int64_t i = last; i >= first; --i) {
      if (HasPointAt(i)) {
        text += QStringLiteral(", last %1").arg(number(model_.ValueAt(model_.Main(), sequence.BeaconAt(i))));
        break;
      }
    }
  } else {
    text += QStringLiteral("; no values");
  }
  if (const QString cursor = CursorText(); !cursor.isEmpty()) text += QStringLiteral(". Cursor: ") + cursor;
  return text;
}

void ChannelChart::OpenMenuByKeyboard() {
  QPoint at = rect().center();
  if (cursor_marker_->IsShown()) {
    const QRectF plot = PlotRect();
    const auto [low, high] = model_.VisibleRange();
    at.setX(static_cast<int>(plot.left() + (*cursor_marker_->X() - low) * plot.width() / (high - low)));
  }
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
  contextMenuEvent(&event);
}

void ChannelChart::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  if (!hasFocus()) return;
  painter->save();
  painter->resetTransform();
  painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
  painter->restore();
}

void ChannelChart::focusInEvent(QFocusEvent* event) {
  QChartView::focusInEvent(event);
  viewport()->update();
}

void ChannelChart::focusOutEvent(QFocusEvent* event) {
  QChartView::focusOutEvent(event);
  viewport()->update();
}

bool ChannelChart::CursorKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
    OpenMenuByKeyboard();
    return true;
  }
  if (event.key() == Qt::Key_Plus || event.key() == Qt::Key_Minus || event.key() == Qt::Key_Equal) {
    const std::int64_t position = PositionOf(cursor_beacon_);
    const auto [low, high] = model_.VisibleRange();
    const double anchor = position >= 0 ? model_.Sequence().XAt(position) : (low + high) / 2;
    const double factor = event.key() == Qt::Key_Minus ? 1 / kKeyZoom : kKeyZoom;
    ZoomTo(anchor - (anchor - low) * factor, anchor + (high - anchor) * factor);
    return true;
  }
  if (modifiers != Qt::NoModifier) return false;
  const std::int64_t size = model_.Sequence().Size();
  const std::int64_t at = PositionOf(cursor_beacon_);
  const std::int64_t page = std::max<std::int64_t>(1, (model_.LastVisible() - model_.FirstVisible() + 1) / 10);
  switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const bool back = event.key() == Qt::Key_Left || event.key() == Qt::Key_PageUp;
      const std::int64_t step = (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right ? 1 : page) * (back ? -1 : 1);
      if (at >= 0) {
        MoveCursor(at, step);
      } else {
        // The first move starts where the window stands, or at the first point in view.
        const std::int64_t marked = PositionOf(model_.MarkedBeacon());
        const bool in_view = marked >= model_.FirstVisible() && marked <= model_.LastVisible();
        MoveCursor(in_view ? marked : std::max<std::int64_t>(0, model_.FirstVisible()), 0);
      }
      return true;
    }
    case Qt::Key_Home: MoveCursor(0, 0); return true;
    case Qt::Key_End: MoveCursor(size - 1, 0); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (at >= 0) emit BeaconClicked(cursor_beacon_);
      return at >= 0;
    default: return false;
  }
}

}  // namespace qib2::ui
