// The client handler in a browser process inside the test: page messages,
// popups, keyboard, loads, certificates, quota, context menus, dialogs,
// toasts and the local file scheme.

#include <gtest/gtest.h>

#include <filesystem>

#include "browser_host_fixture.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/client_handler.h"
#include "cef/cefclient/browser/file_dialogs.h"
#include "cef/cefclient/browser/scheme_handler.h"

namespace {

using client::ClientHandler;
using client::RootWindow;
using qortest::Sent;

// Runs the handler against real windows of the browser host. Messages come in as if from a page's
// renderer; the results are read from the scripts recorded here, the messages sent back to the
// renderer and the state of the windows.
class ClientHandlerTest : public qortest::BrowserHostTest {
 protected:
  void SetUp() override {
    BrowserHostTest::SetUp();
    // The save dialog remembers the filter chosen in earlier tests.
    client::DialogMaker::ResetForTesting();
    // The observer captures this fixture, so it has to be removed before the fixture goes away.
    // Each script is kept with its browser's identifier, which lets a test tell which window got a
    // toast.
    qor::cef::SetScriptObserver([this](CefRefPtr<CefBrowser> browser, const CefString& code, const CefString&) {
      scripts_.emplace_back(browser->GetIdentifier(), code);
    });
  }
  // The hooks go first: the dialog providers set by tests hold references to those tests' locals,
  // and nothing during the base teardown may call into them.
  void TearDown() override {
    qor::cef::SetScriptObserver(nullptr);
    qor::cef::SetFileDialogProvider(nullptr);
    qor::win32::SetOpenFileDialogProvider(nullptr);
    BrowserHostTest::TearDown();
  }
  // A page message from the window's renderer.
  bool Message(CefRefPtr<RootWindow> window, const std::string& name, const std::string& arg = "") {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    // An empty argument leaves the list empty instead of storing an empty string, so a test can
    // send a message with no argument at all.
    if (!arg.empty()) message->GetArgumentList()->SetString(0, arg);
    const bool handled = qor::cef::DeliverProcessMessage(window->GetBrowser(), message);
    // One turn of the loop runs what the handler has posted, so a caller can often check straight
    // away. Effects that need more turns are awaited with PumpUntil. The result says whether the
    // handler claimed the message, not whether it acted on it.
    CefDoMessageLoopWork();
    return handled;
  }
  size_t Loads(CefRefPtr<RootWindow> window) { return LoadEnds(window); }
  std::vector<std::pair<int, std::string>> scripts_;
};

// The three texts ask the user to close the live page first, to close the device check page first,
// and to end the current live lesson before entering a new one. They are compared byte for byte
// inside the toast script.
const char kRoomOpen[] = "请先关闭直播页面";
const char kCheckOpen[] = "请先关闭设备检测页面";
const char kInClass[] = "您已经在直播课程中，进入新的课程前，请先结束直播中的课程";

TEST_F(ClientHandlerTest, ScaleFactorReachesTheRendererAtEveryFrameLoadEnd) {
  // 144 dots per inch against the standard 96 gives the factor 1.5 expected below. It is set
  // before the start, so the window is created with it.
  qor::win32::SetScreenDpi(144);
  Start();
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/login/index.html");
  auto scales = SentNamed("SetDeviceScaleFactor");
  ASSERT_EQ(scales.size(), 1u);  // stored before the browser existed, sent at the load's end
  EXPECT_EQ(scales[0].args->GetSize(), 1u);
  EXPECT_EQ(scales[0].args->GetDouble(0), 1.5);
  // The load end of a subframe sends the factor again, so a frame that arrives late gets it too.
  qor::cef::SimulateFrameLoadEnd(window->GetBrowser(), "other", "http://x/", 200);
  EXPECT_EQ(SentNamed("SetDeviceScaleFactor").size(), 2u);
}

// Every navigation is written to the framework's log at info level, when
// that log takes info lines.
TEST_F(ClientHandlerTest, NavigationsGoToTheFrameworkLogAtInfo) {
  Start();
  OpenLoaded("/m/res/login/index.html");
  const std::string log = FrameworkLog();
  EXPECT_NE(log.find(":INFO:client_handler.cpp("), std::string::npos) << log;
  EXPECT_NE(log.find("] OnBeforeBrowse file:///m/res/login/index.html\n"), std::string::npos) << log;
}

// Walks through the closing rules in one session, so each step relies on the windows the one
// before left open: the classroom blocks the login page, then the device check blocks the
// timetable, and at last nothing blocks.
TEST_F(ClientHandlerTest, CloseWindowRulesByPageType) {
  Start();
  // Login with a classroom open: a toast, nothing closes.
  CefRefPtr<RootWindow> login = OpenLoaded("/m/res/login/index.html");
  CefRefPtr<RootWindow> room = OpenLoaded("/m/res/room/index.html");
  // The message counts as handled although the close is refused.
  EXPECT_TRUE(Message(login, "CloseWindow"));
  ASSERT_EQ(scripts_.size(), 1u);
  EXPECT_EQ(scripts_[0].first, login->GetBrowser()->GetIdentifier());
  EXPECT_EQ(scripts_[0].second, std::string("toast('") + kRoomOpen + "');");
  EXPECT_EQ(manager()->GetRootWindows().size(), 2u);

  // The classroom: "onWindowClose" [0] = 1, then it closes.
  const int room_id = room->GetBrowser()->GetIdentifier();
  // The page is told before its window goes. The notice can be checked at once, while the window
  // needs further turns of the loop to disappear.
  EXPECT_TRUE(Message(room, "CloseWindow"));
  auto notices = SentNamed("onWindowClose");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].browser, room_id);
  EXPECT_EQ(notices[0].args->GetInt(0), 1);
  EXPECT_TRUE(PumpUntil([&] { return manager()->GetRootWindows().size() == 1u; }));

  // Timetable with the device check open: a toast; the device check closes alone.
  CefRefPtr<RootWindow> timetable = OpenLoaded("/m/res/login/index.html#/timetable");
  CefRefPtr<RootWindow> check = OpenLoaded("/m/res/check/index.html");
  // Forgets the classroom toast, so the count below covers the timetable's toast alone.
  scripts_.clear();
  EXPECT_TRUE(Message(timetable, "CloseWindow"));
  ASSERT_EQ(scripts_.size(), 1u);
  EXPECT_EQ(scripts_[0].second, std::string("toast('") + kCheckOpen + "');");
  EXPECT_TRUE(Message(check, "CloseWindow"));
  EXPECT_FALSE(IsWindow(check->GetWindowHandle()));
  // Login and timetable remain; closing the device check takes no other window along.
  EXPECT_EQ(manager()->GetRootWindows().size(), 2u);

  // Login alone: everything closes and the loop quits.
  EXPECT_TRUE(Message(login, "CloseWindow"));
  // The timetable is still open at this point and closes together with the login page, since
  // neither a classroom nor a device check is left to refuse it.
  EXPECT_TRUE(PumpUntil([&] { return manager()->GetRootWindows().empty(); }));
  EXPECT_TRUE(LoopQuits());
}

// The open classroom does not hold this close back, as it would for the login page: a page whose
// type is empty skips those rules.
TEST_F(ClientHandlerTest, CloseWindowFromAPageOfNoTypeClosesEverything) {
  Start();
  CefRefPtr<RootWindow> room = OpenLoaded("/m/res/room/index.html");
  CefRefPtr<RootWindow> other = OpenLoaded("/m/res/elsewhere.html");
  EXPECT_EQ(other->GetWinType(), "");
  EXPECT_FALSE(Message(other, "closeWindow"));  // names are exact
  EXPECT_TRUE(Message(other, "CloseWindow"));
  EXPECT_TRUE(PumpUntil([&] { return manager()->GetRootWindows().empty(); }));
}

TEST_F(ClientHandlerTest, WindowCommandsRefreshAndFocus) {
  Start();
  CefRefPtr<RootWindow> room = OpenLoaded("/m/res/room/index.html");
  CefRefPtr<RootWindow> timetable = OpenLoaded("/m/res/login/index.html#/timetable");
  // The window commands below depend on this order of opening: they must reach the timetable
  // although the classroom sends them.
  ASSERT_EQ(manager()->GetActiveRootWindow(), timetable);  // shown last

  // Refresh reloads a classroom only.
  const size_t room_loads = Loads(room), timetable_loads = Loads(timetable);
  EXPECT_TRUE(Message(timetable, "onRefreshClient"));
  // The message is claimed, but the timetable's load count stays where it was; only the
  // classroom's goes up by one.
  EXPECT_EQ(Loads(timetable), timetable_loads);
  EXPECT_TRUE(Message(room, "onRefreshClient"));
  EXPECT_TRUE(PumpUntil([&] { return Loads(room) == room_loads + 1; }));

  // Window commands act on the active window, whoever sends them.
  EXPECT_FALSE(Message(room, "MaxmizeWindow"));
  EXPECT_TRUE(IsZoomed(timetable->GetWindowHandle()));
  // The window commands return false and yet take effect, so the result alone does not show
  // whether a command ran. The spelling of the names is part of the protocol with the pages.
  EXPECT_FALSE(Message(room, "MinmizeWindow"));
  EXPECT_TRUE(IsIconic(timetable->GetWindowHandle()));
  EXPECT_FALSE(Message(room, "RestoreWindow"));
  EXPECT_FALSE(IsIconic(timetable->GetWindowHandle()));

  CefRefPtr<CefProcessMessage> focus = CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged");
  focus->GetArgumentList()->SetBool(0, true);
  EXPECT_TRUE(qor::cef::DeliverProcessMessage(room->GetBrowser(), focus));
}

// A popup's address is compared with the open windows first. The same page with another query (c=2
// against c=1) is another lesson and is refused with a toast; the identical address brings up the
// existing window; an unrelated address gets a window of its own.
TEST_F(ClientHandlerTest, PopupTable) {
  Start();
  CefRefPtr<RootWindow> opener = OpenLoaded("/m/res/check/index.html");
  CefRefPtr<RootWindow> room = OpenLoaded("/m/res/room/index.html?c=1");
  // Read back from the frame, so the address has the exact form the handler compares.
  const std::string room_url = room->GetBrowser()->GetMainFrame()->GetURL();
  CefPopupFeatures features;

  // Another lesson of the same application: a toast in the opener, no popup.
  EXPECT_EQ(qor::cef::SimulatePopup(opener->GetBrowser(), "file:///m/res/room/index.html?c=2#/x", features), nullptr);
  ASSERT_EQ(scripts_.size(), 1u);
  EXPECT_EQ(scripts_[0].first, opener->GetBrowser()->GetIdentifier());
  EXPECT_EQ(scripts_[0].second, std::string("toast('") + kInClass + "');");

  // The same lesson: the classroom is shown normal (its saved size, centred).
  EXPECT_EQ(qor::cef::SimulatePopup(opener->GetBrowser(), room_url, features), nullptr);
  RECT rect;
  GetWindowRect(room->GetWindowHandle(), &rect);
  EXPECT_EQ(rect.right - rect.left, 1112);
  // Still the one toast from before: showing the same lesson again is silent.
  EXPECT_EQ(scripts_.size(), 1u);

  // An unrelated page opens a popup window, without controls by default.
  features.width = 300;
  // In the popup features a size counts only when its flag is set as well.
  features.widthSet = true;
  CefRefPtr<CefBrowser> popup = qor::cef::SimulatePopup(opener->GetBrowser(), "http://other/page.html", features);
  ASSERT_TRUE(popup);
  // Lets the new browser be attached to its window before the window is looked up.
  CefDoMessageLoopWork();
  CefRefPtr<RootWindow> popup_window = manager()->GetWindowForBrowser(popup->GetIdentifier());
  ASSERT_TRUE(popup_window);
  EXPECT_EQ(qor::win32::GetClassNameUtf8(popup_window->GetWindowHandle()), "cef_qor");
  // The browser has to sit inside the popup's frame window and not float as a top-level window.
  EXPECT_EQ(GetParent(popup->GetHost()->GetWindowHandle()), popup_window->GetWindowHandle());
  bool has_edit = false;
  EnumChildWindows(
      popup_window->GetWindowHandle(),
      [](HWND child, LPARAM found) {
        *reinterpret_cast<bool*>(found) |= qor::win32::GetClassNameUtf8(child) == "EDIT";
        // TRUE keeps the enumeration going over all children. The lambda captures nothing because
        // it is passed as a plain function pointer, so the flag travels through the LPARAM, and
        // the |= keeps an earlier hit.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&has_edit));
  EXPECT_FALSE(has_edit);
}

TEST_F(ClientHandlerTest, PopupsHaveControlsWhenConfigured) {
  Start("<WithControls>1</WithControls>");
  CefRefPtr<RootWindow> timetable = OpenLoaded("/m/res/login/index.html#/timetable");
  // Minimized first, so that the check below proves the window was really restored.
  ShowWindow(timetable->GetWindowHandle(), SW_SHOWMINIMIZED);
  // The timetable's application: shown normal instead of a popup.
  EXPECT_EQ(qor::cef::SimulatePopup(timetable->GetBrowser(), "file:///m/res/login/index.html#/timetable?x=1",
                                    CefPopupFeatures()),
            nullptr);
  EXPECT_FALSE(IsIconic(timetable->GetWindowHandle()));

  CefRefPtr<CefBrowser> popup = qor::cef::SimulatePopup(timetable->GetBrowser(), "http://other/", CefPopupFeatures());
  ASSERT_TRUE(popup);
  CefDoMessageLoopWork();
  HWND popup_hwnd = manager()->GetWindowForBrowser(popup->GetIdentifier())->GetWindowHandle();
  bool has_edit = false;
  EnumChildWindows(
      popup_hwnd,
      [](HWND child, LPARAM found) {
        *reinterpret_cast<bool*>(found) |= qor::win32::GetClassNameUtf8(child) == "EDIT";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&has_edit));
  // The address box of the controls is an EDIT child, which the default popup in the test before
  // lacks.
  EXPECT_TRUE(has_edit);
}

TEST_F(ClientHandlerTest, DeveloperToolsShortcut) {
  Start();
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/login/index.html");
  CefRefPtr<CefBrowser> browser = window->GetBrowser();
  CefKeyEvent key;
  key.windows_key_code = 0x50;
  EXPECT_FALSE(qor::cef::SimulateKeyEvent(browser, key));  // no modifiers held
  qor::win32::SetKeyDown(VK_CONTROL, true);
  qor::win32::SetKeyDown(VK_SHIFT, true);
  // With the caret in an editable field the keys are left to the page, even with both modifiers
  // held.
  key.focus_on_editable_field = true;
  EXPECT_FALSE(qor::cef::SimulateKeyEvent(browser, key));
  key.focus_on_editable_field = false;
  EXPECT_TRUE(qor::cef::SimulateKeyEvent(browser, key));
  CefDoMessageLoopWork();
  CefRefPtr<CefBrowser> tools = qor::cef::GetDevTools(browser);
  ASSERT_TRUE(tools);
  CefRefPtr<RootWindow> tools_window = manager()->GetWindowForBrowser(tools->GetIdentifier());
  ASSERT_TRUE(tools_window);
  // The tools get a root window of their own and are counted like other windows.
  EXPECT_EQ(manager()->GetRootWindows().size(), 2u);
  EXPECT_EQ(qor::win32::GetWindowRegion(tools_window->GetWindowHandle()), nullptr);  // keeps its frame

  // The second time the open tools come to the front.
  SetForegroundWindow(window->GetWindowHandle());
  EXPECT_TRUE(qor::cef::SimulateKeyEvent(browser, key));
  CefDoMessageLoopWork();
  // The same browser and an unchanged window count show that the second press reuses the tools
  // instead of opening another set.
  EXPECT_EQ(qor::cef::GetDevTools(browser), tools);
  EXPECT_EQ(manager()->GetRootWindows().size(), 2u);
  EXPECT_EQ(GetForegroundWindow(), tools_window->GetWindowHandle());
}

TEST_F(ClientHandlerTest, FrameLoadsErrorsCertificatesQuotaAndMenus) {
  Start();
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/login/index.html");
  CefRefPtr<CefBrowser> browser = window->GetBrowser();

  qor::cef::SimulateFrameLoadEnd(browser, "testpaper", "http://x/paper", 404);
  qor::cef::SimulateFrameLoadEnd(browser, "something", "http://x/other", 404);
  auto status = SentNamed("iframeloadstatu");
  // Two frames ended with 404, but only the one named "testpaper" is reported to the page, with
  // its name, address and status.
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].args->GetString(0), "testpaper");
  EXPECT_EQ(status[0].args->GetString(1), "http://x/paper");
  EXPECT_EQ(status[0].args->GetInt(2), 404);

  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  const std::string before = qor::cef::GetLoadedString(frame);  // the missing page's own error page
  // An aborted load (-3) must leave the shown page alone, as happens when a navigation is replaced
  // by another. The code -999 has no name, so its error page says UNKNOWN and still shows the
  // number.
  qor::cef::SimulateLoadError(browser, -3, "http://x/aborted");
  EXPECT_EQ(qor::cef::GetLoadedString(frame), before);
  qor::cef::SimulateLoadError(browser, -999, "http://x/odd");
  EXPECT_NE(qor::cef::GetLoadedString(frame).find("Error: UNKNOWN (-999)</body>"), std::string::npos);
  EXPECT_EQ(frame->GetURL(), "http://x/odd");

  // The issuer is left unset on purpose of the table: its row must show a blank entry instead of
  // failing on the missing principal.
  CefRefPtr<CefX509Certificate> cert = CefX509Certificate::Create();
  cert->subject = CefX509CertPrincipal::Create("host.example");
  const unsigned char serial[] = {1, 2, 3};
  cert->serial_number = CefBinaryValue::Create(serial, sizeof(serial));
  // The fields run year, month, day of week, day of month, hour, minute, second, millisecond. The
  // day of week, 0 here, does not appear in the text.
  cert->valid_start = CefTime{2021, 3, 0, 5, 9, 7, 3, 0};
  cert->der = CefBinaryValue::Create("der", 3);
  cert->pem = CefBinaryValue::Create("pem", 3);
  // False refuses the load, and the frame gets a page that describes the certificate.
  EXPECT_FALSE(qor::cef::SimulateCertificateError(browser, -202, "https://host.example/",
                                                  CefSSLInfo::Create(CERT_STATUS_AUTHORITY_INVALID, cert)));
  const std::string page = qor::cef::GetLoadedString(frame);
  EXPECT_NE(page.find("<h3>Page failed to load.</h3>URL: <a href=\"https://host.example/\">https://host.example/</a>"
                      "<br/>Error: ERR_CERT_AUTHORITY_INVALID (-202)<br/><h3>X.509 Certificate Information:</h3>"),
            std::string::npos)
      << page;
  // Binary fields are shown in Base64: the serial bytes 1, 2, 3 split into the six-bit values 0,
  // 16, 8, 3, which are A, Q, I, D.
  EXPECT_NE(page.find("<tr><td>Status</td><td>CERT_STATUS_AUTHORITY_INVALID<br/></td></tr>"
                      "<tr><td>Subject</td><td>host.example</td></tr><tr><td>Issuer</td><td>&nbsp;</td></tr>"
                      "<tr><td>Serial #*</td><td>AQID</td></tr><tr><td>Valid Start</td><td>March 5, 2021 09:07:03"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("DER Encoded*"), page.rfind("DER Encoded*"));  // no issuer chain: one row
  EXPECT_NE(page.find("</table> * Displayed value is base64 encoded.</body></html>"), std::string::npos);

  // The limit itself is granted; 20971521, one byte over 20 MiB, is refused.
  EXPECT_EQ(qor::cef::SimulateQuotaRequest(browser, client::kMaxQuotaBytes), 1);
  EXPECT_EQ(qor::cef::SimulateQuotaRequest(browser, 20971521), 0);

  // Menus on a page, frame or link come out empty, whereas an editable field keeps its two
  // entries.
  EXPECT_EQ(qor::cef::SimulateContextMenu(browser, CM_TYPEFLAG_PAGE, 3), 0u);
  EXPECT_EQ(qor::cef::SimulateContextMenu(browser, CM_TYPEFLAG_FRAME | CM_TYPEFLAG_LINK, 2), 0u);
  EXPECT_EQ(qor::cef::SimulateContextMenu(browser, CM_TYPEFLAG_PAGE, 0), 0u);
  EXPECT_EQ(qor::cef::SimulateContextMenu(browser, CM_TYPEFLAG_EDITABLE, 2), 2u);
  // Print is carried out by the handler itself; a false result leaves the command to the
  // framework.
  EXPECT_TRUE(qor::cef::SimulateContextMenuCommand(browser, MENU_ID_PRINT));
  EXPECT_FALSE(qor::cef::SimulateContextMenuCommand(browser, MENU_ID_RELOAD));

  EXPECT_FALSE(qor::cef::SimulateProtocolExecution(browser, "spotify:track:1"));
}

TEST(ErrorPages, NamesTimesAndStatusBits) {
  EXPECT_EQ(ClientHandler::TimeText(CefTime{2021, 3, 0, 5, 9, 7, 3, 0}), "March 5, 2021 09:07:03");
  // Month 13 has no name, so the text starts with "Invalid " instead of reading past the month
  // table.
  EXPECT_EQ(ClientHandler::TimeText(CefTime{2021, 13, 0, 5, 9, 7, 3, 0}).substr(0, 8), "Invalid ");
  // The first moment of 1970 stands for a date that was not given.
  EXPECT_EQ(ClientHandler::TimeText(CefTime{1970, 1, 0, 1, 0, 0, 0, 0}), "Unspecified");
  EXPECT_EQ(ClientHandler::CertStatusText(0x20), "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION<br/>");
  // A bit without a name adds nothing, and an empty result becomes a blank table cell. Several
  // known bits are listed one after another, each with its own line break.
  EXPECT_EQ(ClientHandler::CertStatusText(0x200), "&nbsp;");
  EXPECT_EQ(ClientHandler::CertStatusText(0x1 | 0x100000),
            "CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_CT_COMPLIANCE_FAILED<br/>");
  EXPECT_EQ(ClientHandler::Base64Text(nullptr), "&nbsp;");
  EXPECT_EQ(ClientHandler::Base64Text(CefBinaryValue::Create("ab", 2)), "YWI=");
  // The named codes have gaps: -213 has a name while its neighbour -212 does not.
  const std::pair<int, const char*> names[] = {{0, "ERR_NONE"}, {-2, "ERR_FAILED"}, {-213, "ERR_CERT_END"},
                                               {-501, "ERR_INSECURE_RESPONSE"}, {-1, "UNKNOWN"}, {-212, "UNKNOWN"}};
  for (const auto& [code, name] : names) EXPECT_EQ(ClientHandler::ErrorCodeName(code), name) << code;
  const std::string page = ClientHandler::ErrorPageHtml("u", -6, "");
  // Searched from "Error: " onward, because the break in front of that word belongs to each error
  // page.
  EXPECT_EQ(page.find("<br/>", page.find("Error: ")), std::string::npos);  // no extra information
  // A failed URL is shown as text: it cannot add markup or script.
  const std::string hostile = ClientHandler::ErrorPageHtml("qorfile:///x\"><script>a('&')</script>", -6, "");
  EXPECT_EQ(hostile.find("<script"), std::string::npos);
  // The visible link text keeps every character of the address, with quotes, angle brackets,
  // ampersand and apostrophes written as entities.
  EXPECT_NE(hostile.find("qorfile:///x&quot;&gt;&lt;script&gt;a(&#39;&amp;&#39;)&lt;/script&gt;</a>"),
            std::string::npos);
}

// The order matters. With apostrophes first, the backslash added to "it's" would itself be
// doubled, giving it\\'s, and the apostrophe would end the script's string early.
TEST(Toast, EscapesBackslashesThenApostrophes) {
  // Inserted text is not searched again; otherwise replacing "a" with "aa" would never finish. An
  // empty search text leaves the input as it is.
  EXPECT_EQ(client::ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(client::ReplaceAll("x", "", "y"), "x");
  struct Case {
    const char* text;
    const char* script;
  } cases[] = {
      {"it's", R"(toast('it\'s');)"},
      {R"(a\b)", R"(toast('a\\b');)"},
      {R"(\')", R"(toast('\\\'');)"},
  };
  for (const Case& c : cases) {
    // For a backslash followed by an apostrophe, the first pass doubles the backslash and the
    // second puts one before the apostrophe: three backslashes, then the apostrophe.
    std::string escaped = client::ReplaceAll(client::ReplaceAll(c.text, "\\", "\\\\"), "'", "\\'");
    EXPECT_EQ("toast('" + escaped + "');", c.script) << c.text;
  }
}

TEST_F(ClientHandlerTest, OpenAndSaveDialogs) {
  Start();
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/room/index.html");
  const std::string chosen = dir_ / "slides.pdf";
  std::string filter_text;
  qor::win32::SetOpenFileDialogProvider([&](const OPENFILENAMEW& dialog, std::string& path) {
    // The filter is a list of strings separated by NULs. Building the wide string from the bare
    // pointer stops at the first NUL, so only the label is compared.
    filter_text = qor::win32::WideToUtf8(std::wstring(dialog.lpstrFilter));
    // Unexpected dialog settings are answered like a cancel, and the missing reply then fails the
    // test.
    if (dialog.Flags != 0x8100C || dialog.nMaxFile != 260) return false;
    path = chosen;
    return true;
  });
  EXPECT_TRUE(Message(window, "SelectFileMessage"));
  auto selected = SentNamed("SelectFileMessage");
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].args->GetString(0), chosen);
  EXPECT_EQ(filter_text, "PDF,PPT Files (*.pdf;*.ppt;*.pptx)");
  qor::win32::SetOpenFileDialogProvider([](const OPENFILENAMEW&, std::string&) { return false; });
  EXPECT_TRUE(Message(window, "SelectFileMessage"));
  // Cancelling the Open dialog sends nothing: the count still holds only the first choice.
  EXPECT_EQ(SentNamed("SelectFileMessage").size(), 1u);

  std::vector<qor::cef::FileDialogRequest> requests;
  // The first answer picks filter 1 and a path; the second has no path, as when the user cancels.
  std::vector<qor::cef::FileDialogAnswer> answers{{1, {dir_ / "board.pdf"}}, {1, {}}};
  qor::cef::SetFileDialogProvider([&](const qor::cef::FileDialogRequest& request) {
    requests.push_back(request);
    // The request is stored first, so the count less one is this dialog's index. There must be one
    // answer for each dialog the test opens.
    qor::cef::FileDialogAnswer answer = answers[requests.size() - 1];
    return answer;
  });
  EXPECT_FALSE(Message(window, "onSaveBlackBoard", "board"));
  EXPECT_FALSE(Message(window, "onSaveBlackBoard"));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].mode, FILE_DIALOG_SAVE | FILE_DIALOG_OVERWRITEPROMPT_FLAG);
  EXPECT_EQ(requests[0].title, "saveTavla");
  EXPECT_EQ(requests[0].default_file_path, "board");
  EXPECT_EQ(requests[0].accept_filters, std::vector<CefString>{"PDF Files|.pdf"});
  EXPECT_EQ(requests[0].selected_accept_filter, 0);
  EXPECT_EQ(requests[1].selected_accept_filter, 1);  // the first dialog's choice
  EXPECT_EQ(requests[1].default_file_path, "");
  auto saved = SentNamed("onSaveBlackBoardRender");
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].args->GetString(0), dir_ / "board.pdf");
  // Unlike the Open dialog, a cancelled save does report back, with an empty path.
  EXPECT_EQ(saved[1].args->GetString(0), "");
}

TEST_F(ClientHandlerTest, LocalFileSchemeServesOnlyKnownFiles) {
  Start();
  // Empties the registry before the handlers are registered, so no folder or file allowed by an
  // earlier test is still served.
  client::LocalFileRegistry::Get().Clear();
  client::RegisterSchemeHandlers();
  std::string course = client::GetCourseFolder();
  ASSERT_FALSE(course.empty());
  if (course.back() != '/') course += '/';
  // The names each try one rule: a space that arrives as %20, no extension, a dot in the folder
  // name only, an extension without a known type, and a file outside the course folder.
  qortest::WriteFile(course + "a b.png", "PNG");
  qortest::WriteFile(course + "readme", "R");
  qortest::WriteFile(course + "c.2020/file", "F");
  qortest::WriteFile(course + "x.unknownext", "U");
  qortest::WriteFile(dir_ / "outside/secret.txt", "S");

  auto fetch = [](const std::string& url, std::string* mime) -> std::string {
    CefRefPtr<CefResourceHandler> handler = qor::cef::ResolveSchemeRequest(url);
    // A refused or missing file gives no handler. The type then keeps its former value, so it is
    // checked only after a successful fetch.
    if (!handler) return "<none>";
    *mime = handler->GetMimeType();
    return handler->ReadAll();
  };
  std::string mime;
  EXPECT_EQ(fetch("qorfile://" + course + "a%20b.png", &mime), "PNG");
  EXPECT_EQ(mime, "image/png");
  EXPECT_EQ(fetch("qorfile://" + course + "readme", &mime), "R");
  EXPECT_EQ(mime, "document");
  EXPECT_EQ(fetch("qorfile://" + course + "c.2020/file", &mime), "F");
  // The dot belongs to the folder "c.2020", so the file counts as having no extension and gets the
  // fallback type.
  EXPECT_EQ(mime, "document");
  EXPECT_EQ(fetch("qorfile://" + course + "x.unknownext", &mime), "U");
  EXPECT_EQ(mime, "document");
  EXPECT_EQ(fetch("qorfile://" + course + "missing.png", &mime), "<none>");
  // The path begins with the course folder but climbs out of it, so comparing the beginning of the
  // raw text would not be enough.
  EXPECT_EQ(fetch("qorfile://" + course + "../../outside/secret.txt", &mime), "<none>");
  const std::string secret = dir_ / "outside/secret.txt";
  EXPECT_EQ(fetch("qorfile://" + secret, &mime), "<none>");

  // Chosen in the Open dialog, the file may be shown.
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/room/index.html");
  qor::win32::SetOpenFileDialogProvider([&](const OPENFILENAMEW&, std::string& path) {
    path = secret;
    return true;
  });
  Message(window, "SelectFileMessage");
  // The same address was refused a moment ago; choosing the file in the dialog is what makes it
  // available.
  EXPECT_EQ(fetch("qorfile://" + secret, &mime), "S");
  EXPECT_EQ(mime, "text/plain");
}

TEST_F(ClientHandlerTest, ClientCertificateWithoutAMatchSelectsNone) {
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("ssl-client-certificate", "mine");
  Start();
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/login/index.html");
  CefRefPtr<CefX509Certificate> other = CefX509Certificate::Create();
  other->subject = CefX509CertPrincipal::Create("other");
  CefRefPtr<CefX509Certificate> mine = CefX509Certificate::Create();
  mine->subject = CefX509CertPrincipal::Create("mine");
  // The switch names the subject to look for. It belongs to the second certificate offered, so the
  // answer is index 1, counted from 0, and not simply the first in the list.
  EXPECT_EQ(qor::cef::SimulateSelectClientCertificate(window->GetBrowser(), {other, mine}), 1);
  EXPECT_EQ(qor::cef::SimulateSelectClientCertificate(window->GetBrowser(), {other}), -3);
}

TEST_F(ClientHandlerTest, DownloadsDragsFocusResizeAndRedirects) {
  // Moves the documents folder into the test's own directory, which makes the suggested download
  // path predictable. It stays set until that path has been checked.
  setenv("XDG_DOCUMENTS_DIR", (dir_ / "docs").c_str(), 1);
  Start(R"(<redirect><r url="login/index.html" redirect="http://h/l/"/></redirect>)");
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/check/index.html");
  CefRefPtr<CefBrowser> browser = window->GetBrowser();

  CefString path;
  bool dialog = false;
  ASSERT_TRUE(qor::cef::SimulateDownload(browser, "a.png", &path, &dialog));
  EXPECT_EQ(path, dir_ / "docs/a.png");
  EXPECT_TRUE(dialog);
  unsetenv("XDG_DOCUMENTS_DIR");

  EXPECT_TRUE(qor::cef::SimulateDragEnter(browser));
  // A draggable strip of 100 by 30 at the top left. The hit test takes screen coordinates, hence
  // the window's corner plus 5, which lies within the strip and must count as caption so that the
  // system moves the window.
  qor::cef::SimulateDraggableRegions(browser, {{CefRect(0, 0, 100, 30), true}});
  CefDoMessageLoopWork();
  RECT at;
  GetWindowRect(window->GetWindowHandle(), &at);
  EXPECT_EQ(SendMessageW(window->GetWindowHandle(), WM_NCHITTEST, 0, MAKELPARAM(at.left + 5, at.top + 5)), HTCAPTION);

  EXPECT_FALSE(qor::cef::SimulateSetFocus(browser));  // no "no-activate": focus is taken
  qor::cef::SimulateFullscreen(browser, true);         // changes nothing
  // The page asks for a width of 100, which is raised to 200, while the height of 300 is kept.
  EXPECT_TRUE(qor::cef::SimulateAutoResize(browser, CefSize(100, 300)));
  CefDoMessageLoopWork();
  GetWindowRect(window->GetWindowHandle(), &at);
  // The window around a client of at least 200 pixels' width.
  RECT expected{0, 0, 200, 300};
  // Adds the frame for the window's present style, because the requested size is that of the
  // client area and GetWindowRect measures the whole window.
  AdjustWindowRectEx(&expected, static_cast<DWORD>(GetWindowLongPtrW(window->GetWindowHandle(), GWL_STYLE)), FALSE, 0);
  EXPECT_EQ(at.right - at.left, expected.right - expected.left);
  EXPECT_EQ(at.bottom - at.top, expected.bottom - expected.top);

  // The match from the configuration replaces the address up to the end of the file name, and the
  // query is carried over. An address that matches no entry passes unchanged.
  EXPECT_EQ(qor::cef::SimulateResourceLoad(browser, "file:///m/res/login/index.html?x=1"), "http://h/l/?x=1");
  EXPECT_EQ(qor::cef::SimulateResourceLoad(browser, "http://other/a.js"), "http://other/a.js");
}

}  // namespace
