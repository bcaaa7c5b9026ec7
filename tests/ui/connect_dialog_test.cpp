// File > Connect to TNC...: the choice it gives, the choices it refuses, and the last choice
// offered again from the settings.

#include "ui/connect_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace qib2::ui {
namespace {

class ConnectDialogTest : public testing::Test {
 protected:
  template <typename T>
  static T* Field(const ConnectDialog& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no field " << name;
    return found;
  }

  QTemporaryDir dir_;
  QSettings settings_{dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

TEST_F(ConnectDialogTest, OffersTheLastChoiceAgain) {
  {
    ConnectDialog dialog(settings_, nullptr);
    Field<QRadioButton>(dialog, "TncSerial")->setChecked(true);
    Field<QComboBox>(dialog, "TncDevice")->setCurrentText(QStringLiteral("/dev/ttyACM0"));
    Field<QComboBox>(dialog, "TncBaud")->setCurrentText(QStringLiteral("1200"));
    Field<QLineEdit>(dialog, "RecordDir")->setText(dir_.path());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::optional<ReceptionOptions> choice = dialog.Choice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->tnc.Text(), "/dev/ttyACM0 at 1200 baud");
    EXPECT_EQ(choice->record_dir, dir_.path());
    EXPECT_TRUE(choice->reconnect);
  }
  ConnectDialog again(settings_, nullptr);
  EXPECT_TRUE(Field<QRadioButton>(again, "TncSerial")->isChecked());
  EXPECT_EQ(Field<QComboBox>(again, "TncDevice")->currentText(), "/dev/ttyACM0");
  EXPECT_EQ(Field<QComboBox>(again, "TncBaud")->currentText(), "1200");
  EXPECT_EQ(Field<QLineEdit>(again, "RecordDir")->text(), dir_.path());
  EXPECT_FALSE(Field<QLineEdit>(again, "TncHost")->isEnabled());
}

TEST_F(ConnectDialogTest, StartsWithTheConventionalKissPort) {
  ConnectDialog dialog(settings_, nullptr);
  EXPECT_TRUE(Field<QRadioButton>(dialog, "TncTcp")->isChecked());
  EXPECT_EQ(Field<QSpinBox>(dialog, "TncPort")->value(), 8001);
}

struct RefusedCase {
  const char* name;
  std::function<void(const ConnectDialog&, const QString& folder)> fill;
  const char* told;
};

class ConnectDialogRefusalTest : public ConnectDialogTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ConnectDialogRefusalTest, StaysOpenAndSaysWhy) {
  ConnectDialog dialog(settings_, nullptr);
  Field<QLineEdit>(dialog, "RecordDir")->setText(dir_.path());
  GetParam().fill(dialog, dir_.path());
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  QLabel* problem = Field<QLabel>(dialog, "ConnectProblem");
  EXPECT_FALSE(problem->isHidden());
  EXPECT_TRUE(problem->text().contains(QString::fromUtf8(GetParam().told))) << problem->text().toStdString();
  EXPECT_FALSE(settings_.contains(QStringLiteral("live/kind"))) << "a refused choice is not kept";
}

INSTANTIATE_TEST_SUITE_P(Fields, ConnectDialogRefusalTest,
                         testing::Values(RefusedCase{"NoHost",
                                                     [](const ConnectDialog& d, const QString&) {
                                                       d.findChild<QLineEdit*>("TncHost")->clear();
                                                     },
                                                     "host name or address"},
                                         RefusedCase{"BlankInHost",
                                                     [](const ConnectDialog& d, const QString&) {
                                                       d.findChild<QLineEdit*>("TncHost")->setText("tnc host");
                                                     },
                                                     "blank"},
                                         RefusedCase{"BaudNotANumber",
                                                     [](const ConnectDialog& d, const QString&) {
                                                       d.findChild<QRadioButton*>("TncSerial")->setChecked(true);
                                                       d.findChild<QComboBox*>("TncBaud")->setCurrentText("fast");
                                                     },
                                                     "baud rate"},
                                         RefusedCase{"DeviceNotAPath",
                                                     [](const ConnectDialog& d, const QString&) {
                                                       d.findChild<QRadioButton*>("TncSerial")->setChecked(true);
                                                       d.findChild<QComboBox*>("TncDevice")->setCurrentText("ttyUSB0");
                                                     },
                                                     "device's path"},
                                         RefusedCase{"MissingFolder",
                                                     [](const ConnectDialog& d, const QString& folder) {
                                                       d.findChild<QLineEdit*>("RecordDir")->setText(folder + "/missing");
                                                     },
                                                     "is not a folder"}),
                         [](const testing::TestParamInfo<RefusedCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace qib2::ui
