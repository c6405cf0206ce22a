// Installing a downloaded server XML: replacement with ".bak", the same
// version, retries after a failed download, and the reconnect it may ask for.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "http/FileClient.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace {

namespace fs = std::filesystem;
using vantor::ServiceCore;

// Server file with a chosen version and one chosen connector. The other entries are fixed, so
// comparing the whole text tells which version a file holds.
std::string Xml(int version, const char* host, int port = 8001) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerAddr version=\"" + std::to_string(version) +
         "\">\n<Connector><server><host>" + host + "</host><port>" + std::to_string(port) +
         "</port></server></Connector>\n"
         "<FileServer><server><host>files.example</host><port>8080</port></server></FileServer>\n"
         "<LVS><server><host>lvs.example</host><port>80</port></server></LVS>\n</ServerAddr>\n";
}

// Starts from an installed file of version 7. The download transport is replaced by one that
// writes next_ to the target at once, and the test itself reports the outcome through Deliver.
class ServerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPrivateCloud("company", "company-key");
    core_.reset(vantor::parlix_core_new(nullptr, 0, 0, 0));
    // Shortens the waits of the download logic so that retries do not slow the test down.
    core_->setServerFileTimingsForTest(1, 1);
    file_ = dir_ / "server.xml";
    qortest::WriteFile(file_, Xml(7, "10.0.0.7"));
    ASSERT_EQ(0, core_->parlix_core_set_ServerArr(file_.c_str(), 5002002, 0));
    uint32_t version = 0;
    // Reading the file this way also stamps version 7 on each record, as reading a downloaded file
    // does.
    ASSERT_EQ(0, core_->parlix_core_read_serverxml(file_.c_str(), &version));
    // Each started download leaves its URL in urls_, so the size of that vector counts the starts.
    // The lambda uses members of the fixture, and TearDown destroys the core before they go.
    core_->fileClient()->SetConfigDownloadTransport(
        [this](uint32_t, const std::string& url, const std::string& target) {
          urls_.push_back(url);
          qortest::WriteFile(target, next_);
          return 0;
        });
  }
  void TearDown() override {
    core_->parlix_core_uninit();
    core_.reset();
    vantor::g_bConnected = false;
    vantor::g_bAuthState = false;
  }

  // Reports the end of the current download with the given reason, 0 for success. The id is read
  // anew on each call, since a retry may run under another one.
  int Deliver(int reason, const ServiceCore::ServerFileRecord& record) {
    return core_->parlix_core_process_ondownload_serverfile(core_->downloadServerFileId(), reason, 0, record);
  }

  std::unique_ptr<ServiceCore> core_;
  qortest::TempDir dir_;
  std::string file_;
  // Content of the next download. It must be set before the download starts, because the transport
  // writes it immediately.
  std::string next_;
  std::vector<std::string> urls_;
};

TEST_F(ServerFileTest, NewerVersionReplacesTheFileAndKeepsBak) {
  ServiceCore::ServerFileRecord record{8, "http://files/server8.xml", 0};
  next_ = Xml(8, "10.0.0.8");
  ASSERT_EQ(0, core_->parlix_core_download_serverfile(8, record.url.c_str(), record));
  ASSERT_NE(0u, core_->downloadServerFileId());
  ASSERT_EQ(0, Deliver(0, record));
  EXPECT_EQ(8u, core_->xmlVersion());
  EXPECT_EQ(Xml(8, "10.0.0.8"), qortest::ReadFile(file_));
  EXPECT_EQ(Xml(7, "10.0.0.7"), qortest::ReadFile(file_ + ".bak"));
  EXPECT_FALSE(fs::exists(file_ + ".tmp"));
  EXPECT_EQ(0u, core_->downloadServerFileId());
  // The version already loaded is not fetched again.
  EXPECT_EQ(0, core_->parlix_core_download_serverfile(8, record.url.c_str(), record));
  // Still one URL: the second call returned 0 without starting a transfer.
  EXPECT_EQ(1u, urls_.size());
}

TEST_F(ServerFileTest, SameVersionReplacesTheListButNotTheFile) {
  const uint32_t loaded = core_->xmlVersion();
  // The record announces version 8, since the loaded version would not be fetched at all, while
  // the file delivered says 7.
  ServiceCore::ServerFileRecord record{loaded + 1, "http://files/x.xml", 0};
  next_ = Xml(static_cast<int>(loaded), "10.9.9.9");
  ASSERT_EQ(0, core_->parlix_core_download_serverfile(record.version, record.url.c_str(), record));
  ASSERT_EQ(0, Deliver(0, record));
  EXPECT_EQ(Xml(7, "10.0.0.7"), qortest::ReadFile(file_));
  EXPECT_FALSE(fs::exists(file_ + ".bak"));
  bool found = false;
  // The address list takes the new connector even though the installed file keeps its old text.
  for (const auto& r : core_->ProxyAddrListSnapshot()) found |= std::string(r.host) == "10.9.9.9";
  EXPECT_TRUE(found);
}

TEST_F(ServerFileTest, FailedDownloadIsRetriedAtMostThreeTimes) {
  ServiceCore::ServerFileRecord record{9, "http://files/9.xml", 0};
  core_->setServerFileRetries(3);
  ASSERT_EQ(0, core_->parlix_core_download_serverfile(9, record.url.c_str(), record));
  // Five failures are reported, but only the first three start another download. The first attempt
  // and 3 retries make the 4 URLs expected below.
  for (int i = 0; i < 5; ++i) Deliver(171251, record);
  EXPECT_EQ(4u, urls_.size());
  EXPECT_EQ(0, core_->serverFileRetries());
  // A download that cannot be started for want of credentials changes nothing.
  setPrivateCloud("company", "");
  EXPECT_EQ(171250, core_->parlix_core_download_serverfile(10, "http://files/10.xml", record));
  EXPECT_EQ(0u, core_->downloadServerFileId());
}

// A signed-in session: a download that asks for it moves the connection
// to the new file's connector once no request waits; one that does not
// leaves the connection where it is.
TEST_F(ServerFileTest, AReconnectingDownloadMovesTheSessionToTheNewConnector) {
  qorpeer::SignalServer next;
  ASSERT_TRUE(next.Start());
  // The flags mark the session as signed in without a real login, which the reconnect needs.
  vantor::g_bConnected = true;
  vantor::g_bAuthState = true;
  vantor::QuvserviceManage* manager = core_->serviceManager();
  next_ = Xml(8, "127.0.0.1", next.port());
  ServiceCore::ServerFileRecord stay{8, "http://files/8.xml", 0};
  ASSERT_EQ(0, core_->parlix_core_download_serverfile(8, stay.url.c_str(), stay));
  ASSERT_EQ(0, Deliver(0, stay));
  // The installed file already names the new port, yet the connection stays, because the last
  // field of the record is 0. The second download uses version 9, as version 8 is now loaded.
  EXPECT_NE(next.port(), manager->servicePort());

  next_ = Xml(9, "127.0.0.1", next.port());
  ServiceCore::ServerFileRecord move{9, "http://files/9.xml", 1};
  ASSERT_EQ(0, core_->parlix_core_download_serverfile(9, move.url.c_str(), move));
  ASSERT_EQ(0, Deliver(0, move));
  // The new address is in place when Deliver returns, so it is read without waiting. The relogin
  // takes its own time and is waited for below.
  EXPECT_EQ("127.0.0.1", manager->serviceAddress());
  EXPECT_EQ(next.port(), manager->servicePort());
  // The relogin goes there.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return next.accepted() >= 1; }, std::chrono::seconds(30)));
}

}  // namespace
