#include "files/small_file.h"
#include "ui/window_limits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string_view>
#include <utility>

#include "beacon/limits_file.h"

namespace qib2::ui {
namespace {

const QString kChoiceKey = QStringLiteral("limits/choice");
const QString kFileKey = QStringLiteral("limits/file");
constexpr char kLimitsName[] = "qib2.limits";
// A limits file lists at most 145 channels: anything this large is some other file.
constexpr qint64 kLargest = 1 << 20;

QString ChoiceName(LimitsChoice choice) {
  switch (choice) {
    case LimitsChoice::kDefault: return QStringLiteral("default");
    case LimitsChoice::kFile: return QStringLiteral("file");
    case LimitsChoice::kNone: break;
  }
  return QStringLiteral("none");
}

// The table of the file at `path`, or the message that says why there is none.
std::pair<LimitsTable, QString> ReadLimitsFile(const QString& path) {
  const SmallFileRead file = ReadSmallFile(path, kLargest);
  if (!file.bytes) return {{}, path + QStringLiteral(": ") + file.refusal};
  const QByteArray& bytes = *file.bytes;
  LimitsParse parse = ParseLimits(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (parse.error_line != 0) {
    return {{}, QStringLiteral("%1, line %2: %3").arg(path).arg(parse.error_line).arg(QString::fromStdString(parse.error))};
  }
  return {std::move(parse.limits), {}};
}

}  // namespace

QString FindDefaultLimits(const QString& program_dir) {
  const QDir dir(program_dir);
  const QString installed = dir.filePath(QStringLiteral("../share/qib2-decoder/") + QLatin1String(kLimitsName));
  if (QFileInfo(installed).isFile()) return QDir::cleanPath(installed);
  // A build folder inside the source tree (build/default/bin): the samples lie a few levels up.
  QDir up(program_dir);
  for (int level = 0; level < 4 && up.cdUp(); ++level) {
    const QString sample = up.filePath(QStringLiteral("samples/") + QLatin1String(kLimitsName));
    if (QFileInfo(sample).isFile() && QFileInfo(up.filePath(QStringLiteral("CMakeLists.txt"))).isFile()) return sample;
  }
  return {};
}

WindowLimits::WindowLimits(QSettings& settings, QString default_path, QObject* parent)
    : QObject(parent), settings_(settings), default_path_(std::move(default_path)) {}

const ChannelLimits* WindowLimits::Of(int k) const {
  const auto at = std::lower_bound(table_.begin(), table_.end(), k,
                                   [](const ChannelLimits& limits, int channel) { return limits.channel < channel; });
  return at != table_.end() && at->channel == k ? &*at : nullptr;
}

QString WindowLimits::Take(LimitsChoice choice, const QString& path) {
  auto [table, error] = ReadLimitsFile(path);
  if (!error.isEmpty()) return error;
  table_ = std::move(table);
  choice_ = choice;
  path_ = path;
  emit Changed();
  return {};
}

QString WindowLimits::UseFile(const QString& path) {
  QString error = Take(LimitsChoice::kFile, QFileInfo(path).absoluteFilePath());
  if (error.isEmpty()) Remember();
  return error;
}

QString WindowLimits::UseDefault() {
  if (default_path_.isEmpty()) {
    return QStringLiteral("The default limits file %1 was not found beside the program").arg(QLatin1String(kLimitsName));
  }
  QString error = Take(LimitsChoice::kDefault, default_path_);
  if (error.isEmpty()) Remember();
  return error;
}

void WindowLimits::UseNone() {
  table_.clear();
  choice_ = LimitsChoice::kNone;
  path_.clear();
  Remember();
  emit Changed();
}

QString WindowLimits::Restore() {
  const QString choice = settings_.value(kChoiceKey).toString();
  if (choice == ChoiceName(LimitsChoice::kDefault)) return UseDefault();
  if (choice == ChoiceName(LimitsChoice::kFile)) return UseFile(settings_.value(kFileKey).toString());
  return {};
}

void WindowLimits::Remember() {
  settings_.setValue(kChoiceKey, ChoiceName(choice_));
  if (choice_ == LimitsChoice::kFile) settings_.setValue(kFileKey, path_);
}

}  // namespace qib2::ui
