#pragma once
// A service core whose file client talks to the cloud platform test server,
// with the callback slots of the file client's reports captured.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "CloudServer.h"
#include "ScriptedHttpPeer.h"
#include "Utility/common/TraceLog.h"
#include "http/FileClient.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

namespace cloudtest {

using namespace std::chrono_literals;
constexpr auto kWait = 30s;

// The server-balance key table both sides share in the tests.
inline const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = {
      "0a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p", "Q1w2E3r4T5y6U7i8O9p0A1s2D3f4G5h6", "zxcvbnmASDFGHJKLqwertyuiop123456",
      "k3y3k3y3k3y3k3y3k3y3k3y3k3y3k3y3", "Mn0pQr1sTu2vWx3yZa4bCd5eFg6hIj7k", "11112222333344445555666677778888",
      "abcdefghijABCDEFGHIJ0123456789ab", "ZZZZyyyyXXXXwwwwVVVVuuuuTTTTssss", "9f8e7d6c5b4a39281706f5e4d3c2b1a0",
      "LmNoPqRsTuVwXyZ0123456789aBcDeFg"};
  return keys;
}

struct NetStat {
  uint32_t id;
  int reason;
  float loss;
  int average, minimum, maximum;
};
struct Describe {
  uint32_t id;
  int reason;
  int code;
  std::string text;
};
struct Answer {
  uint32_t id;
  int reason;
  std::string body;
};

struct Captured {
  std::mutex lock;
  std::vector<Answer> device;      // slot 14
  std::vector<NetStat> net;        // slot 81
  std::vector<Describe> describe;  // slot 82
  std::vector<Answer> rest;        // slot 84
  static Captured& Get() {
    static Captured captured;
    return captured;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    device.clear();
    net.clear();
    describe.clear();
    rest.clear();
  }
};

inline void OnDevice(vantor::ServiceCore*, uint32_t id, int reason) {
  auto& c = Captured::Get();
  std::lock_guard<std::mutex> guard(c.lock);
  c.device.push_back({id, reason, ""});
}
inline void OnNet(vantor::ServiceCore*, uint32_t id, int reason, float loss, int average, int minimum, int maximum,
                  const void*) {
  auto& c = Captured::Get();
  std::lock_guard<std::mutex> guard(c.lock);
  c.net.push_back({id, reason, loss, average, minimum, maximum});
}
inline void OnDescribe(vantor::ServiceCore*, uint32_t id, int reason, int code, const char* text) {
  auto& c = Captured::Get();
  std::lock_guard<std::mutex> guard(c.lock);
  c.describe.push_back({id, reason, code, text != nullptr ? text : ""});
}
inline void OnRest(vantor::ServiceCore*, uint32_t id, int reason, uint64_t, const char*, const char* body) {
  auto& c = Captured::Get();
  std::lock_guard<std::mutex> guard(c.lock);
  c.rest.push_back({id, reason, body != nullptr ? body : ""});
}

inline void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// Waits until `ready` holds, at most kWait.
template <typename Ready>
bool WaitFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline qortest::CloudServer::Options CloudOptions() {
  qortest::CloudServer::Options options;
  options.keys = Keys();
  return options;
}

class CloudCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Captured::Get().Clear();
    qortest::TraceLines::Take();
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
    vantor::TFILEClient::SetServerBalanceKeys(Keys());
    vantor::CoreCallbackTable table{};
    table.slot[14] = vantor::ToCoreSlot(&OnDevice);
    table.slot[81] = vantor::ToCoreSlot(&OnNet);
    table.slot[82] = vantor::ToCoreSlot(&OnDescribe);
    table.slot[84] = vantor::ToCoreSlot(&OnRest);
    AdjustTable(&table);
    core_ = vantor::parlix_core_new(&table, 0, 0, 0);
    core_->parlix_core_set_accessServer("127.0.0.1", cloud_.port(), 0);
    core_->fileClient()->SetFileServerAddress("127.0.0.1", cloud_.port());
    cloud_.AddSecret("app-9", "tok-1");
    cloud_.AddSecret("company", "company-key");
  }
  void TearDown() override {
    cloud_.ReleaseSilences();
    core_->parlix_core_uninit();
    delete core_;
    vantor::TFILEClient::SetServerBalanceKeys({});
    vantor::TFILEClient::SetDefaultTimeOutForTest(0);
    vantor::SetHttpClientCaFile(nullptr);
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
  }
  virtual void AdjustTable(vantor::CoreCallbackTable*) {}

  static bool AnyLineHas(const std::string& part) {
    for (const auto& line : qortest::TraceLines::Take()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The test CA of the process, made once.
  static const qortest::TestCa& Ca() {
    static qortest::TempDir dir;
    static qortest::TestCa ca(dir.path());
    return ca;
  }
  static qortest::CloudServer::Options TlsOptions(const std::string& name) {
    qortest::CloudServer::Options options = CloudOptions();
    EXPECT_TRUE(Ca().Issue(name, "IP:127.0.0.1,DNS:localhost", &options.cert, &options.key));
    return options;
  }

  qortest::CloudServer cloud_{CloudOptions()};
  vantor::ServiceCore* core_ = nullptr;
};

}  // namespace cloudtest
