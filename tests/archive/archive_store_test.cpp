// The window's read of a whole archive: stored out of FCPU-time order and with equal times, the
// beacons come out in FCPU-time order, ties in the order first heard, the same as the export's
// read, on SQLite and on PostgreSQL.

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/archive_captures.h"
#include "archive/archive_export.h"
#include "archive/archive_sink.h"
#include "archive/archive_store.h"
#include "support/archive_backend.h"
#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

BeaconFrame Beacon(std::int32_t fcpu, std::int16_t mark) {
  return test::BeaconBytes::Nominal().I32(29, fcpu).I16(117, mark).Positions();
}

using ArchiveStoreTest = archivetest::BackendTest;

TEST_P(ArchiveStoreTest, GivesFcpuOrderWithTiesInTheOrderFirstHeard) {
  // Stored in this order, in two captures; the marks tell the beacons apart.
  const std::vector<std::vector<BeaconFrame>> captures = {
      {Beacon(300, 1), Beacon(100, 2), Beacon(200, 3), Beacon(200, 4)},
      {Beacon(50, 5), Beacon(200, 6), Beacon(100, 2), Beacon(400, 7)},
  };
  const std::vector<BeaconFrame> expected = {Beacon(50, 5),  Beacon(100, 2), Beacon(200, 3), Beacon(200, 4),
                                             Beacon(200, 6), Beacon(300, 1), Beacon(400, 7)};
  {
    Archive::Opened opened = Archive::Open(place_->Location(), Archive::Access::kWrite);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
    for (const std::vector<BeaconFrame>& frames : captures) {
      const CaptureStart start =
          StartCapture(*opened.archive, {.path = QStringLiteral("/c.kss"), .size = 0, .content_hash = {}, .station = {}});
      ArchiveSink sink(*opened.archive, start.id, 2);
      for (const BeaconFrame& frame : frames) sink.Add(0, frame);
      ASSERT_TRUE(sink.Flush()) << sink.Error().toStdString();
    }
  }
  Archive::Opened opened = Archive::Open(place_->Location(), Archive::Access::kRead);
  ASSERT_TRUE(opened.archive) << opened.error.toStdString();

  BeaconStore whole;
  const ArchiveRead read = ReadArchiveIntoStore(*opened.archive, whole);
  BeaconStore exported;
  ReadArchive(*opened.archive, {}, exported);

  EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  EXPECT_EQ(read.beacons, static_cast<std::int64_t>(expected.size()));
  ASSERT_EQ(whole.BeaconCount(), static_cast<std::int64_t>(expected.size()));
  ASSERT_EQ(exported.BeaconCount(), whole.BeaconCount());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto n = static_cast<std::int64_t>(i) + 1;
    EXPECT_EQ(*whole.Frame(n), expected[i]) << "beacon " << n;
    EXPECT_EQ(*exported.Frame(n), expected[i]) << "beacon " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveStoreTest, archivetest::kBothBackends, archivetest::BackendName);

}  // namespace
}  // namespace qib2
