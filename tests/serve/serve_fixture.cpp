#include "serve/serve_fixture.h"

#include <QElapsedTimer>
#include <cstring>

#include "support/beacon_bytes.h"

namespace qib2::servetest {

TestArchive::TestArchive() : location_(*ParseArchiveLocation(dir_.filePath(QStringLiteral("collected.sqlite"))).location) {}

CollectionServer::StoreBatch TestArchive::Open(QString& error) {
  SubmissionStore::Opened opened = SubmissionStore::Open(location_);
  if (!opened.store) {
    error = opened.error;
    return {};
  }
  std::shared_ptr<SubmissionStore> store(std::move(opened.store));
  return [this, store](std::span<const StationReport> reports) -> StoredReports {
    {
      const std::lock_guard lock(mutex_);
      ++batches_;
      if (!fail_next_.isEmpty()) return {{}, std::exchange(fail_next_, {})};
    }
    return store->Store(reports);
  };
}

std::vector<BeaconReception> TestArchive::Kept() const {
  Archive::Opened opened = Archive::Open(location_, Archive::Access::kRead);
  if (!opened.archive) {
    ADD_FAILURE() << opened.error.toStdString();
    return {};
  }
  BeaconFrame frame{};
  const QByteArray ax25 = BeaconAx25();
  std::memcpy(frame.data() + 1, ax25.constData(), frame.size() - 1);
  BeaconReceptions read = ReadReceptions(*opened.archive, frame);
  EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  return read.receptions;
}

std::int64_t TestArchive::Beacons() const {
  Archive::Opened opened = Archive::Open(location_, Archive::Access::kRead);
  return opened.archive ? opened.archive->BeaconCount() : -1;
}

QByteArray BeaconAx25() {
  const BeaconFrame positions = test::BeaconBytes::Nominal().Positions();
  // Element 0 is the KISS command byte, which a station does not send.
  return QByteArray(reinterpret_cast<const char*>(positions.data() + 1), static_cast<qsizetype>(positions.size() - 1));
}

QByteArray Submission(const QString& callsign, std::int64_t ms, const QByteArray& frame) {
  const ShareStation station{callsign, StationLocation{49.73145, 8.95564}, kNorad};
  return SidsFormBody(station, frame, ReceptionTime(std::chrono::milliseconds(ms)));
}

ServeSettings ServeFixture::Settings() {
  ServeSettings settings;
  settings.norad_id = kNorad;
  // Tests send many requests at once from one address.
  settings.limits.requests_per_second = 0;
  return settings;
}

void ServeFixture::Start(ServeSettings settings) {
  server_ = std::make_unique<CollectionServer>(std::move(settings), [this](const QString& line) { log_ << line; });
  QString error;
  ASSERT_TRUE(server_->OpenArchive([this](QString& open_error) { return kept_.Open(open_error); }, error)) << error.toStdString();
  ASSERT_TRUE(server_->Listen(QHostAddress::LocalHost, 0, error)) << error.toStdString();
  port_ = server_->Port();
}

void ServeFixture::ServeFor(std::chrono::milliseconds time) {
  ServeUntil([] { return false; }, time);
}

bool ServeFixture::ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() >= limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace qib2::servetest
