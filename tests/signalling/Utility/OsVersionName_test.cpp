// The Windows version name over version records of the tests' own.
#include <gtest/gtest.h>

#include <string>

#include "Utility/SdkSystem.h"
#include "win32/sysinfo.h"

namespace {

using qor::win32::OsVersionRecord;

class OsVersionNameTest : public ::testing::Test {
 protected:
  // The record is process-wide. Without the reset, the test of the default record would depend on
  // which test ran before it.
  void TearDown() override { qor::win32::ResetOsVersionRecord(); }
};

TEST_F(OsVersionNameTest, RecordsGiveTheirRowsNameAndCode) {
  constexpr DWORD k9x = VER_PLATFORM_WIN32_WINDOWS;
  constexpr DWORD kNt = VER_PLATFORM_WIN32_NT;
  constexpr BYTE kWs = VER_NT_WORKSTATION;
  constexpr BYTE kSrv = VER_NT_SERVER;
  constexpr WORD kX64 = PROCESSOR_ARCHITECTURE_AMD64;
  constexpr WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
  // The code follows the version number, while the name also depends on the product type, suite,
  // architecture and R2 flag: 5.2 gives code 8 both as XP x64 and as Server 2003. A version 10
  // server and version 11 match no row and give UNKNOWN with code 0. IA64 counts as 64-bit like
  // AMD64.
  const struct {
    OsVersionRecord record;
    std::string name;
    int code;
  } kCases[] = {
      {{k9x, 4, 0, 950, kWs, 0, kX86, false}, "Windows 95 32bit", 1},
      {{k9x, 4, 10, 1998, kWs, 0, kX86, false}, "Windows 98 32bit", 2},
      {{k9x, 4, 90, 3000, kWs, 0, kX86, false}, "Windows Me 32bit", 3},
      {{kNt, 3, 51, 1057, kWs, 0, kX86, false}, "Windows NT 3.51 32bit", 4},
      {{kNt, 4, 0, 1381, kSrv, 0, kX86, false}, "Windows NT 4.0 32bit", 5},
      {{kNt, 5, 0, 2195, kWs, 0, kX86, false}, "Windows 2000 32bit", 6},
      {{kNt, 5, 1, 2600, kWs, VER_SUITE_EMBEDDEDNT, kX86, false}, "Windows XP Embedded 32bit", 7},
      {{kNt, 5, 1, 2600, kWs, 0, kX86, false}, "Windows XP 32bit", 7},
      {{kNt, 5, 2, 3790, kWs, 0, kX64, false}, "Windows XP Pro x64 Edition 64bit", 8},
      {{kNt, 5, 2, 3790, kSrv, 0, kX86, false}, "Windows Server 2003 32bit", 8},
      {{kNt, 5, 2, 3790, kSrv, 0, kX86, true}, "Windows Server 2003 R2 32bit", 8},
      {{kNt, 6, 0, 6000, kWs, 0, kX64, false}, "Windows Vista 64bit", 9},
      {{kNt, 6, 0, 6000, kSrv, 0, kX64, false}, "Windows Server 2008 64bit", 9},
      {{kNt, 6, 1, 7601, kWs, 0, kX64, false}, "Windows 7 64bit", 10},
      {{kNt, 6, 1, 7601, kSrv, 0, kX64, false}, "Windows Server 2008 R2 64bit", 10},
      {{kNt, 6, 2, 9200, kSrv, 0, kX64, false}, "Windows Server 2012  64bit", 11},
      {{kNt, 6, 3, 9600, kWs, 0, kX64, false}, "Windows 8.1 64bit", 12},
      {{kNt, 6, 3, 9600, kSrv, 0, kX64, false}, "Windows Server 2012 r2 64bit", 12},
      {{kNt, 10, 0, 19045, kWs, 0, PROCESSOR_ARCHITECTURE_IA64, false}, "Windows 10 64bit", 13},
      {{kNt, 10, 0, 17763, kSrv, 0, kX64, false}, "UNKNOWN 64bit", 0},
      {{kNt, 11, 0, 1, kWs, 0, kX86, false}, "UNKNOWN 32bit", 0},
  };
  for (const auto& c : kCases) {
    qor::win32::SetOsVersionRecord(c.record);
    // The longest name in the table has 32 characters, so nothing is cut here and the texts
    // compare exactly, spacing included.
    char buffer[64];
    // No row expects -1, so a code that was not written would be noticed.
    int code = -1;
    EXPECT_EQ(0, quvsdk::GetOsVersionName(buffer, sizeof buffer, &code));
    EXPECT_EQ(c.name, buffer);
    EXPECT_EQ(c.code, code) << c.name;
  }
}

TEST_F(OsVersionNameTest, DefaultRecordIsWindowsTenOnX64AndTheBufferIsCut) {
  char buffer[64];
  int code = 0;
  EXPECT_EQ(0, quvsdk::GetOsVersionName(buffer, sizeof buffer, &code));
  EXPECT_STREQ("Windows 10 64bit", buffer);
  EXPECT_GT(code, 8);
  EXPECT_EQ(64, quvsdk::GetNativeBits());
  // A size of 8 leaves seven characters and the terminator. Cutting is not an error: the result is
  // still 0.
  EXPECT_EQ(0, quvsdk::GetOsVersionName(buffer, 8, &code));
  EXPECT_STREQ("Windows", buffer);
  // Preset to a valid code, to show that the refusal of a null buffer still resets the code to 0.
  code = 5;
  EXPECT_EQ(-1, quvsdk::GetOsVersionName(nullptr, 8, &code));
  EXPECT_EQ(0, code);
}

}  // namespace
