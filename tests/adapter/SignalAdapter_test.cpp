// The signalling adapter against the signalling test server (its own
// program), through the shared signalling SDK.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IVantorSignalSdk.h"
#include "QuvsdkLifecycleExports.h"
#include "VantorSignalSdkImpl.h"
#include "adapter_log_capture.h"
#include "kit_signal_server.h"
#include "login/UserAuth.pb.h"

#ifdef QOR_SIGNAL_SERVER

namespace {

using vantor::IVantorSignalSdk;
constexpr uint32_t kAuthType = 20;
constexpr std::chrono::seconds kWait{60};

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    const unsigned char b = digest[i];
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

bool SameText(std::string a, std::string b) {
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b;
}

// The events with the thread that delivered them.
class Events : public vantor::IVantorSignalEventHandler {
 public:
  void onLoginConnect(int code, unsigned long long) override {
    std::lock_guard<std::mutex> hold(lock_);
    codes.push_back(code);
    threads.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  void onLogout() override {
    std::lock_guard<std::mutex> hold(lock_);
    ++logouts;
    changed_.notify_all();
  }
  bool WaitCode(int code) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kWait, [&] {
      for (int c : codes)
        if (c == code) return true;
      return false;
    });
  }
  bool WaitLogout() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kWait, [&] { return logouts > 0; });
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> codes;                    // guarded by lock_
  std::vector<std::thread::id> threads;      // guarded by lock_
  int logouts = 0;                           // guarded by lock_
};

auth::UserAuthInner AuthBody(const qortest::ServerFrame& frame) {
  auth::UserAuthInner body;
  EXPECT_TRUE(qortest::KitSignalServer::Body(frame, &body));
  return body;
}

// The adapter's handler and default credentials outlive its object: each
// test starts as in a fresh process.
class SignalAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override { vantor::VantorSignalSdkImpl::ResetForTesting(); }
  void TearDown() override { vantor::VantorSignalSdkImpl::ResetForTesting(); }
};

// Before SetAppInfo the settings' credentials sign in; the SDK's bound on
// the user name decides Login; a callback before any handler is dropped.
TEST_F(SignalAdapterTest, SettingsCredentialsSignInAndTheNameBoundIsTheSdks) {
  setenv("KELVANE_APP_ID", "0123456789abcdef0123456789abcdef", 1);
  setenv("KELVANE_APP_TOKEN", "fedcba9876543210fedcba9876543210", 1);
  adaptertest::LogCapture log;
  qortest::KitSignalServer server;
  ASSERT_TRUE(server.Start());
  IVantorSignalSdk* adapter = IVantorSignalSdk::GetIVantorSignalSdk();
  ASSERT_NE(adapter, nullptr);
  ASSERT_EQ(SetAccessServer("127.0.0.1", server.access_port(), false), 0);

  const std::string name65(65, 'n');
  const std::string name66(66, 'n');
  EXPECT_FALSE(adapter->Login(42, name66.c_str(), "second"));
  EXPECT_TRUE(log.Has("VantorSignal Login refused: 170001"));
  ASSERT_TRUE(adapter->Login(42, name65.c_str(), "second"));
  qortest::ServerFrame frame;
  ASSERT_TRUE(server.WaitFor(kAuthType, &frame));
  // The refused attempt sent nothing.
  EXPECT_EQ(server.ReceivedOf(kAuthType).size(), 1u);
  const auth::UserAuthInner body = AuthBody(frame);
  EXPECT_EQ(body.authtype(), 1u);
  EXPECT_EQ(body.username(), name65);
  EXPECT_EQ(body.appid(), "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(SameText(body.sig(), Md5Hex(body.appid() + body.username() + body.timestamp() +
                                          "fedcba9876543210fedcba9876543210")))
      << body.sig();

  // No handler yet: the outcome is logged and dropped.
  ASSERT_GE(log.WaitFor("VantorSignal onConnectState(200)", kWait), 0);
  ASSERT_GE(log.WaitFor("onConnectState: no handler, dropped", kWait), 0);
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("fedcba9876543210fedcba9876543210"), std::string::npos) << line;
  }
  IVantorSignalSdk::CloseIVantorSignalSdk();
  unsetenv("KELVANE_APP_ID");
  unsetenv("KELVANE_APP_TOKEN");
}

// SetAppInfo's credentials sign in; the answers to a sign-in and a logout
// reach the handler on SDK threads; null keeps the handler; the token is never
// logged.
TEST_F(SignalAdapterTest, GivenCredentialsSignInAndTheEventsReachTheHandler) {
  adaptertest::LogCapture log;
  qortest::KitSignalServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.SignIn());  // SetAppInfo("app-kit", "token-kit"), then Login
  qortest::ServerFrame frame;
  ASSERT_TRUE(server.WaitFor(kAuthType, &frame));
  const auth::UserAuthInner body = AuthBody(frame);
  EXPECT_EQ(body.appid(), "app-kit");
  EXPECT_TRUE(SameText(body.sig(), Md5Hex(body.appid() + body.username() + body.timestamp() + "token-kit")));
  EXPECT_TRUE(log.Has("VantorSignal SetAppInfo(app-kit, ***)"));
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("token-kit"), std::string::npos) << line;

  Events events;
  IVantorSignalSdk* adapter = IVantorSignalSdk::GetIVantorSignalSdk();
  adapter->SetEventHandler(&events);
  adapter->SetEventHandler(nullptr);  // keeps `events`
  // The SDK stops before `events` goes, however the test ends.
  struct Close {
    ~Close() {
      IVantorSignalSdk::CloseIVantorSignalSdk();
      vantor::VantorSignalSdkImpl::ResetForTesting();
    }
  } close;
  // A second sign-in's answer comes on an SDK thread.
  ASSERT_TRUE(adapter->Login(43, "bob", "bob"));
  ASSERT_TRUE(events.WaitCode(200));
  {
    std::lock_guard<std::mutex> hold(events.lock_);
    for (const std::thread::id& id : events.threads) EXPECT_NE(id, std::this_thread::get_id());
  }
  // The server's logout answer.
  ASSERT_TRUE(adapter->Logout());
  ASSERT_TRUE(events.WaitLogout());
  EXPECT_TRUE(log.Has("VantorSignal onLogOut("));
  EXPECT_TRUE(log.Has("VantorSignal Logout()"));
}

TEST_F(SignalAdapterTest, DestroyWithoutAnObjectLeavesTheSdkAndCloseStopsIt) {
  adaptertest::LogCapture log;
  ASSERT_NE(IVantorSignalSdk::GetIVantorSignalSdk(), nullptr);
  IVantorSignalSdk::CloseIVantorSignalSdk();
  EXPECT_TRUE(log.Has("VantorSignal CloseIVantorSignalSdk"));
  EXPECT_EQ(IVantorSignalSdk::m_pIVantorSignalSdk, nullptr);
  EXPECT_FALSE(vantor::VantorSignalSdkImpl::Exists());
  EXPECT_EQ(IVantorSignalSdk::GetSDKVersion(), nullptr);

  EXPECT_NE(SetAccessServer("127.0.0.1", 1, false), 0);  // stopped

  // The SDK started by hand stays up through a close without an object.
  ASSERT_EQ(QUVSDK_Initialize(), 0);
  IVantorSignalSdk::CloseIVantorSignalSdk();
  EXPECT_TRUE(log.Has("VantorSignal DestroySdkInstance()"));
  EXPECT_EQ(SetAccessServer("127.0.0.1", 1, false), 0);
  QUVSDK_UnInitialize();
}

}  // namespace

#endif
