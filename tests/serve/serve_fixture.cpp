#include "serve/serve_fixture.h"

#include <QElapsedTimer>

#include "support/beacon_bytes.h"

namespace qib2::servetest {

StoredReports KeptReports::Store(std::span<const StationReport> reports) {
  const std::lock_guard lock(mutex_);
  ++batches_;
  if (!fail_next_.isEmpty()) return {{}, std::exchange(fail_next_, {})};
  StoredReports stored;
  for (const StationReport& report : reports) {
    const auto same_beacon = [&](const StationReport& kept) { return kept.frame == report.frame; };
    const auto same_reception = [&](const StationReport& kept) {
      return same_beacon(kept) && kept.station == report.station && kept.received == report.received;
    };
    if (std::any_of(kept_.begin(), kept_.end(), same_reception)) {
      stored.outcomes.push_back(ReportOutcome::kDuplicate);
      continue;
    }
    const bool known = std::any_of(kept_.begin(), kept_.end(), same_beacon);
    stored.outcomes.push_back(known ? ReportOutcome::kNewReception : ReportOutcome::kNewBeacon);
    kept_.push_back(report);
  }
  return stored;
}

std::vector<StationReport> KeptReports::Kept() const {
  const std::lock_guard lock(mutex_);
  return kept_;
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
  ASSERT_TRUE(server_->OpenArchive(
      [this](QString&) -> CollectionServer::StoreBatch {
        return [this](std::span<const StationReport> reports) { return kept_.Store(reports); };
      },
      error));
  ASSERT_TRUE(server_->Listen(QHostAddress::LocalHost, 0, error)) << error.toStdString();
  port_ = server_->Port();
}

void ServeFixture::ServeFor(std::chrono::milliseconds time) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < time.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace qib2::servetest
