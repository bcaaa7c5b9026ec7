#include "ui/audio_reception.h"

#include <QFileInfo>
#include <chrono>

#include "audio/device_source.h"
#include "audio/file_source.h"
#include "audio/modem_link.h"
#include "ui/live_controller.h"

namespace qib2::ui {
namespace {

// A level meter that follows speech and tones without flickering.
constexpr std::chrono::milliseconds kMeterInterval{200};

}  // namespace

AudioReception::AudioReception(LiveController& live, QProgressBar& place)
    : live_(live), place_(place), meter_(new QProgressBar(place.parentWidget())) {
  meter_->setObjectName(QStringLiteral("AudioLevel"));
  meter_->setRange(0, 100);
  meter_->setAlignment(Qt::AlignCenter);
  meter_->setFont(place.font());
  meter_->hide();
  timer_.setInterval(kMeterInterval);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Update(); });
}

// The owner ends the live reception first: its link reads the source until it goes.
AudioReception::~AudioReception() = default;

void AudioReception::ReceiveFromDevice(const QString& device, Modem modem, const QString& record_dir) {
  Start(std::make_unique<DeviceSource>(device), QStringLiteral("Dire Wolf hearing %1").arg(device), record_dir, modem, false);
}

QString AudioReception::DecodeFile(const QString& path, Modem modem, const QString& record_dir) {
  auto source = std::make_unique<FileSource>(path, AudioChannel::kLeft);
  if (!source->IsOpen()) return source->Error();
  if (const QString problem = SampleRateProblem(source->SampleRate(), modem); !problem.isEmpty()) {
    return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), problem);
  }
  Start(std::move(source), QStringLiteral("Dire Wolf hearing %1").arg(QFileInfo(path).fileName()), record_dir, modem, true);
  return {};
}

void AudioReception::Start(std::unique_ptr<SampleSource> source, const QString& name, const QString& record_dir, Modem modem,
                           bool file) {
  if (live_.IsActive()) return;
  // The last reception's link holds the last source until the new reception takes its place.
  std::unique_ptr<SampleSource> last = std::move(source_);
  source_ = std::move(source);
  file_ = file;
  SampleSource& samples = *source_;
  OwnLine line{.make =
                   [this, modem, &samples](TncLink::Events events) {
                     auto made = std::make_unique<ModemLink>(modem, samples, std::move(events));
                     link_ = made.get();
                     return made;
                   },
               .name = name,
               .received_at = {}};
  // A frame from a file gets no time: when the audio was recorded is not known.
  if (file) line.received_at = [] { return std::optional<ReceptionTime>(); };
  // A file is decoded once; Dire Wolf dying during a sound card's reception is started again.
  live_.Start(ReceptionOptions{.tnc = {}, .record_dir = record_dir, .reconnect = !file}, std::move(line));
  last.reset();
  meter_->setAccessibleName(file ? QStringLiteral("Audio file decoded") : QStringLiteral("Audio level"));
  meter_->setFormat(file ? QStringLiteral("%p%") : QStringLiteral("level %v"));
  meter_->setValue(0);
  Update();
  timer_.start();
}

void AudioReception::Ended() {
  timer_.stop();
  meter_->hide();
}

void AudioReception::Update() {
  if (!live_.IsActive() || !link_) {
    Ended();
    return;
  }
  if (file_) {
    const std::int64_t length = source_->Length();
    meter_->setValue(length > 0 ? static_cast<int>(std::min<std::int64_t>(100, link_->SamplesTaken() * 100 / length)) : 0);
  } else {
    const FedLevel level = link_->TakeLevel();
    if (level.samples > 0) meter_->setValue(std::clamp(level.level, 0, 100));
  }
  meter_->setGeometry(place_.geometry());
  meter_->show();
  meter_->raise();
}

}  // namespace qib2::ui
