// The window's receptions from audio: File > Receive from Sound Card... offers the capture devices
// and keeps the last choice; File > Decode Audio File... runs a generated 1200-baud pass through
// Dire Wolf into the window, with the bar of its progress, and leaves the recording and the CSV
// the batch command writes for it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include "support/fixtures.h"
#include "support/live_support.h"
#include "support/main_window_fixture.h"
#include "ui/live_controller.h"
#include "ui/sound_card_dialog.h"

namespace qib2::uitest {
namespace {

// Looks a control up by its Qt object name, at any depth below the dialog. A lookup that finds
// nothing is recorded with the name, so a renamed control shows at once in the log. ADD_FAILURE is
// used because the fatal ASSERT macros can only stand in functions returning void.
template <typename T>
T* Field(const QWidget& dialog, const char* name) {
  T* found = dialog.findChild<T*>(QLatin1String(name));
  if (!found) ADD_FAILURE() << "no field " << name;
  return found;
}

// Each test gets its own empty settings file, so nothing chosen in one test reaches another. The
// order of the members matters: settings_ takes its path from dir_, and on destruction it writes
// its file before dir_ removes the folder.
class SoundCardDialogTest : public testing::Test {
 protected:
  QTemporaryDir dir_;
  QSettings settings_{dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

TEST_F(SoundCardDialogTest, OffersTheDefaultSourceAndEveryListedDeviceByItsAlsaName) {
  // Offscreen, Qt may list no device at all: the sound server's default is offered still.
  ui::SoundCardDialog dialog(settings_, nullptr);
  auto* devices = Field<QComboBox>(dialog, "AudioDevice");
  ASSERT_GE(devices->count(), 1);
  EXPECT_EQ(devices->itemData(0).toString(), "default");
  // Entry 0 is the default source, checked above; the rest are real devices, whose names carry a
  // colon as in plughw:1,0. With no device listed the loop does nothing and the test still holds.
  for (int i = 1; i < devices->count(); ++i) {
    const QString alsa = devices->itemData(i).toString();
    EXPECT_TRUE(alsa.contains(u':')) << alsa.toStdString();
  }
  Field<QLineEdit>(dialog, "AudioRecordDir")->setText(dir_.path());
  const std::optional<ui::SoundCardChoice> choice = dialog.Choice();
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->device, "default");
  // The settings are still empty here, so this is the modem offered to someone who has never
  // chosen one.
  EXPECT_EQ(choice->modem, Modem::k1200);
}

TEST_F(SoundCardDialogTest, OffersTheLastChoiceAgain) {
  struct Case {
    const char* device;  // typed in, or a listed one
    int modem_index;
    Modem modem;
  };
  // Both cases share one settings file, so the second must also replace what the first stored:
  // index 1 gives way to index 2, and the typed device to the default one.
  for (const Case& c : {Case{"plughw:1,0", 1, Modem::k9600}, Case{"default", 2, Modem::kAuto}}) {
    SCOPED_TRACE(c.device);
    {
      // The inner block destroys this dialog before the next is built, so whatever the second one
      // offers can only have come through the settings.
      ui::SoundCardDialog dialog(settings_, nullptr);
      auto* devices = Field<QComboBox>(dialog, "AudioDevice");
      // findData gives -1 for a device this machine does not list; the name is then typed in, so
      // the test does not depend on the hardware present.
      const int listed = devices->findData(QLatin1String(c.device));
      if (listed >= 0) {
        devices->setCurrentIndex(listed);
      } else {
        devices->setCurrentText(QLatin1String(c.device));
      }
      Field<QComboBox>(dialog, "AudioModem")->setCurrentIndex(c.modem_index);
      Field<QLineEdit>(dialog, "AudioRecordDir")->setText(dir_.path());
      dialog.accept();
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ui::SoundCardDialog again(settings_, nullptr);
    const std::optional<ui::SoundCardChoice> choice = again.Choice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->device, c.device);
    EXPECT_EQ(choice->modem, c.modem);
    EXPECT_EQ(choice->record_dir, dir_.path());
    EXPECT_EQ(Field<QComboBox>(again, "AudioModem")->currentIndex(), c.modem_index);
    // The stored choice can also be read without any dialog, and has to agree with what the dialog
    // offers.
    const ui::SoundCardChoice last = ui::LastSoundCardChoice(settings_);
    EXPECT_EQ(last.modem, c.modem);
    EXPECT_EQ(last.record_dir, dir_.path());
  }
}

TEST_F(SoundCardDialogTest, RefusesWhatCannotBeReceivedAndSaysWhy) {
  struct Case {
    const char* name;
    QString device;
    QString folder;
    const char* says;
  };
  // Each case has just one thing wrong: a blank device with a folder that exists, then a good
  // device with a folder that was never created. The last field is a piece of the message expected
  // for it.
  const Case cases[] = {
      {"no device", QStringLiteral(" "), dir_.path(), "capture device"},
      {"no folder", QStringLiteral("default"), dir_.filePath(QStringLiteral("missing")), "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::SoundCardDialog dialog(settings_, nullptr);
    Field<QComboBox>(dialog, "AudioDevice")->setCurrentText(c.device);
    Field<QLineEdit>(dialog, "AudioRecordDir")->setText(c.folder);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The dialog is never shown, so isVisible() would be false for every label in it. isHidden()
    // tells whether the label itself is switched off.
    EXPECT_FALSE(Field<QLabel>(dialog, "AudioProblem")->isHidden());
    EXPECT_TRUE(Field<QLabel>(dialog, "AudioProblem")->text().contains(QLatin1String(c.says)))
        << Field<QLabel>(dialog, "AudioProblem")->text().toStdString();
    // A refused choice must not be remembered. The settings file started empty and serves both
    // cases, so the key could only be there if a refusal had stored it.
    EXPECT_FALSE(settings_.contains(QStringLiteral("audio/device")));
  }
}

// A WAV file of 16-bit mono samples.
bool WriteWav(const QString& path, const QByteArray& samples, int rate) {
  QByteArray header;
  // WAV numbers are little-endian whatever the host, hence the conversion before the raw bytes are
  // appended.
  const auto add32 = [&header](std::uint32_t value) {
    const std::uint32_t le = qToLittleEndian(value);
    header.append(reinterpret_cast<const char*>(&le), 4);
  };
  const auto add16 = [&header](std::uint16_t value) {
    const std::uint16_t le = qToLittleEndian(value);
    header.append(reinterpret_cast<const char*>(&le), 2);
  };
  header.append("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples. One second at
  // 48000 Hz is 96000 bytes, so 96036 is written.
  add32(36 + static_cast<std::uint32_t>(samples.size()));
  header.append("WAVEfmt ");
  add32(16);
  add16(1);  // PCM
  add16(1);  // mono
  add32(static_cast<std::uint32_t>(rate));
  // Bytes per second, at 2 bytes a mono sample: 48000 Hz gives 96000. The next two fields are the
  // bytes per sample frame and the bits per sample.
  add32(static_cast<std::uint32_t>(rate) * 2);
  add16(2);
  add16(16);
  header.append("data");
  add32(static_cast<std::uint32_t>(samples.size()));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(header + samples) == header.size() + samples.size();
}

class AudioWindowTest : public MainWindowTest {
 protected:
  // A 1200-baud pass of `beacons` numbered beacons as a 48 kHz WAV file in the test's folder.
  QString MakePass(int beacons) {
    const QString capture = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(beacons));
    QProcess afsk;
    // The tool's standard output is taken as bare samples, so the rate asked for here must equal
    // the one given to WriteWav below; otherwise the header would misstate the tones' pitch and
    // speed.
    afsk.start(QStringLiteral(QIB2_AFSK_AUDIO), {QStringLiteral("--rate"), QStringLiteral("48000"), capture});
    // A tool that can't be started, runs over a minute or exits with an error gives an empty path,
    // which the callers assert against.
    if (!afsk.waitForFinished(60000) || afsk.exitCode() != 0) return {};
    const QString wav = Path(QStringLiteral("pass.wav"));
    return WriteWav(wav, afsk.readAllStandardOutput(), 48000) ? wav : QString();
  }
  // File > Decode Audio File... decodes with 1200 baud into the returned folder.
  QString UseFolder() {
    const QString passes = Path(QStringLiteral("passes"));
    QDir().mkpath(passes);
    // This local object writes its values to the file when it goes out of scope, so they are on
    // disk by the time a test starts its decode.
    QSettings settings(Path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("audio/record_dir"), passes);
    settings.setValue(QStringLiteral("audio/modem"), QStringLiteral("1200"));
    return passes;
  }
};

TEST_F(AudioWindowTest, LoadsEveryBeaconAndWritesTheBatchCommandsCsv) {
  if (QStandardPaths::findExecutable(QStringLiteral("direwolf")).isEmpty()) {
    GTEST_SKIP() << "direwolf is not installed (Debian package direwolf)";
  }
  constexpr int kBeacons = 6;
  const QString wav = MakePass(kBeacons);
  ASSERT_FALSE(wav.isEmpty());
  UseFolder();

  // Stands in for the file dialog, which would otherwise wait for a user. It holds wav by
  // reference, so wav must live until the menu action has run.
  window_->SetAudioFileChooser([&wav](QWidget*) { return wav; });
  Trigger("MenuFileDecodeAudio");
  ASSERT_TRUE(window_->Live().IsActive()) << StatusLine()->text().toStdString();
  // The bar shows how far Dire Wolf has read, named for a screen reader.
  EXPECT_TRUE(window_->AudioMeter().isVisible());
  EXPECT_FALSE(window_->AudioMeter().accessibleName().isEmpty());
  EXPECT_FALSE(Action("MenuFileDecodeAudio")->isEnabled());
  EXPECT_FALSE(Action("MenuFileSoundCard")->isEnabled());

  // Dire Wolf really decodes the audio here, so the wait is generous; the status is read only once
  // the reception has ended.
  ASSERT_TRUE(livetest::RunUntil([&] { return !window_->Live().IsActive(); }, std::chrono::seconds(120)));
  const ReceptionStatus& status = *window_->Live().Status();
  // Dire Wolf closing the connection is the normal end of a file, not a failure.
  EXPECT_EQ(status.end, ReceptionEnd::kTncClosed) << status.problem.toStdString();
  EXPECT_EQ(window_->BeaconCount(), kBeacons);
  EXPECT_FALSE(window_->AudioMeter().isVisible());
  EXPECT_TRUE(Action("MenuFileDecodeAudio")->isEnabled());

  // The batch command on a copy of the recording writes the CSV the reception left.
  const QString copy = Path(QStringLiteral("copy.kss"));
  // Working on a copy makes the batch command write copy.csv, so the reception's own CSV stays
  // untouched for the comparison.
  ASSERT_TRUE(QFile::copy(status.recording, copy));
  QProcess batch;
  batch.start(QStringLiteral(QIB2_DECODE), {copy});
  ASSERT_TRUE(batch.waitForFinished(60000));
  ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
  EXPECT_EQ(test::ReadAll(status.csv), test::ReadAll(Path(QStringLiteral("copy.csv"))));
}

TEST_F(AudioWindowTest, ClosingTheWindowDuringADecodeCompletesTheRecording) {
  if (QStandardPaths::findExecutable(QStringLiteral("direwolf")).isEmpty()) {
    GTEST_SKIP() << "direwolf is not installed (Debian package direwolf)";
  }
  // Far more beacons than the other decode uses, so that Dire Wolf still has audio to read when
  // the window is destroyed.
  const QString wav = MakePass(40);
  ASSERT_FALSE(wav.isEmpty());
  const QString passes = UseFolder();
  window_->DecodeAudioFile(wav);
  ASSERT_TRUE(window_->Live().IsActive()) << StatusLine()->text().toStdString();
  // The recording exists from Dire Wolf's start on; the window goes with Dire Wolf still reading.
  ASSERT_TRUE(livetest::RunUntil([&] { return !window_->Live().Status()->recording.isEmpty(); }));
  // Both paths are copied out first, because the status is reached through the window and can't be
  // asked for after the reset.
  const QString recording = window_->Live().Status()->recording;
  const QString csv = window_->Live().Status()->csv;
  window_.reset();
  EXPECT_TRUE(QFileInfo::exists(recording));
  EXPECT_TRUE(QFileInfo::exists(csv));
  // Exactly the recording and its CSV: a temporary file left behind would make it three.
  EXPECT_EQ(test::FilesIn(passes).size(), 2) << test::FilesIn(passes).join(u' ').toStdString();
}

TEST_F(AudioWindowTest, AFileThatIsNotAudioIsRefusedOnTheStatusLine) {
  // The name ends in .wav but the content is a packet capture, so the refusal has to come from
  // reading the file. It is checked without waiting, as no reception may start.
  const QString not_audio = WriteCapture(QStringLiteral("pass.wav"), NumberedCapture(2));
  window_->DecodeAudioFile(not_audio);
  EXPECT_FALSE(window_->Live().IsActive());
  EXPECT_FALSE(StatusLine()->text().isEmpty());
  EXPECT_TRUE(StatusLine()->text().contains(QStringLiteral("pass.wav"))) << StatusLine()->text().toStdString();
  EXPECT_FALSE(window_->AudioMeter().isVisible());
}

TEST_F(AudioWindowTest, AMissingSoundCardEndsTheReceptionWithoutARecording) {
  const QString passes = Path(QStringLiteral("passes"));
  ASSERT_TRUE(QDir().mkpath(passes));
  window_->ReceiveFromSoundCard({.device = QStringLiteral("plughw:77,0"), .modem = Modem::k1200, .record_dir = passes});
  // Before the reception begins there may be no status, and IsActive() alone would not tell "not
  // yet begun" from "ended"; hence both conditions, with the pointer tested first.
  ASSERT_TRUE(livetest::RunUntil([&] { return window_->Live().Status() && !window_->Live().IsActive(); }));
  EXPECT_EQ(window_->Live().Status()->end, ReceptionEnd::kNeverConnected);
  // Without Dire Wolf the line fails before the device is tried: either reason is named.
  const QString shown = StatusLine()->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("plughw:77,0")) || shown.contains(QStringLiteral("direwolf"))) << shown.toStdString();
  EXPECT_TRUE(test::FilesIn(passes).isEmpty());
  EXPECT_FALSE(window_->AudioMeter().isVisible());
  EXPECT_EQ(window_->BeaconCount(), 0);
}

}  // namespace
}  // namespace qib2::uitest
