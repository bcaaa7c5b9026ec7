#pragma once
// What the live tests share: generated captures, bounded waits on the event loop, and the CSV the
// batch command writes for a recording, the yardstick of every reception.

#include <QLocale>
#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "beacon/beacon_sink.h"

namespace qib2::livetest {

// A generated capture with traffic of other stations, and with the generator's odd frames and
// junk when `edge_cases` is set.
std::string Generated(std::uint64_t seed, std::int64_t beacons, bool edge_cases = false);

// Runs the event loop until `done` holds; false when `limit` passed first.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs the event loop for `time`.
void RunFor(std::chrono::milliseconds time);
// Runs the event loop until `program` ended, killing it when `limit` passed first (then false),
// and adds what it printed to `out` and `err`.
bool FinishProgram(QProcess& program, std::chrono::milliseconds limit, QString& out, QString& err);

// The CSV `qib2-decode RECORDING` writes (in the C locale unless told), made from a copy of the
// recording in a folder of its own so that the reception's CSV beside the recording stays as it is.
std::string BatchCsvOf(const QString& recording, const QLocale& locale = QLocale::c());

// The bytes a recording holds of what was received: the recording without the timestamp frames
// the reception put before each frame (any time from 2020 to a day from now).
std::string ReceivedBytesOf(const QString& recording);

// Loads `recording` into `sink` as a capture is loaded; false when it cannot be opened.
bool LoadRecording(const QString& recording, BeaconSink& sink);

// A seed nobody has seen: QIB2_LIVE_SEED replays one.
std::uint64_t FreshSeed();

}  // namespace qib2::livetest
