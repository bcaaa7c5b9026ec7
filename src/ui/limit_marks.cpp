#include "ui/limit_marks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>
#include <charconv>
#include <string>

#include "ui/channel_grid.h"

namespace qib2::ui {
namespace {

const QColor kAmber{230, 140, 0};
const QColor kRed{210, 0, 0};
constexpr int kBorder = 2;
// The symbol's strip at the box's right end.
constexpr int kSymbolWidth = 10;

// Drawn over a value box: the frame and the symbol. It takes no clicks, so the box below
// behaves as before.
class LimitFrame final : public QWidget {
 public:
  explicit LimitFrame(QLineEdit* box) : QWidget(box) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

  void SetState(LimitState state) {
    state_ = state;
    setProperty("limit", QString::fromLatin1(LimitStateName(state)));
    setProperty("symbol", LimitSymbol(state));
    setGeometry(parentWidget()->rect());
    setVisible(IsOutOfLimits(state));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor colour = IsRed(state_) ? kRed : kAmber;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QRect all = rect();
    // The frame as four bars, so nothing inside it is painted over.
    painter.drawRect(0, 0, all.width(), kBorder);
    painter.drawRect(0, all.height() - kBorder, all.width(), kBorder);
    painter.drawRect(0, 0, kBorder, all.height());
    painter.drawRect(all.width() - kSymbolWidth, 0, kSymbolWidth, all.height());
    QFont font = painter.font();
    font.setPixelSize(std::max(8, all.height() - 2 * kBorder));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(IsRed(state_) ? Qt::white : Qt::black);
    painter.drawText(QRect(all.width() - kSymbolWidth, 0, kSymbolWidth, all.height()), Qt::AlignCenter, LimitSymbol(state_));
  }

 private:
  LimitState state_ = LimitState::kOk;
};

}  // namespace

QString LimitSymbol(LimitState state) {
  switch (state) {
    case LimitState::kYellowLow: return QStringLiteral("\u2193");
    case LimitState::kRedLow: return QStringLiteral("\u21ca");
    case LimitState::kYellowHigh: return QStringLiteral("\u2191");
    case LimitState::kRedHigh: return QStringLiteral("\u21c8");
    case LimitState::kOk:
    case LimitState::kNoData: break;
  }
  return {};
}

QString ThresholdText(double threshold, const TextFormats& formats) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, threshold);
  std::string text(buffer, result.ptr);
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, formats.DecimalSeparator());
  return QString::fromStdString(text);
}

QString LimitTip(const LimitVerdict& verdict, const QString& value, const QString& unit, const TextFormats& formats) {
  if (!IsOutOfLimits(verdict.state)) return {};
  const QString shown = unit.isEmpty() ? value : value + u' ' + unit;
  return QStringLiteral("%1: %2 at or %3 %4")
      .arg(QLatin1String(LimitStateName(verdict.state)), shown,
           IsLow(verdict.state) ? QStringLiteral("below") : QStringLiteral("above"), ThresholdText(verdict.threshold, formats));
}

std::vector<ChannelVerdict> OutOfLimits(const BeaconRecord& record, const LimitsTable& limits) {
  std::vector<ChannelVerdict> out;
  for (const ChannelLimits& channel : limits) {
    const double value = record.Value(channel.channel);
    const LimitVerdict verdict = Evaluate(value, channel);
    if (IsOutOfLimits(verdict.state)) out.push_back({channel.channel, value, verdict});
  }
  return out;
}

void LimitMarks::Show(const std::vector<ChannelVerdict>& out, const RecordTexts& texts, const TextFormats& formats) {
  std::array<LimitState, kIndexCount> next{};
  std::array<QString, kIndexCount> tips;
  for (const ChannelVerdict& v : out) {
    const auto slot = static_cast<std::size_t>(v.channel);
    next[slot] = v.verdict.state;
    tips[slot] = LimitTip(v.verdict, QString::fromStdString(texts[slot]), grid_.Unit(v.channel)->text(), formats);
  }
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    if (next[static_cast<std::size_t>(k)] != state_[static_cast<std::size_t>(k)]) Mark(k, next[static_cast<std::size_t>(k)]);
  }
  tip_ = std::move(tips);
}

void LimitMarks::AddTips() const {
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    const QString& tip = tip_[static_cast<std::size_t>(k)];
    if (tip.isEmpty()) continue;
    QLineEdit* box = grid_.Value(k);
    // A cut value keeps its whole text in the tooltip, above the threshold.
    box->setToolTip(box->toolTip().isEmpty() ? tip : box->toolTip() + u'\n' + tip);
  }
}

void LimitMarks::Mark(int k, LimitState state) {
  const auto slot = static_cast<std::size_t>(k);
  state_[slot] = state;
  QLineEdit* box = grid_.Value(k);
  if (!frame_[slot]) {
    auto* frame = new LimitFrame(box);
    frame->setObjectName(QStringLiteral("LimitMark_%1").arg(k));
    frame_[slot] = frame;
  }
  static_cast<LimitFrame*>(frame_[slot])->SetState(state);
  // The text keeps clear of the symbol's strip; ShowTexts fits it into the room left.
  QMargins margins = box->textMargins();
  margins.setRight(IsOutOfLimits(state) ? kSymbolWidth : 0);
  box->setTextMargins(margins);
}

}  // namespace qib2::ui
