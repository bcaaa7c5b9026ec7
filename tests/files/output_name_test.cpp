#include "files/output_name.h"

#include <gtest/gtest.h>

namespace qib2 {
namespace {

TEST(OutputPathTest, BaseNameEndsAtTheFirstDotOfTheFileName) {
  struct Case {
    const char* capture;
    const char* csv;
  };
  for (const Case& c :
       {Case{"/data/sat.v2/pass1.kss", "/data/sat.v2/pass1.csv"}, Case{"/logs/pass.2013.kss", "/logs/pass.csv"},
        Case{"/data/pass1", "/data/pass1.csv"}, Case{"/data/.hidden", "/data/.hidden.csv"},
        Case{"/data/.pass.kss", "/data/.pass.csv"}, Case{"pass.txt", "pass.csv"}, Case{"./pass.kss", "./pass.csv"},
        Case{"/my files/Überflug 1.kss", "/my files/Überflug 1.csv"}, Case{"/data/pass.", "/data/pass.csv"}}) {
    EXPECT_EQ(OutputPath(QString::fromUtf8(c.capture), u".csv"), QString::fromUtf8(c.csv)) << c.capture;
  }
  EXPECT_EQ(OutputPath("/logs/pass.2013.kss", u".tlm"), "/logs/pass.tlm");
}

}  // namespace
}  // namespace qib2
