#include "share/share_settings_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace qib2 {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QFileDevice::Permissions PermissionsOf(const QString& path) {
  // QFile's permissions add the owner's bits as "user" ones: compare the owner's and others' only.
  return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

ShareSettings Full() {
  ShareSettings settings;
  settings.enabled = true;
  settings.callsign = QStringLiteral("DL1ABC-7");
  settings.location = StationLocation{49.731450000000002, -8.9556400000000007};
  settings.norad_id = 99123;
  settings.servers.push_back(*ParseServer(QStringLiteral("satnogs")).value);
  settings.servers.back().token = QStringLiteral("satnogs-api-key");
  settings.servers.push_back(*ParseServer(QStringLiteral("https://telemetry.example.org:8443/sids")).value);
  return settings;
}

void ExpectSame(const ShareSettings& read, const ShareSettings& written) {
  EXPECT_EQ(read.enabled, written.enabled);
  EXPECT_EQ(read.callsign, written.callsign);
  EXPECT_EQ(read.location, written.location);
  EXPECT_EQ(read.locator, written.locator);
  EXPECT_EQ(read.norad_id, written.norad_id);
  ASSERT_EQ(read.servers.size(), written.servers.size());
  for (std::size_t i = 0; i < read.servers.size(); ++i) {
    EXPECT_EQ(read.servers[i].url, written.servers[i].url);
    EXPECT_EQ(read.servers[i].token, written.servers[i].token);
    EXPECT_EQ(read.servers[i].auth_scheme, written.servers[i].auth_scheme);
  }
}

TEST(ShareSettingsFileTest, WhatIsWrittenIsReadBackExactly) {
  ShareSettings by_locator = Full();
  by_locator.locator = QStringLiteral("JO62QM");
  by_locator.location = ParseLocator(by_locator.locator).value;
  ShareSettings half_set;
  half_set.callsign = QStringLiteral("OK1XYZ");
  const struct {
    const char* name;
    ShareSettings settings;
  } cases[] = {{"everything, place as degrees", Full()},
               {"place as a locator", by_locator},
               {"nothing", {}},
               {"partly set, sharing off", half_set}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sharing.json"));
    QString error;
    ASSERT_TRUE(WriteShareSettings(path, c.settings, error)) << error.toStdString();
    const Parsed<ShareSettings> read = ReadShareSettings(path);
    ASSERT_TRUE(read.value) << read.error.toStdString();
    ExpectSame(*read.value, c.settings);
  }
}

TEST(ShareSettingsFileTest, AMissingFileMeansSharingOffAndNothingSet) {
  QTemporaryDir dir;
  const Parsed<ShareSettings> read = ReadShareSettings(dir.filePath(QStringLiteral("sharing.json")));
  ASSERT_TRUE(read.value) << read.error.toStdString();
  EXPECT_FALSE(read.value->enabled);
  EXPECT_EQ(read.value->Missing().size(), 4);
}

// The file holds the servers' tokens: only its owner may read it, also when it replaces a file
// someone made readable for all.
TEST(ShareSettingsFileTest, OnlyItsOwnerCanReadTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sharing.json"));
  QString error;
  ASSERT_TRUE(WriteShareSettings(path, Full(), error)) << error.toStdString();
  EXPECT_EQ(PermissionsOf(path), kOwnerOnly);
  ASSERT_TRUE(QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  ASSERT_TRUE(WriteShareSettings(path, Full(), error)) << error.toStdString();
  EXPECT_EQ(PermissionsOf(path), kOwnerOnly);
}

TEST(ShareSettingsFileTest, AFileThatIsNotSettingsIsRefusedAndLeftAsItIs) {
  const struct {
    const char* name;
    QByteArray content;
    const char* error_part;
  } cases[] = {
      {"not JSON", "callsign = DL1ABC\n", "not sharing settings"},
      {"a JSON list", "[1, 2]", "not sharing settings"},
      {"empty", "", "not sharing settings"},
      {"a bad callsign", R"({"callsign": "DL1 ABC"})", "Callsign \"DL1 ABC\""},
      {"a bad place", R"({"location": "91,0"})", "Latitude 91 is outside"},
      {"a bad locator", R"({"locator": "ZZ99"})", "Locator \"ZZ99\""},
      {"a bad NORAD number", R"({"norad": "-5"})", "NORAD number \"-5\""},
      {"a server that is not http", R"({"servers": [{"url": "file:///etc/passwd"}]})", "Server \"file:///etc/passwd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sharing.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    const Parsed<ShareSettings> read = ReadShareSettings(path);
    EXPECT_FALSE(read.value);
    EXPECT_TRUE(read.error.contains(path)) << read.error.toStdString();
    EXPECT_TRUE(read.error.contains(QLatin1String(c.error_part))) << read.error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.content);
  }
}

// A link another user planted at the settings' name in a shared folder would choose where every
// beacon and token goes: it is neither read nor written through.
TEST(ShareSettingsFileTest, ALinkPlantedByAnotherUserIsNeitherReadNorWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user can plant links only when the tests run as root";
  constexpr uid_t kOtherUser = 65534;
  QTemporaryDir dir;
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString shared = dir.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkdir(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.json"));
  QString error;
  ASSERT_TRUE(WriteShareSettings(elsewhere, Full(), error)) << error.toStdString();
  const QByteArray before = [&] {
    QFile file(elsewhere);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  const QString path = shared + QStringLiteral("/sharing.json");
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()), 0);
  ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0);

  const Parsed<ShareSettings> read = ReadShareSettings(path);
  EXPECT_FALSE(read.value);
  EXPECT_TRUE(read.error.endsWith(QLatin1String("it is a link owned by another user, not followed"))) << read.error.toStdString();
  EXPECT_FALSE(WriteShareSettings(path, ShareSettings{}, error));
  EXPECT_TRUE(error.endsWith(QLatin1String("it is a link owned by another user, not followed"))) << error.toStdString();
  QFile file(elsewhere);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_TRUE(QFileInfo(path).isSymLink());
}

TEST(ShareSettingsFileTest, APlaceThatCannotTakeTheFileIsNamed) {
  QTemporaryDir dir;
  const QString not_a_folder = dir.filePath(QStringLiteral("plain-file"));
  QFile file(not_a_folder);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString path = not_a_folder + QStringLiteral("/sharing.json");
  QString error;
  EXPECT_FALSE(WriteShareSettings(path, Full(), error));
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace qib2
