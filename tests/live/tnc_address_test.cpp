#include "live/tnc_address.h"

#include <gtest/gtest.h>

namespace qib2 {
namespace {

struct AddressCase {
  const char* text;
  const char* host;  // nullptr: not a TCP address
  int port;
  const char* device;  // nullptr: not a serial device
  const char* shown;   // what the user reads back; nullptr for a text that is refused
};

class TncAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(TncAddressTest, ParsesOrSaysWhyNot) {
  const AddressCase& c = GetParam();
  const ParsedTncAddress parsed = ParseTncAddress(QString::fromUtf8(c.text), 4800);
  if (c.shown == nullptr) {
    EXPECT_FALSE(parsed.address);
    EXPECT_FALSE(parsed.error.isEmpty());
    return;
  }
  ASSERT_TRUE(parsed.address) << parsed.error.toStdString();
  EXPECT_EQ(parsed.address->Text().toStdString(), c.shown);
  if (c.device != nullptr) {
    EXPECT_TRUE(parsed.address->IsSerial());
    EXPECT_EQ(parsed.address->device.toStdString(), c.device);
    EXPECT_EQ(parsed.address->baud, 4800);
  } else {
    EXPECT_FALSE(parsed.address->IsSerial());
    EXPECT_EQ(parsed.address->host.toStdString(), c.host);
    EXPECT_EQ(parsed.address->port, c.port);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TncAddressTest,
    testing::Values(AddressCase{"127.0.0.1:8001", "127.0.0.1", 8001, nullptr, "127.0.0.1:8001"},
                    AddressCase{"tnc.local:1", "tnc.local", 1, nullptr, "tnc.local:1"},
                    AddressCase{"[::1]:8001", "::1", 8001, nullptr, "[::1]:8001"},
                    AddressCase{"/dev/ttyUSB0", nullptr, 0, "/dev/ttyUSB0", "/dev/ttyUSB0 at 4800 baud"},
                    AddressCase{"/dev/serial/by-id/usb-TNC:if00", nullptr, 0, "/dev/serial/by-id/usb-TNC:if00",
                                "/dev/serial/by-id/usb-TNC:if00 at 4800 baud"},
                    // A device name is shown as it is, never read as a placeholder.
                    AddressCase{"/dev/serial/by-id/usb-%2_TNC", nullptr, 0, "/dev/serial/by-id/usb-%2_TNC",
                                "/dev/serial/by-id/usb-%2_TNC at 4800 baud"},
                    AddressCase{"127.0.0.1", nullptr, 0, nullptr, nullptr}, AddressCase{":8001", nullptr, 0, nullptr, nullptr},
                    AddressCase{"127.0.0.1:0", nullptr, 0, nullptr, nullptr},
                    AddressCase{"127.0.0.1:65536", nullptr, 0, nullptr, nullptr},
                    AddressCase{"127.0.0.1:80x", nullptr, 0, nullptr, nullptr},
                    AddressCase{"::1:8001", nullptr, 0, nullptr, nullptr}, AddressCase{"[::1:8001", nullptr, 0, nullptr, nullptr},
                    AddressCase{"tnc host:8001", nullptr, 0, nullptr, nullptr},
                    AddressCase{"ttyUSB0", nullptr, 0, nullptr, nullptr}));

TEST(TncAddressBaudTest, RefusesABaudRateBelowOne) {
  EXPECT_FALSE(ParseTncAddress(QStringLiteral("/dev/ttyUSB0"), 0).address);
  EXPECT_TRUE(ParseTncAddress(QStringLiteral("/dev/ttyUSB0")).address->baud == kDefaultBaud);
}

}  // namespace
}  // namespace qib2
