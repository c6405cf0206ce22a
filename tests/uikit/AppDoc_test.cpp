/*
 * Checks how AppDocIml turns a config.xml, or none at all, into the settings its getters return.
 * Each test has its own temporary folder: Load writes the XML there and then builds the object on
 * that folder, so the file is in place before construction. Tests without a file pin the built-in
 * values, while those with one show which settings replace a default and which add to a built-in
 * list.
 */
#include "AppDoc.h"

#include <gtest/gtest.h>

#include "qortest_temp_dir.h"

namespace {

using client::AppDocIml;
using client::WindowSetting;

// A module folder holding the given config.xml (none when empty).
class AppDocTest : public ::testing::Test {
 protected:
  // Empty xml writes nothing and removes nothing, so a file from an earlier call in the same test
  // would still be there.
  std::unique_ptr<AppDocIml> Load(const std::string& xml) {
    if (!xml.empty()) qortest::WriteFile(dir_ / "config.xml", xml);
    return std::make_unique<AppDocIml>(dir_.path() + "/");
  }
  std::string module() const { return dir_.path() + "/"; }
  qortest::TempDir dir_;
};

TEST_F(AppDocTest, DefaultsWithoutAFile) {
  auto doc = Load("");
  EXPECT_FALSE(doc->IsConfigLoaded());
  EXPECT_EQ(doc->GetMainUrl(), module() + "res/login/index.html");
  EXPECT_EQ(doc->GetModulePath(), module());
  WindowSetting login;
  ASSERT_TRUE(doc->GetWindowSetting(doc->GetMainUrl(), login));
  EXPECT_EQ(login.width, 700);
  EXPECT_EQ(login.height, 420);
  EXPECT_EQ(login.type, "QOR_LOGIN");
  EXPECT_EQ(doc->GetTransitionPage(), "student/index.html#/transition");
  EXPECT_EQ(doc->GetServerPort(), 443);
  EXPECT_EQ(doc->GetIsRecord(), 1);
  EXPECT_TRUE(doc->GetCdnPushUse());
  EXPECT_EQ(doc->GetCdnPushAppName(), "live");
  EXPECT_EQ(doc->GetMobiAppId(), "184");
  EXPECT_EQ(doc->GetAppToken(), "7b41c03e95d2f8a6e17c4b09d3e5a286");
  EXPECT_EQ(doc->GetCdnPushKey(), "5d0b93e7a1c64f28b7e30d9c1a6f25b4");
  ASSERT_EQ(doc->GetPlugins().size(), 1u);
  EXPECT_EQ(doc->GetPlugins()[0], std::make_pair(std::string("Vispen.dll;"), std::string("application/x-ppapi-tavla")));
  EXPECT_FALSE(doc->GetUseCanvas());
  // Storing 0 turns the getter from false to true, so the number is not read as zero meaning off.
  doc->SetUseCanvas(0);
  EXPECT_TRUE(doc->GetUseCanvas());
  doc->SetEnterParams(nullptr);
  EXPECT_EQ(doc->GetEnterParams(), "");
  doc->SetEnterParams("{\"a\":1}");
  EXPECT_EQ(doc->GetEnterParams(), "{\"a\":1}");
}

// An entry matches when its text occurs anywhere in the address, with other text allowed before
// and after. x/login/index.html#/timetable contains the text of both login entries, so the
// timetable entry has to stand before the plain login one; in the reverse order it would get 700
// by 420 instead of 1000 by 600.
TEST_F(AppDocTest, WindowTableLookupsTakeTheFirstMatch) {
  auto doc = Load("");
  struct Case {
    const char* url;
    const char* type;
    int width, height;
  } cases[] = {
      {"x/login/index.html#/timetable", "QOR_TIMETABLE", 1000, 600},
      {"x/login/index.html", "QOR_LOGIN", 700, 420},
      {"student/index.html#/transition?appId=1", "QOR_ROOM_STUDENT", 1280, 720},
      {"http://h/room/index.html", "QOR_ROOM_TEACHER", 1112, 720},
      {"check/index.html", "QOR_HARD_CHECK", 800, 500},
  };
  for (const Case& c : cases) {
    WindowSetting s;
    ASSERT_TRUE(doc->GetWindowSetting(c.url, s)) << c.url;
    EXPECT_EQ(s.type, c.type) << c.url;
    EXPECT_EQ(s.width, c.width) << c.url;
    EXPECT_EQ(s.height, c.height) << c.url;
  }
  WindowSetting none;
  EXPECT_FALSE(doc->GetWindowSetting("other/page.html", none));
}

TEST_F(AppDocTest, ReadsEverySetting) {
  auto doc = Load(R"(<?xml version="1.0" encoding="utf-8"?>
<mainurl>room/index.html</mainurl>
<TestMode>1</TestMode>
<UITestMode>0</UITestMode>
<IsRecord> -3xyz</IsRecord>
<UseCanvas>2</UseCanvas>
<WithControls>1</WithControls>
<AgoraSDK>no</AgoraSDK>
<speedlimit type="download" kbpersec="512"/>
<mobi><URL>https://m/</URL><AppID>9</AppID><AppKey>mk</AppKey></mobi>
<business_info><AppToken>tok</AppToken><AppID>aid</AppID><ServerIP>10.0.0.1</ServerIP>
  <ServerPort>8443</ServerPort><DisplayBoardURL>http://b/</DisplayBoardURL></business_info>
<IsDisplayBoard>0</IsDisplayBoard>
<UseH5Tavla>0</UseH5Tavla>
<plugins><p file="A.dll;" type="application/a"/><q file="B.dll;" type="application/b"/></plugins>
<window_setting><w url="login/index.html" title="t" width="1" height="2">QOR_X</w>
  <w url="extra/page.html" title="Extra">QOR_EXTRA</w><w url="bare/page.html" width="10" height="20"/></window_setting>
<userinfo_url>https://u/</userinfo_url>
<IsResize>1</IsResize>
<CdnPush><Use>2</Use><Key>ck</Key><Host>push.h</Host><AppName>app</AppName></CdnPush>
)");
  // The text has many elements at top level and no single root, yet it loads.
  ASSERT_TRUE(doc->IsConfigLoaded());
  EXPECT_EQ(doc->GetMainUrl(), module() + "res/room/index.html");
  EXPECT_EQ(doc->GetTestMode(), "1");
  // Leading blanks and a sign are accepted and reading stops at the first other character, so "
  // -3xyz" gives -3.
  EXPECT_EQ(doc->GetIsRecord(), -3);
  EXPECT_TRUE(doc->GetUseCanvas());
  EXPECT_EQ(doc->GetWithControls(), "1");
  EXPECT_EQ(doc->GetAgoraSDK(), "no");
  // The file gives kilobytes per second and the getter bytes: 512 * 1024 = 524288.
  EXPECT_EQ(doc->GetDownloadSpeedLimit(), 524288);
  EXPECT_EQ(doc->GetMobiUrl(), "https://m/");
  EXPECT_EQ(doc->GetMobiAppId(), "9");
  EXPECT_EQ(doc->GetMobiAppKey(), "mk");
  EXPECT_EQ(doc->GetAppToken(), "tok");
  EXPECT_EQ(doc->GetAppId(), "aid");
  EXPECT_EQ(doc->GetServerIp(), "10.0.0.1");
  EXPECT_EQ(doc->GetServerPort(), 8443);
  EXPECT_EQ(doc->GetDisplayBoardUrl(), "http://b/");
  EXPECT_EQ(doc->GetIsDisplayBoard(), 0);
  EXPECT_EQ(doc->GetUseH5Tavla(), 0);
  // The two listed plugins follow the built-in one, 1 + 2 = 3, and the element names p and q make
  // no difference.
  ASSERT_EQ(doc->GetPlugins().size(), 3u);
  EXPECT_EQ(doc->GetPlugins()[2].first, "B.dll;");
  EXPECT_EQ(doc->GetUserInfoUrl(), "https://u/");
  EXPECT_EQ(doc->GetIsResize(), 1);
  EXPECT_TRUE(doc->GetCdnPushUse());
  EXPECT_EQ(doc->GetCdnPushKey(), "ck");
  EXPECT_EQ(doc->GetCdnPushHost(), "push.h");
  EXPECT_EQ(doc->GetCdnPushAppName(), "app");

  WindowSetting s;
  ASSERT_TRUE(doc->GetWindowSetting("login/index.html", s));
  EXPECT_EQ(s.type, "QOR_LOGIN");  // the built-in entry comes first
  ASSERT_TRUE(doc->GetWindowSetting("a/extra/page.html", s));
  EXPECT_EQ(s.type, "QOR_EXTRA");
  EXPECT_EQ(s.title, "Extra");
  EXPECT_EQ(s.width, 1112);  // no size given
  ASSERT_TRUE(doc->GetWindowSetting("bare/page.html", s));
  EXPECT_EQ(s.type, "");
  EXPECT_EQ(s.width, 10);
}

TEST_F(AppDocTest, NumbersAndSwitchesReadLeniently) {
  struct Case {
    const char* xml;
    // A port that is present but not a number gives 0, not the default 443 that the rows without
    // the element expect. The speed counts only for type download, and 99999999 * 1024 =
    // 102399998976 does not fit a 32-bit int, so that row expects 0.
    int port, speed;
    // Use is on for 2 as well as when it is missing, and off for 0 and for text that is not a
    // number.
    bool cdn;
  } cases[] = {
      {"<business_info><ServerPort>abc</ServerPort></business_info>", 0, 0, true},
      {"<business_info><ServerPort> 81x</ServerPort></business_info>", 81, 0, true},
      {"<CdnPush><Use>0</Use></CdnPush>", 443, 0, false},
      {"<CdnPush><Use>2</Use></CdnPush>", 443, 0, true},
      {"<CdnPush><Use>off</Use></CdnPush>", 443, 0, false},
      {"<speedlimit type=\"upload\" kbpersec=\"512\"/>", 443, 0, true},
      {"<speedlimit type=\"download\" kbpersec=\"99999999\"/>", 443, 0, true},
  };
  for (const Case& c : cases) {
    auto doc = Load(c.xml);
    EXPECT_EQ(doc->GetServerPort(), c.port) << c.xml;
    EXPECT_EQ(doc->GetDownloadSpeedLimit(), c.speed) << c.xml;
    EXPECT_EQ(doc->GetCdnPushUse(), c.cdn) << c.xml;
  }
}

TEST_F(AppDocTest, DomainAndRedirectsShapeTheMainUrl) {
  // A domain takes the place of the module folder and its res/ part.
  auto with_domain = Load("<domain>https://pages.example</domain>");
  EXPECT_EQ(with_domain->GetMainUrl(), "https://pages.example/login/index.html");

  auto redirected = Load(R"(<mainurl>login/index.html#/timetable</mainurl>
<redirect><r url="login/index.html" redirect="https://srv/login/v2.html"/></redirect>)");
  EXPECT_EQ(redirected->GetMainUrl(), "https://srv/login/v2.html#/timetable");
  std::string other = "room/index.html";
  // ApplyRedirect edits its argument in place; without a match it returns false and leaves the
  // text alone.
  EXPECT_FALSE(redirected->ApplyRedirect(other));
  EXPECT_EQ(other, "room/index.html");
  // The redirected page keeps the login entry's size and type, after all others.
  const auto& table = redirected->GetWindowTable();
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table.back().url, "https://srv/login/v2.html");
  EXPECT_EQ(table.back().type, "QOR_LOGIN");
  EXPECT_EQ(table.back().width, 700);

  auto empty_key = Load(R"(<redirect><r redirect="https://t/"/></redirect>)");
  std::string url = "a/b.html";
  // The r element has no url, and empty text is found at the start of any address, so the target
  // goes in front of a/b.html and nothing is removed.
  EXPECT_TRUE(empty_key->ApplyRedirect(url));
  EXPECT_EQ(url, "https://t/a/b.html");
  EXPECT_EQ(empty_key->GetWindowTable().back().type, "QOR_TIMETABLE");
}

TEST_F(AppDocTest, SwitchedOffWindowTableAndNestedElements) {
  auto off = Load("<SettingWindow>0</SettingWindow>");
  WindowSetting s;
  for (const char* url : {"login/index.html", "student/index.html", "check/index.html"}) {
    EXPECT_FALSE(off->GetWindowSetting(url, s)) << url;
  }
  auto nested = Load("<config><mainurl>room/index.html</mainurl><SettingWindow>0</SettingWindow></config>");
  // Settings are read at the top level only. Wrapped in a config element they are passed over,
  // though the file counts as loaded, so the default page and the window table stay in force.
  EXPECT_TRUE(nested->IsConfigLoaded());
  EXPECT_EQ(nested->GetMainUrl(), module() + "res/login/index.html");
  EXPECT_TRUE(nested->GetWindowSetting("login/index.html", s));

  // One unclosed tag discards the whole text, including the well-formed mainurl before it.
  auto broken = Load("<mainurl>room/index.html</mainurl><unclosed>");
  EXPECT_FALSE(broken->IsConfigLoaded());
  EXPECT_EQ(broken->GetMainUrl(), module() + "res/login/index.html");
}

TEST_F(AppDocTest, SecretsComeFromTheEnvironmentWhenSet) {
  setenv("QOR_BUSINESS_APPTOKEN", "env-secret", 1);
  setenv("QOR_CDNPUSH_KEY", "env-push", 1);
  auto doc = Load("<CdnPush><Key>file-push</Key></CdnPush>");
  // The variables are cleared before the getters run, so the values must have been taken during
  // construction; clearing them here also keeps them from later tests.
  unsetenv("QOR_BUSINESS_APPTOKEN");
  unsetenv("QOR_CDNPUSH_KEY");
  EXPECT_EQ(doc->GetAppToken(), "env-secret");
  EXPECT_EQ(doc->GetCdnPushKey(), "file-push");  // the file still wins
  EXPECT_EQ(doc->GetAppId(), "3e9d70b1c4f6a25e8b0cd71e5c8b6d27");
}

TEST_F(AppDocTest, TheNewestObjectIsTheProcesssConfiguration) {
  auto doc = Load("");
  // The static accessor hands back the very object that Load made, so doc has to stay alive while
  // it is used.
  EXPECT_EQ(client::AppDoc::GetInstance(), doc.get());
  EXPECT_EQ(client::AppDoc::GetInstance()->GetMainUrl(), doc->GetMainUrl());
}

}  // namespace
