#pragma once
// From a checked submission to what the archive keeps: the frame must be one of the satellite's
// beacons by the same test a capture's frames pass, so the archive holds nothing a load of a
// capture would not.

#include <QString>
#include <optional>

#include "archive/submission_store.h"
#include "share/sids_submission.h"

namespace qib2 {

struct SubmittedReport {
  std::optional<StationReport> report;
  QString error;  // "frame: not a QIB-2 beacon"
};

SubmittedReport ReportOf(const SidsSubmission& submission);

}  // namespace qib2
