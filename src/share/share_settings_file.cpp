#include "share/share_settings_file.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "files/atomic_file.h"
#include "files/owned_file.h"

namespace qib2 {
namespace {

// Far larger than any settings the dialog can make; a bigger file is not ours.
constexpr qint64 kMaxFileSize = 1 << 20;

QString Bad(const QString& path, const QString& why) {
  return QStringLiteral("Sharing settings %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QJsonObject ToJson(const ShareSettings& settings) {
  QJsonObject object;
  object.insert(QStringLiteral("enabled"), settings.enabled);
  object.insert(QStringLiteral("callsign"), settings.callsign);
  if (!settings.locator.isEmpty()) {
    object.insert(QStringLiteral("locator"), settings.locator);
  } else if (settings.location) {
    // Seventeen significant digits bring a double back unchanged.
    object.insert(
        QStringLiteral("location"),
        QStringLiteral("%1,%2").arg(settings.location->latitude, 0, 'g', 17).arg(settings.location->longitude, 0, 'g', 17));
  }
  if (settings.norad_id) object.insert(QStringLiteral("norad"), QString::number(*settings.norad_id));
  QJsonArray servers;
  for (const ShareServer& server : settings.servers) {
    QJsonObject entry;
    entry.insert(QStringLiteral("url"), server.url.toString());
    entry.insert(QStringLiteral("auth_scheme"), server.auth_scheme);
    if (!server.token.isEmpty()) entry.insert(QStringLiteral("token"), server.token);
    servers.append(entry);
  }
  object.insert(QStringLiteral("servers"), servers);
  return object;
}

// Every value goes through the parser the dialog and the command use, so a hand-edited file
// cannot hold what they would refuse.
Parsed<ShareSettings> FromJson(const QJsonObject& object) {
  ShareSettings settings;
  settings.enabled = object.value(QStringLiteral("enabled")).toBool(false);
  if (const QString text = object.value(QStringLiteral("callsign")).toString(); !text.isEmpty()) {
    const Parsed<QString> callsign = ParseCallsign(text);
    if (!callsign.value) return {std::nullopt, callsign.error};
    settings.callsign = *callsign.value;
  }
  if (const QString text = object.value(QStringLiteral("locator")).toString(); !text.isEmpty()) {
    const Parsed<StationLocation> place = ParseLocator(text);
    if (!place.value) return {std::nullopt, place.error};
    settings.location = place.value;
    settings.locator = text.trimmed().toUpper();
  } else if (const QString location = object.value(QStringLiteral("location")).toString(); !location.isEmpty()) {
    const Parsed<StationLocation> place = ParseLocation(location);
    if (!place.value) return {std::nullopt, place.error};
    settings.location = place.value;
  }
  if (const QString text = object.value(QStringLiteral("norad")).toString(); !text.isEmpty()) {
    const Parsed<std::int64_t> norad = ParseNoradId(text);
    if (!norad.value) return {std::nullopt, norad.error};
    settings.norad_id = norad.value;
  }
  for (const QJsonValue& value : object.value(QStringLiteral("servers")).toArray()) {
    const QJsonObject entry = value.toObject();
    const Parsed<ShareServer> server = ParseServer(entry.value(QStringLiteral("url")).toString());
    if (!server.value) return {std::nullopt, server.error};
    ShareServer kept = *server.value;
    const Parsed<QString> token = ParseToken(entry.value(QStringLiteral("token")).toString());
    if (!token.value) return {std::nullopt, QStringLiteral("%1: %2").arg(ServerDisplayName(kept.url), token.error)};
    kept.token = *token.value;
    if (const QString scheme = entry.value(QStringLiteral("auth_scheme")).toString(); !scheme.isEmpty()) {
      const Parsed<QString> checked = ParseAuthScheme(scheme);
      if (!checked.value) return {std::nullopt, QStringLiteral("%1: %2").arg(ServerDisplayName(kept.url), checked.error)};
      kept.auth_scheme = *checked.value;
    }
    if (settings.FindServer(kept.url.toString()) == nullptr) settings.servers.push_back(std::move(kept));
  }
  return {std::move(settings), {}};
}

}  // namespace

QString DefaultShareSettingsPath(QString& error) {
  // One file for the window and the command, whatever each calls itself.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString folder = config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("qib2-decoder"));
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    error = QStringLiteral("No configuration folder for the sharing settings (%1)")
                .arg(folder.isEmpty() ? QStringLiteral("none known") : folder);
    return {};
  }
  return QDir(folder).filePath(QStringLiteral("sharing.json"));
}

Parsed<ShareSettings> ReadShareSettings(const QString& path) {
  // The file chooses where beacons go and with which token: only the runner's own file is read.
  const OwnedFileRead read = ReadOwnedFile(path, {kMaxFileSize, false});
  if (read.missing) return {ShareSettings{}, {}};
  if (!read.bytes) return {std::nullopt, Bad(path, read.refusal)};
  QJsonParseError parse_error{};
  const QJsonDocument document = QJsonDocument::fromJson(*read.bytes, &parse_error);
  if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
    return {std::nullopt, Bad(path, QStringLiteral("not sharing settings (%1)").arg(parse_error.errorString()))};
  }
  Parsed<ShareSettings> settings = FromJson(document.object());
  if (!settings.value) settings.error = Bad(path, settings.error);
  return settings;
}

bool WriteShareSettings(const QString& path, const ShareSettings& settings, QString& error) {
  // A link another user planted at the name never chooses where the tokens go.
  QSaveFile file;
  if (const QString refused = OpenToReplace(file, path); !refused.isEmpty()) {
    error = Bad(path, refused);
    return false;
  }
  // The temporary file gets the permissions before the tokens go in; the rename keeps them.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    error = Bad(path, QStringLiteral("cannot make it private: %1").arg(file.errorString()));
    file.cancelWriting();
    return false;
  }
  const QByteArray bytes = QJsonDocument(ToJson(settings)).toJson(QJsonDocument::Indented);
  if (!WriteAll(file, {bytes.constData(), static_cast<std::size_t>(bytes.size())}) || !file.commit()) {
    error = Bad(path, file.errorString());
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace qib2
