#include "load/open_capture.h"

#include <QFileInfo>

namespace qib2 {
namespace {

OpenError Failure(const QString& path, const QFile& file) {
  const QFileInfo info(path);
  if (!info.exists()) return {kErrorFileNotFound, QStringLiteral("File not found")};
  if (info.isDir()) return {kErrorPathAccess, QStringLiteral("Path/File access error (a folder, not a file)")};
  if (!info.isFile()) return {kErrorPathAccess, QStringLiteral("Path/File access error (not a regular file)")};
  if (file.error() == QFileDevice::OpenError && !info.isReadable()) {
    return {kErrorPermissionDenied, QStringLiteral("Permission denied")};
  }
  return {kErrorPathAccess, QStringLiteral("Path/File access error (%1)").arg(file.errorString())};
}

}  // namespace

OpenedCapture OpenCapture(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) return {nullptr, Failure(path, *file)};
  return {std::move(file), {}};
}

QString OpenErrorText(const QString& path, const OpenError& error) {
  return QStringLiteral("The following error with ") + path + QStringLiteral(" occured: ") + QStringLiteral("\r\n") +
         QStringLiteral("Error # ") + QString::number(error.number) + QStringLiteral("\r\n") + error.description;
}

}  // namespace qib2
