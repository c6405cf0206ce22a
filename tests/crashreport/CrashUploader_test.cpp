/*
 * Checks the steps around an upload without a network: which dumps are picked, how they are
 * renamed and their names read back, how marker and configuration files are read, and how the
 * machine text, version text and archive are made. Most tests build a CrashFixture first, which
 * gives them an empty dump folder, a fixed clock and a reset process-wide configuration. Settings
 * made before the fixture would be lost. The tests then call one step directly, or CollectDumps
 * for picking and tagging together, and look at both the result and the files on disk.
 */
#include "CrashUploader.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "CrashTestSupport.h"
#include "DumpName.h"
#include "MachineInfo.h"

namespace {

using crashreport::CrashReportConfig;
using crashreport::CrashUploader;
using crashreport::DumpName;
using crashtest::CrashFixture;

// Keeps the order of the records, so comparing the result checks the collection's order too.
std::vector<std::string> Names(const std::vector<crashreport::DumpRecord>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.name);
  return names;
}

// Both ends of each range are included: an age up to 604800 seconds, which is 7 days, and a size
// from 2097152 to 209715200 bytes, 2 MiB to 200 MiB. The neighbours one second or one byte outside
// are refused.
TEST(CrashDumpSelection, AgeAndSizeBoundsAndTheCapOfFive) {
  CrashFixture fx;
  fx.Dump("week.dmp", 3000000, 604800 + 0, false);
  fx.Dump("stale.dmp", 3000000, 604801);
  fx.Dump("small.dmp", 2097151, 1000);
  fx.Dump("least.dmp", 2097152, 1001);
  fx.Dump("most.dmp", 209715200, 1002);
  fx.Dump("huge.dmp", 209715201, 1003);
  fx.Dump("notes.txt", 3000000, 1004);
  CrashUploader uploader;
  uploader.CollectDumps();
  // Oldest first: 604800, 1002 and 1001 seconds.
  EXPECT_EQ(Names(uploader.dumps()), (std::vector<std::string>{"week.dmp", "most.dmp", "least.dmp"}));
  // Dumps outside the bounds are deleted, not just passed over. A file that isn't a .dmp is left
  // alone.
  EXPECT_FALSE(fx.Exists("stale.dmp"));
  EXPECT_FALSE(fx.Exists("small.dmp"));
  EXPECT_FALSE(fx.Exists("huge.dmp"));
  EXPECT_TRUE(fx.Exists("notes.txt"));
}

TEST(CrashDumpSelection, SixFreshDumpsLeaveTheOldestUntouchedAndOneSecondHoldsOne) {
  CrashFixture fx;
  // The ages run from 5000 seconds for d0 down to 4950 for d5. With twin at 4950 as well, seven
  // files fall on six different seconds.
  for (int i = 0; i < 6; ++i) fx.Dump("d" + std::to_string(i) + ".dmp", 3000000, 5000 - i * 10);
  fx.Dump("twin.dmp", 3000000, 5000 - 50);  // same second as d5
  CrashUploader uploader;
  uploader.CollectDumps();
  // d1 to d4 and one of the pair d5 and twin. Which of the two is taken is left open here.
  ASSERT_EQ(uploader.dumps().size(), 5u);
  for (const auto& name : Names(uploader.dumps())) EXPECT_NE(name, "d0.dmp");
  // Dumps passed over by the cap or for a shared second stay on disk, unlike those out of bounds.
  EXPECT_TRUE(fx.Exists("d0.dmp"));
  EXPECT_TRUE(fx.Exists("twin.dmp"));
}

// A dump less than 600 seconds old is renamed to carry the class context; at exactly 600 it keeps
// its name.
TEST(CrashDumpTagging, RecentDumpsCarryTheClassContext) {
  CrashFixture fx;
  auto& config = CrashReportConfig::GetInstance();
  config.ssoid = "42";
  config.classId = 7;
  config.roler = "student";
  config.appVersion = "2_3_0_15";
  fx.Dump("a1b2c3d4-0000-4000-8000-000000000001.dmp", 3000000, 599);
  fx.Dump("a1b2c3d4-0000-4000-8000-000000000002.dmp", 3000000, 600);
  CrashUploader uploader;
  uploader.CollectDumps();
  // ssoid, class, version, the first three letters of the role and the last write time, 1700000000
  // - 599 = 1699999401.
  const std::string tagged = "42_7_2_3_0_15_stu_" + std::to_string(crashtest::g_now - 599) + ".dmp";
  EXPECT_EQ(Names(uploader.dumps()),
            (std::vector<std::string>{"a1b2c3d4-0000-4000-8000-000000000002.dmp", tagged}));
  EXPECT_TRUE(fx.Exists(tagged));
  EXPECT_FALSE(fx.Exists("a1b2c3d4-0000-4000-8000-000000000001.dmp"));
}

// The ssoid becomes part of a file name, so one with a slash or backslash must not be used. Such a
// dump is left out of the pass and keeps its own name.
TEST(CrashDumpTagging, MarkerTextCannotMoveADumpOutOfItsFolder) {
  CrashFixture fx;
  auto& config = CrashReportConfig::GetInstance();
  for (const char* ssoid : {"../x", "a/b", "a\\b"}) {
    config.ssoid = ssoid;
    fx.Dump("fresh.dmp", 3000000, 10);
    CrashUploader uploader;
    uploader.CollectDumps();
    EXPECT_TRUE(uploader.dumps().empty()) << ssoid;
    EXPECT_TRUE(fx.Exists("fresh.dmp")) << ssoid;
    // Exactly one entry shows that no second file appeared beside the dump.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fx.dump_dir()), {}), 1) << ssoid;
  }
}

TEST(CrashDumpTagging, RenameNeverReplacesAnotherDump) {
  CrashFixture fx;
  auto& config = CrashReportConfig::GetInstance();
  config.ssoid = "1";
  config.appVersion = "1_0_0_1";
  // The name fresh.dmp would get: ssoid 1, class 0, version 1_0_0_1, no role (hence the double
  // underscore) and the stamp 1699999990.
  const std::string taken = "1_0_1_0_0_1__" + std::to_string(crashtest::g_now - 10) + ".dmp";
  fx.Dump(taken, 100, 900000);  // too old to be collected itself
  crashreport::DumpRecord record{"fresh.dmp", crashtest::g_now - 10, 3000000};
  fx.Dump("fresh.dmp", 3000000, 10);
  // Called directly, because a collection would delete the other file for its age before the names
  // could clash.
  EXPECT_FALSE(crashreport::TagDumpWithMarker(record));
  EXPECT_TRUE(fx.Exists("fresh.dmp"));
  // A plain POSIX rename replaces its target silently; the size of 100 bytes shows that this
  // didn't happen.
  EXPECT_EQ(std::filesystem::file_size(fx.dump_dir() + "/" + taken), 100u);
}

// A name is read whole or not at all: a stamp with a semicolon or an ssoid with a letter leaves
// every field empty. The ssoid and the role may be missing from a tagged name, but without a role
// there is no version query either.
TEST(CrashDumpName, ParsesTaggedNamesWhole) {
  struct Case {
    const char* name;
    const char* ssoid;
    const char* class_id;
    const char* version;
    const char* roler;
    const char* query;
  } cases[] = {
      {"42_7_2_3_0_15_stu_900.dmp", "42", "7", "2_3_0_15", "stu", "&version=2_3_0_15&platform=winstu"},
      {"_0_1_2_3_4_tea_5.dmp", "", "0", "1_2_3_4", "tea", "&version=1_2_3_4&platform=wintea"},
      {"42_7_2_3_0_15__900.dmp", "42", "7", "2_3_0_15", "", ""},
      {"0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp", "", "", "", "", ""},
      {"42_7_2_3_0_15_stu_9;00.dmp", "", "", "", "", ""},
      {"x42_7_2_3_0_15_stu_900.dmp", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    DumpName name(c.name);
    EXPECT_EQ(name.Get("ssoid"), c.ssoid) << c.name;
    EXPECT_EQ(name.Get("class_id"), c.class_id) << c.name;
    EXPECT_EQ(name.Get("app_version"), c.version) << c.name;
    EXPECT_EQ(name.Get("roler"), c.roler) << c.name;
    EXPECT_EQ(name.VersionQuery(), c.query) << c.name;
  }
}

// A classid given as a string counts as 0 and a numeric ssoid as empty, while the other fields are
// still read. Without a role nothing is taken. 9007199254740993 is 2^53 + 1, which a double can't
// hold, so it comes out as 9007199254740992.
TEST(CrashMarkFile, ReadsTheClassContextAndKeepsItsText) {
  struct Case {
    const char* text;
    const char* roler;
    std::int64_t class_id;
    const char* ssoid;
  } cases[] = {
      {R"({"roler":"student","classid":7,"ssoid":"42"})", "student", 7, "42"},
      {R"({"roler":"teacher","classid":"7","ssoid":"42"})", "teacher", 0, "42"},
      {R"({"roler":"x","classid":9007199254740993.0,"ssoid":5})", "x", 9007199254740992, ""},
      {R"({"classid":7,"ssoid":"42"})", "", 0, ""},
      {R"({"roler":"student", broken)", "", 0, ""},
      // Nested past the reader's limit (its parser throws there).
      {R"({"roler":"a","x":[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]})", "", 0, ""},
  };
  for (const Case& c : cases) {
    CrashFixture fx;
    fx.WriteMarker(c.text);
    auto& config = CrashReportConfig::GetInstance();
    crashreport::ReadMarkfile(config);
    // The raw text is kept even when it can't be parsed.
    EXPECT_EQ(config.markfileText, c.text);
    EXPECT_EQ(config.roler, c.roler) << c.text;
    EXPECT_EQ(config.classId, c.class_id) << c.text;
    EXPECT_EQ(config.ssoid, c.ssoid) << c.text;
  }
  CrashFixture fx;
  // 26 characters before the padding, 1000 of it and 2 after make 1028 bytes, over the 1023
  // allowed. The text is then dropped whole, not cut short.
  fx.WriteMarker("{\"roler\":\"student\",\"pad\":\"" + std::string(1000, 'x') + "\"}");
  crashreport::ReadMarkfile(CrashReportConfig::GetInstance());
  EXPECT_EQ(CrashReportConfig::GetInstance().markfileText, "");
  EXPECT_EQ(CrashReportConfig::GetInstance().roler, "");
}

// A self-closing element adds no level, and tags in comments, CDATA or quoted values don't count.
// Siblings don't add up: the deepest branch gives 2. Elements left open still count, so "<a><a><a"
// gives 3.
TEST(CrashConfigXml, NestingIsCountedWithoutTheReaderAndBounded) {
  const struct {
    std::string text;
    int depth;
  } cases[] = {
      {"<crash host=\"h\"/>", 0},
      {"<?xml version=\"1.0\"?><!-- <a><b> --><crash host=\"a>b\" auth='/>'/>", 0},
      {"<a><b><c/></b><![CDATA[<d><e>]]></a>", 2},
      {"<a></a><b><c></c></b>", 2},
      {"<a><a><a", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(crashreport::XmlElementDepth(c.text, 1000), c.depth) << c.text;

  // Wraps a second crash element in the given number of levels behind a top-level one. Reading
  // "top" shows that the top-level element is the one used.
  auto nested = [](int depth) {
    std::string text = "<crash host=\"deep\"/>";
    for (int i = 0; i < depth; ++i) text = "<a>" + text + "</a>";
    return "<crash host=\"top\" auth=\"0\"/>" + text;
  };
  CrashFixture fx;
  CrashReportConfig config = CrashReportConfig::Defaults();
  ASSERT_TRUE(crashreport::LoadConfigXmlText(nested(crashreport::kMaxConfigDepth), config));
  EXPECT_EQ(config.host, "top");
  EXPECT_FALSE(config.auth);
  // Back to the defaults, so the checks after the refusal can tell that the record was left
  // untouched.
  config = CrashReportConfig::Defaults();
  EXPECT_FALSE(crashreport::LoadConfigXmlText(nested(crashreport::kMaxConfigDepth + 1), config));
  EXPECT_EQ(config.host, CrashReportConfig::Defaults().host);
  EXPECT_TRUE(config.auth);
  // An unclosed element makes the text unloadable, while several top-level elements and lone
  // carriage returns are accepted.
  EXPECT_FALSE(crashreport::LoadConfigXmlText("<crash host=\"x\">", config));
  EXPECT_TRUE(crashreport::LoadConfigXmlText("<c>\r\n</c>\r<crash host=\"x\"/>", config));
  EXPECT_EQ(config.host, "x");
}

// The host is read as written: references name the characters they stand
// for, with or without a byte order mark and CRLF line ends; a file that is
// not UTF-8 is read byte by byte, as before, its references as the
// characters they name.
TEST(CrashConfigXml, TheHostReadsItsReferencesAsWritten) {
  // The last host holds a raw E9 byte, which is not valid UTF-8: the byte stays as it is and
  // &#x41; still becomes "A". The expected literal is split because \xE9A would be read as a
  // single escape.
  const struct {
    std::string host;
    std::string read;
  } hosts[] = {
      {"https://h.example/&#x4E2D;", "https://h.example/\xE4\xB8\xAD"},                 // …/中
      {"https://h.example/?t=&#x1F600;&amp;x=1", "https://h.example/?t=\xF0\x9F\x98\x80&x=1"},  // …?t=😀&x=1
      {"https://h.example/&#x4E2D;?t=&#x1F600;&amp;x=1", "https://h.example/\xE4\xB8\xAD?t=\xF0\x9F\x98\x80&x=1"},
      {"https://h.example/&#20013;&#233;", "https://h.example/\xE4\xB8\xAD\xC3\xA9"},  // decimal
      {"https://&#x4F8B;&#x3048;.jp/caf&#xE9;", "https://\xE4\xBE\x8B\xE3\x81\x88.jp/caf\xC3\xA9"},
      {"https://h.example/\xE4\xB8\xAD", "https://h.example/\xE4\xB8\xAD"},             // raw UTF-8
      {"https://h.example/caf\xE9&#x41;", "https://h.example/caf\xE9" "A"},                 // Latin-1
  };
  // Each form is combined with each host, 42 texts in all. The two comment forms with non-UTF-8
  // bytes put the whole file on the byte-by-byte path, even when its host is plain ASCII or UTF-8.
  const struct {
    const char* name;
    std::string before;
    std::string eol;
  } forms[] = {
      {"plain", "", "\n"},
      {"BOM", "\xEF\xBB\xBF", "\n"},
      {"BOM and CRLF", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\r\n"},
      {"behind CDATA", "<![CDATA[<crash host=\"cdata\"/>]]>", "\n"},
      {"a Latin-1 byte in a comment", "<!-- caf\xE9 &#x41; -->", "\n"},
      {"a GBK comment", "<!-- \xB4\xED\xCE\xF3 -->", "\r\n"},
  };
  CrashFixture fx;
  for (const auto& form : forms) {
    for (const auto& host : hosts) {
      SCOPED_TRACE(std::string(form.name) + ": " + host.host);
      CrashReportConfig config = CrashReportConfig::Defaults();
      // The line end also falls inside the tag, between the attributes, and autoDelete comes after
      // the host, so a host that ended in the wrong place would spoil it.
      const std::string xml = form.before + form.eol + "<crash host=\"" + host.host + "\"" + form.eol +
                              "  autoDelete=\"0\"/>" + form.eol;
      ASSERT_TRUE(crashreport::LoadConfigXmlText(xml, config));
      EXPECT_EQ(host.read, config.host);
      EXPECT_FALSE(config.autoDelete);
    }
  }
  // 128 levels are read, 129 refused, UTF-8 or not.
  for (const char* host : {"https://h.example/&#x4E2D;", "https://h.example/caf\xE9"}) {
    SCOPED_TRACE(host);
    // The tested host stands first at the top level, so whether the text is UTF-8 is the only
    // thing that varies between the two rounds.
    auto nested = [&](int depth) {
      std::string text = "<crash host=\"deep\"/>";
      for (int i = 0; i < depth; ++i) text = "<a>" + text + "</a>";
      return std::string("<crash host=\"") + host + "\"/>" + text;
    };
    CrashReportConfig config = CrashReportConfig::Defaults();
    EXPECT_TRUE(crashreport::LoadConfigXmlText(nested(crashreport::kMaxConfigDepth), config));
    EXPECT_NE(config.host, CrashReportConfig::Defaults().host);
    config = CrashReportConfig::Defaults();
    EXPECT_FALSE(crashreport::LoadConfigXmlText(nested(crashreport::kMaxConfigDepth + 1), config));
    EXPECT_EQ(config.host, CrashReportConfig::Defaults().host);
  }
}

TEST(CrashMachineInfo, DescribesTheMachineAsStyledJson) {
  CrashFixture fx;
  auto& config = CrashReportConfig::GetInstance();
  config.markfileText = R"({"roler":"student"})";
  crashreport::BuildMachineInfo(config);
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(config.machineInfo, root)) << config.machineInfo;
  EXPECT_GE(root["NumberOfProcessors"].asUInt(), 1u);
  // Processors that are online, which can be fewer than those configured.
  EXPECT_EQ(root["NumberOfProcessors"].asUInt(), static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_TRUE(root["OS_Version"].isString());
  EXPECT_EQ(root["userinfo"].asString(), config.markfileText);
  EXPECT_GT(root["total_physical_memory_mb"].asUInt64(), 0u);
  EXPECT_LE(root["free_physical_memory_mb"].asUInt64(), root["total_physical_memory_mb"].asUInt64());
  EXPECT_LE(root["percent_memory_use"].asUInt(), 100u);
  // The text is laid out over lines with tab indents, not packed into one.
  EXPECT_EQ(config.machineInfo.rfind("{\n\t\"", 0), 0u);
  EXPECT_EQ(crashreport::JoinAddresses({"192.168.1.20", "10.0.0.5"}), "192.168.1.20,10.0.0.5");
}

TEST(CrashVersion, ReadsTheVersionBlockBesideTheReporter) {
  // The launcher stand-in beside the tests carries the version 5.1.0.12.
  EXPECT_EQ(crashreport::ReadFileVersionText("uikit_test_launcher.exe"), "5_1_0_12");
  // A program that can't be found gives four zeros, not an empty text.
  EXPECT_EQ(crashreport::ReadFileVersionText("no_such_program.exe"), "0_0_0_0");
  CrashFixture fx;
  auto& config = CrashReportConfig::GetInstance();
  // Set before the query is built, since the query takes the role from the configuration.
  config.roler = "student";
  crashreport::SetVersionQuery(config, "2_3_0_15", "win");
  EXPECT_EQ(config.versionQuery, "&version=2_3_0_15&platform=winstudent");
  EXPECT_EQ(config.appVersion, "2_3_0_15");
}

// Runs LoadConfig in a folder holding the given config.xml (none when null).
std::string LoadIn(const char* xml) {
  // The working directory belongs to the whole process, so it is saved and put back before the
  // temporary folder goes away.
  qortest::TempDir cwd;
  if (xml) qortest::WriteFile(cwd / "config.xml", xml);
  char saved[4096];
  EXPECT_NE(getcwd(saved, sizeof(saved)), nullptr);
  EXPECT_EQ(chdir(cwd.path().c_str()), 0);
  testing::internal::CaptureStdout();
  CrashUploader::GetInstance().LoadConfig();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chdir(saved), 0);
  return out;
}

// The switches are read as leading whole numbers: "2" and "-3x" are on, "0", "no" and even "true"
// are off. A missing attribute keeps its default, and a crash element inside another element is
// ignored.
TEST(CrashConfig, CrashElementOfConfigXml) {
  struct Case {
    const char* xml;
    const char* message;
    const char* host;
    bool auto_delete;
    bool auth;
  } cases[] = {
      {nullptr, "Error. Open config faild = 2\n", "https://default.test:443", true, true},
      {"<crash host=", "Error. Load config faild = 0\n", "https://default.test:443", true, true},
      {"<crash host=\"http://h:1\" auth=\"1\" autoDelete=\"2\"/>", "", "http://h:1", true, true},
      {"<crash auth=\"true\" autoDelete=\"0\"/>", "", "https://default.test:443", false, false},
      {"<crash auth=\"yes\" autoDelete=\"no\"/>", "", "https://default.test:443", false, false},
      {"<crash host=\"\" autoDelete=\"-3x\"/>", "", "", true, true},
      {"<config><crash host=\"http://nested:1\" auth=\"0\"/></config>", "", "https://default.test:443", true, true},
  };
  // Set before the loop, because each round's fixture resets the configuration and the defaults
  // for host and key come from these variables.
  setenv("QOR_CLOUD_ENDPOINT", "https://default.test:443", 1);
  setenv("QOR_CLOUD_APPKEY", "0123456789abcdef0123456789abcdef", 1);
  for (const Case& c : cases) {
    CrashFixture fx;
    const std::string out = LoadIn(c.xml);
    const auto& config = CrashReportConfig::GetInstance();
    EXPECT_EQ(out, c.message) << (c.xml ? c.xml : "(none)");
    EXPECT_EQ(config.host, c.host) << (c.xml ? c.xml : "(none)");
    EXPECT_EQ(config.autoDelete, c.auto_delete) << (c.xml ? c.xml : "(none)");
    EXPECT_EQ(config.auth, c.auth) << (c.xml ? c.xml : "(none)");
    EXPECT_EQ(config.uploadPath, "/Lumaroom/AppKey/0123456789abcdef0123456789abcdef/BusinessSystem/PulvarCrashLog");
    // Neither the key nor the secret is ever printed.
    EXPECT_EQ(out.find(config.appKey), std::string::npos);
    EXPECT_EQ(out.find(config.appSecret), std::string::npos);
  }
  unsetenv("QOR_CLOUD_ENDPOINT");
  unsetenv("QOR_CLOUD_APPKEY");
}

TEST(CrashArchive, OneDeflatedEntryWithTheDumpsBytesAndTheZeroDate) {
  CrashFixture fx;
  // The extra 12345 bytes keep the size from being a round multiple of a block, so a mishandled
  // last piece would show.
  const std::string dump = fx.Dump("42_7_2_3_0_15_stu_900.dmp", 2097152 + 12345, 100, true);
  crashreport::UploadTask task;
  ASSERT_EQ(crashreport::PrepareDump(task, "42_7_2_3_0_15_stu_900.dmp"), 0);
  // On disk .zip takes the place of .dmp, while the name sent to the server keeps both endings.
  EXPECT_EQ(task.zipPath, fx.dump_dir() + "/42_7_2_3_0_15_stu_900.zip");
  EXPECT_EQ(task.dumpPath, dump);
  EXPECT_EQ(std::system(("unzip -tq '" + task.zipPath + "' > /dev/null").c_str()), 0);
  qortest::TempDir out;
  ASSERT_EQ(std::system(("unzip -q '" + task.zipPath + "' -d '" + out.path() + "'").c_str()), 0);
  EXPECT_EQ(qortest::ReadFile(out / "42_7_2_3_0_15_stu_900.dmp"), qortest::ReadFile(dump));
  const std::string zip = qortest::ReadFile(task.zipPath);
  // 30 bytes is the fixed part of a zip entry's local header, which holds the fields checked
  // below.
  ASSERT_GT(zip.size(), 30u);
  EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(static_cast<unsigned char>(zip[8]), 8);  // deflate
  // Both fields are little-endian. Date 0x0020 has year bits 0 (1980), month 1 and day 0, so the
  // archive carries no real time.
  EXPECT_EQ(zip.substr(10, 4), std::string("\x00\x00\x20\x00", 4));  // DOS time 0, date 0x0020

  // A missing dump gives -1 and a printed line, and leaves no empty archive behind.
  crashreport::UploadTask missing;
  testing::internal::CaptureStdout();
  EXPECT_EQ(crashreport::PrepareDump(missing, "gone.dmp"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "open zip file failure\n");
  EXPECT_FALSE(fx.Exists("gone.zip"));
}

}  // namespace
