#include "ui/chart/chart_export.h"

#include <QBuffer>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QtCharts/QChart>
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

QByteArray PngBytes(QChart& chart, QSize pixels) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    chart.scene()->render(&painter, QRectF(QPointF(), QSizeF(pixels)), chart.sceneBoundingRect());
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray SvgBytes(QChart& chart, QSize pixels) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(pixels);
  generator.setViewBox(QRect(QPoint(), pixels));
  generator.setTitle(QStringLiteral("QIB-2 channel chart"));
  {
    QPainter painter(&generator);
    chart.scene()->render(&painter, QRectF(QPointF(), QSizeF(pixels)), chart.sceneBoundingRect());
  }
  return bytes;
}

QString SafeFileNamePart(const QString& text) {
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
  QString part = text.trimmed();
  part.replace(unsafe, QStringLiteral("_"));
  // Leading dots would hide the file or climb out of the folder.
  while (part.startsWith(QLatin1Char('.')) || part.startsWith(QLatin1Char('_'))) part.remove(0, 1);
  while (part.endsWith(QLatin1Char('_'))) part.chop(1);
  return part;
}

}  // namespace

QString ChooseSaveFile(QWidget* parent, const QString& title, const QStringList& filters, const QString& suggested) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(QStringLiteral("ChartSaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(FilterSuffix(filters.value(0)));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
  if (!suggested.isEmpty()) {
    const QFileInfo file(suggested);
    dialog.setDirectory(file.absolutePath());
    dialog.selectFile(file.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

QString SuggestedExportPath(const QString& capture, const QString& folder, const QString& channel, const QString& suffix) {
  const QFileInfo capture_file(capture);
  QStringList parts;
  if (!capture.isEmpty()) parts << SafeFileNamePart(capture_file.completeBaseName());
  parts << SafeFileNamePart(channel);
  parts.removeAll(QString());
  const QString name = (parts.isEmpty() ? QStringLiteral("chart") : parts.join(QLatin1Char('_'))) + QLatin1Char('.') + suffix;
  const QString where = !folder.isEmpty() ? folder : !capture.isEmpty() ? capture_file.absolutePath() : QString();
  return where.isEmpty() ? name : QDir(where).filePath(name);
}

WriteOutcome WriteChartImage(QChart& chart, QSize pixels, const QString& path) {
  const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  const QByteArray bytes = svg ? SvgBytes(chart, pixels) : PngBytes(chart, pixels);
  if (bytes.isEmpty()) return {false, path, QStringLiteral("the picture could not be drawn")};
  return WriteWholeFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string ChartValuesCsv(const BeaconStore& store, const ChartSequence& sequence, std::int64_t first, std::int64_t last,
                           const std::vector<int>& channels, const TextFormats& formats) {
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
