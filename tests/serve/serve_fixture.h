#pragma once
// A collection server inside the test, on 127.0.0.1 and a free port, run by the test's thread
// while the clients run on another: `Serving` runs them and the event loop until they finish.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "archive/archive_location.h"
#include "archive/archive_receptions.h"
#include "archive/submission_store.h"
#include "serve/collection_server.h"
#include "share/sids_form.h"

namespace qib2::servetest {

inline constexpr std::int64_t kNorad = 99123;

// The server's archive: a SQLite file of the test's own, stored into by the server's thread
// through the submission store and read back here through a connection of the test's own.
class TestArchive {
 public:
  TestArchive();
  // Opens the store: runs on the server's store thread.
  CollectionServer::StoreBatch Open(QString& error);
  // Every reception of the test's beacon (BeaconAx25), earliest first.
  std::vector<BeaconReception> Kept() const;
  std::int64_t Beacons() const;
  // The next batch fails with `error`, as an archive that cannot write does, and stores nothing.
  void FailNext(const QString& error) {
    const std::lock_guard lock(mutex_);
    fail_next_ = error;
  }
  int Batches() const {
    const std::lock_guard lock(mutex_);
    return batches_;
  }

 private:
  QTemporaryDir dir_;
  ArchiveLocation location_;
  mutable std::mutex mutex_;  // the server stores on a thread of its own
  QString fail_next_;
  int batches_ = 0;
};

// The AX.25 bytes of a beacon heard from the satellite, as a station sends them.
QByteArray BeaconAx25();
// The form a station posts for `frame` heard at `ms` after the epoch.
QByteArray Submission(const QString& callsign = QStringLiteral("DL1ABC"), std::int64_t ms = 1'765'000'000'000,
                      const QByteArray& frame = BeaconAx25());

class ServeFixture : public ::testing::Test {
 protected:
  static ServeSettings Settings();
  // Starts the server; the test fails when it cannot listen.
  void Start(ServeSettings settings = Settings());

  // Runs `clients` on a thread of its own while this thread serves; returns what it returned.
  template <class F>
  auto Serving(F clients) {
    auto done = std::async(std::launch::async, std::move(clients));
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done.get();
  }
  // Serves for `time` more: for answers that need the event loop after the clients are done.
  void ServeFor(std::chrono::milliseconds time);
  // Serves until `done` holds or `limit` has passed; returns whether it holds.
  bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

  quint16 port_ = 0;
  TestArchive kept_;
  QStringList log_;
  std::unique_ptr<CollectionServer> server_;
};

}  // namespace qib2::servetest
