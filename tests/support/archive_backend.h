#pragma once
// Where an archive test keeps its archive: a SQLite file in a temporary folder, or a database of
// its own on the throwaway PostgreSQL server that CTest starts (tests/archive/pg_server).

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive_location.h"
#include "support/fixtures.h"

namespace qib2::archivetest {

enum class Backend { kSqlite, kPostgres };

class ArchivePlace {
 public:
  // Nothing when the backend cannot be reached; `why` says why.
  static std::unique_ptr<ArchivePlace> Make(Backend backend, QString& why);
  ~ArchivePlace();

  const ArchiveLocation& Location() const { return location_; }
  QString Address() const;  // what --archive takes
  // Runs one statement outside any Archive: to age a schema or plant a foreign table.
  bool Execute(const QString& sql, QString& error) const;

 private:
  ArchivePlace() = default;
  test::TempDir dir_;
  ArchiveLocation location_;
  QString server_url_;  // PostgreSQL: the maintenance database, to drop this test's database
};

// The cases of a suite run on each backend, named Sqlite and Postgres:
//   INSTANTIATE_TEST_SUITE_P(Backends, SomeTest, kBothBackends, BackendName);
inline const auto kBothBackends = testing::Values(Backend::kSqlite, Backend::kPostgres);
inline std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

// A suite over both backends: each case gets an archive place of its own, or is skipped with the
// reason (no PostgreSQL server outside CTest).
class BackendTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    QString why;
    place_ = ArchivePlace::Make(GetParam(), why);
    if (!place_) GTEST_SKIP() << why.toStdString();
  }
  std::unique_ptr<ArchivePlace> place_;
};

}  // namespace qib2::archivetest
