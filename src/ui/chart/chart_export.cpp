#include "ui/chart/chart_export.h"

#include <QBuffer>
#include <QFileDialog>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtSvg/QSvgGenerator>
#include <algorithm>
#include <charconv>

#include "beacon/channel_table.h"
#include "beacon/decode.h"

namespace qib2::ui {
namespace {

// The suffix a filter such as "PNG Image (*.png)" names, without its dot.
QString FilterSuffix(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
  return pattern.match(filter).captured(1);
}

QByteArray PngBytes(QGraphicsView& view) {
  QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray SvgBytes(QGraphicsView& view) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QSize size = view.viewport()->size();
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(), size));
  generator.setTitle(QStringLiteral("QIB-2 channel chart"));
  {
    QPainter painter(&generator);
    view.render(&painter);
  }
  return bytes;
}

}  // namespace

QString ChooseSaveFile(QWidget* parent, const QString& title, const QStringList& filters) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(QStringLiteral("ChartSaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(FilterSuffix(filters.value(0)));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

WriteOutcome WriteChartImage(QGraphicsView& view, const QString& path) {
  const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  const QByteArray bytes = svg ? SvgBytes(view) : PngBytes(view);
  if (bytes.isEmpty()) return {false, path, QStringLiteral("the picture could not be drawn")};
  return WriteWholeFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string ChartValuesCsv(const BeaconStore& store, const ChartSequence& sequence, std::int64_t first,
                           std::int64_t last, const std::vector<int>& channels, const TextFormats& formats) {
  std::string out = "Beacon;FCPU_Time;";
  std::vector<ChannelDecoder> decoders;
  for (const int k : channels) {
    out += LabelCaption(k);
    out += ';';
    decoders.push_back(ChannelDecoderFor(k));
  }
  out += "\r\n";

  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, sequence.Size() - 1);
  const std::size_t room = 24 + formats.MaxDateTimeBytes() + channels.size() * (formats.MaxFixed2Bytes() + 1) + 3;
  TextFormats::DateMemo memo;
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t n = sequence.BeaconAt(i);
    const BeaconFrame* frame = store.Frame(n);
    if (!frame) continue;
    const std::size_t start = out.size();
    out.resize(start + room);
    char* at = out.data() + start;
    at = std::to_chars(at, at + 24, n).ptr;
    *at++ = ';';
    at = formats.WriteDateTime(at, DecodeFcpuTime(*frame), memo);
    *at++ = ';';
    for (const ChannelDecoder decode : decoders) {
      const double v = decode(*frame);
      if (HasValue(v)) at = formats.WriteFixed2(at, v);
      *at++ = ';';
    }
    *at++ = '\r';
    *at++ = '\n';
    out.resize(static_cast<std::size_t>(at - out.data()));
  }
  return out;
}

}  // namespace qib2::ui
