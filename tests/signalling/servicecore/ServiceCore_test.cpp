/*
 * Exercises the core's address list, its server and error-code XML files, the access-server
 * answer, and the compression, cipher, proxy and failover functions, without any network peer.
 * Each test gets a new core whose hooks for keep-alive, LVS and file server record their calls in
 * globals that SetUp clears. A test fills the address list by hand or from an XML file, makes a
 * choice or reports a failure, and then reads the outcome from the return code, the out
 * parameters, the service manager, the file client or the recorded hook calls. Files are written
 * to a temporary directory owned by the fixture.
 */
#include "servicecore/ServiceCore.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/Base64.h"
#include "call/QuvCallStateMachine.h"
#include "http/FileClient.h"
#include "Utility/common/TraceLog.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"

namespace {

using vantor::ServiceCore;
using vantor::ServiceCoreProxyAddr;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// One call of an address hook, with 79 for the LVS hook and 80 for the file-server hook. The calls
// are kept in order, and tests check which hook was told first.
struct SlotCall {
  int slot;
  std::string host;
  int port;
};
// Global because the hooks are plain functions and cannot carry a pointer to the fixture.
std::vector<SlotCall> g_slotCalls;
std::vector<std::pair<int, int>> g_keepAliveCalls;

// A null host is recorded as an empty string.
void RecordLvs(ServiceCore*, const char* host, int port) { g_slotCalls.push_back({79, host ? host : "", port}); }
void RecordFile(ServiceCore*, const char* host, int port) { g_slotCalls.push_back({80, host ? host : "", port}); }
void RecordKeepAlive(ServiceCore*, int on, int interval) { g_keepAliveCalls.emplace_back(on, interval); }

// The core is held by a unique_ptr so that a test can drop it early, as the last test does before
// it opens a second one.
class ServiceCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_slotCalls.clear();
    g_keepAliveCalls.clear();
    // Zero-initialised, so slots that are not set below stay null.
    vantor::CoreCallbackTable table{};
    table.slot[vantor::kSlotKeepAliveHook] = vantor::ToCoreSlot(&RecordKeepAlive);
    table.slot[vantor::kSlotLvsForDownload] = vantor::ToCoreSlot(&RecordLvs);
    table.slot[vantor::kSlotFileServerForUpload] = vantor::ToCoreSlot(&RecordFile);
    core_.reset(vantor::parlix_core_new(&table, 0, 0, 0));
  }

  // Appends one record to the end of the list. The order of the calls is therefore the list order
  // that the rotation and selection tests count on. A host too long for the record is cut by
  // snprintf.
  void Add(uint32_t type, const char* host, int port, uint8_t priority = 0) {
    ServiceCoreProxyAddr record;
    record.type = type;
    std::snprintf(record.host, sizeof record.host, "%s", host);
    record.port = port;
    record.priority = priority;
    core_->ProxyAddrListAppend(record);
  }

  std::unique_ptr<ServiceCore> core_;
  qortest::TempDir dir_;
};

// Server file of version 7 with two connectors. The first host has spaces around it to test
// trimming, and only the second connector gets priority 2. The LVS section can be left out, with
// the file-server section still following.
std::string ServerXml(bool with_lvs, bool with_priority) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerAddr version=\"7\">\n<Connector>\n";
  xml += "<server><host> 10.0.0.1 </host><port>8001</port>" +
         std::string(with_priority ? "<priority>0</priority>" : "") + "</server>\n";
  xml += "<server><host>10.0.0.2</host><port>8002</port>" + std::string(with_priority ? "<priority>2</priority>" : "") +
         "</server>\n</Connector>\n";
  if (with_lvs) xml += "<LVS><server><host>lvs.example</host><port>80</port></server></LVS>\n";
  xml += "<FileServer><server><host>files.example</host><port>8080</port></server></FileServer>\n</ServerAddr>\n";
  return xml;
}

TEST_F(ServiceCoreTest, ConnectorRotationUsesEachConnectorThreeTimesThenRunsOut) {
  Add(vantor::kServerConnector, "A", 1);
  // A record of another kind between the connectors, which the rotation has to pass over.
  Add(vantor::kServerFile, "F", 9);
  Add(vantor::kServerConnector, "B", 2);
  Add(vantor::kServerConnector, "C", 3);
  std::string picked;
  for (int i = 0; i < 9; ++i) {
    std::string host;
    int port = 0;
    uint32_t tries = 0;
    ASSERT_EQ(0, core_->ProxyConnnectorListSelect(&host, &port, &tries));
    // The reported try number runs 1, 2, 3 for each connector and starts at 1 again with the next
    // one: i = 2 gives 3, i = 3 gives 1.
    EXPECT_EQ(static_cast<uint32_t>(i % 3 + 1), tries);
    picked += host;
  }
  EXPECT_EQ("AAABBBCCC", picked);
  std::string host = "unchanged";
  // After 3 x 3 picks the list is used up. The call must fail without touching the host, and it
  // accepts null for outputs the caller does not need.
  EXPECT_EQ(vantor::ERR_CORE_NO_CONNECTOR, core_->ProxyConnnectorListSelect(&host, nullptr, nullptr));
  EXPECT_EQ("unchanged", host);
  // Clearing the counts makes the list usable again from its first connector.
  core_->ClearConnectorListRetryCount();
  EXPECT_EQ(0, core_->ProxyConnnectorListSelect(&host, nullptr, nullptr));
  EXPECT_EQ("A", host);
}

// Runs each selection policy against one fixed list. Random choice is only tested where at most
// one record matches, since the result is otherwise not predictable.
TEST_F(ServiceCoreTest, SelectionPolicies) {
  // Connectors: priority 0, 2, 0. LVS: one. File servers: none.
  Add(vantor::kServerConnector, "c0", 1, 0);
  Add(vantor::kServerConnector, "c2", 2, 2);
  Add(vantor::kServerConnector, "c0b", 3, 0);
  Add(vantor::kServerLvs, "lvs", 4, 0);
  struct Row {
    const char* name;
    // A pointer to member, so that one loop can call all the policies.
    int (ServiceCore::*select)(std::string*, int*, uint32_t);
    uint32_t kind;
    int result;
    const char* host;
  };
  // The priority policy returns 0 even when no record is preferred and then leaves the outputs as
  // they were, so callers cannot rely on the code alone. A row that expects "before" shows that
  // the host was not written.
  const Row rows[] = {
      {"priority", &ServiceCore::ProxyAddrListPrioritySelect, vantor::kServerConnector, 0, "c2"},
      {"order", &ServiceCore::ProxyAddrListOrderSelect, vantor::kServerConnector, 0, "c0"},
      {"random, one record", &ServiceCore::ProxyAddrListRandomSelect, vantor::kServerLvs, 0, "lvs"},
      {"random, no record", &ServiceCore::ProxyAddrListRandomSelect, vantor::kServerFile, vantor::ERR_CORE_LIST_EMPTY,
       "before"},
      {"priority, none preferred", &ServiceCore::ProxyAddrListPrioritySelect, vantor::kServerLvs, 0, "before"},
      {"composite, one record", &ServiceCore::ProxyAddrListCompositeSelect, vantor::kServerLvs, 0, "lvs"},
      {"composite, no record", &ServiceCore::ProxyAddrListCompositeSelect, vantor::kServerFile,
       vantor::ERR_CORE_LIST_EMPTY, "before"},
  };
  for (const Row& row : rows) {
    // Set again for each row, so a host left over from the row before cannot pass as a result.
    std::string host = "before";
    int port = -1;
    EXPECT_EQ(row.result, (core_.get()->*row.select)(&host, &port, row.kind)) << row.name;
    EXPECT_EQ(row.host, host) << row.name;
  }
}

// Takes an unused preferred record first, then an unused ordinary one. When all are used, it still
// returns one of them.
TEST_F(ServiceCoreTest, CompositeSelectionPrefersUnusedPreferredRecordsThenFallsBack) {
  Add(vantor::kServerFile, "f0", 1, 0);
  Add(vantor::kServerFile, "f2", 2, 2);
  std::string host;
  int port = 0;
  ASSERT_EQ(0, core_->ProxyAddrListCompositeSelect(&host, &port, vantor::kServerFile));
  EXPECT_EQ("f2", host);
  // f2 is now marked as used, so the choice falls to f0 although its priority is lower.
  ASSERT_EQ(0, core_->ProxyAddrListCompositeSelect(&host, &port, vantor::kServerFile));
  EXPECT_EQ("f0", host);
  int all = 0, count = 0;
  // The first output becomes 1 once each record of the kind has been used.
  core_->ProxyAddrListGetSelectStat(vantor::kServerFile, &all, &count);
  EXPECT_EQ(1, all);
  EXPECT_EQ(2, count);
  // Every record used: any of them still comes back.
  ASSERT_EQ(0, core_->ProxyAddrListCompositeSelect(&host, &port, vantor::kServerFile));
  EXPECT_TRUE(host == "f0" || host == "f2");
  EXPECT_EQ(vantor::ERR_CORE_LIST_EMPTY, core_->ProxyAddrListCompositeSelect(&host, &port, vantor::kServerLvs));
  // Clears the used marks of all kinds, so the output checked below is 0 again.
  core_->ProxyAddrListSetSelect(vantor::kServerAll);
  core_->ProxyAddrListGetSelectStat(vantor::kServerFile, &all, &count);
  EXPECT_EQ(0, all);
}

// Only priority 2 is lowered, to 1, and 1 is kept. Other values become 0, so connectors with 0, 1,
// 2 and 7 end as 0, 1, 1 and 0. The file server keeps its 7 because only connectors were named.
TEST_F(ServiceCoreTest, SetPriorityDemotesPreferredAndClearsOthers) {
  for (uint8_t p : {0, 1, 2, 7}) Add(vantor::kServerConnector, "c", 1, p);
  Add(vantor::kServerFile, "f", 1, 7);
  ASSERT_EQ(0, core_->ProxyAddrListSetPriority(vantor::kServerConnector));
  std::vector<int> priorities;
  for (const auto& r : core_->ProxyAddrListSnapshot()) priorities.push_back(r.priority);
  EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 7}), priorities);
  core_->ProxyAddrListClear();
  EXPECT_EQ(vantor::ERR_CORE_LIST_EMPTY, core_->ProxyAddrListSetPriority(vantor::kServerConnector));
}

// With one call for all kinds, the connector goes to the service manager and the file server to
// the file client. The hooks hear of the LVS and the file server only.
TEST_F(ServiceCoreTest, OrderPolicyForAllKindsHandsOutFirstConnectorAndFileServer) {
  Add(vantor::kServerConnector, "c1", 11);
  Add(vantor::kServerConnector, "c2", 12);
  Add(vantor::kServerFile, "f1", 21);
  Add(vantor::kServerFile, "f2", 22);
  Add(vantor::kServerLvs, "l1", 31);
  EXPECT_EQ(0, core_->parlix_core_set_ServerArr_policy(vantor::kPolicyOrder, vantor::kServerAll));
  EXPECT_EQ("c1", core_->serviceManager()->serviceAddress());
  EXPECT_EQ(11, core_->serviceManager()->servicePort());
  EXPECT_EQ("f1", core_->fileClient()->serverHost());
  // Two calls, not three: no hook recorded here reports the connector. The LVS comes first, the
  // reverse of the order after an access-server answer.
  ASSERT_EQ(2u, g_slotCalls.size());
  EXPECT_EQ(79, g_slotCalls[0].slot);
  EXPECT_EQ("l1", g_slotCalls[0].host);
  EXPECT_EQ(80, g_slotCalls[1].slot);
  EXPECT_EQ("f1", g_slotCalls[1].host);
}

// Sections are taken in turn, so a missing one fails the file but leaves in the list what was read
// before it.
TEST_F(ServiceCoreTest, ServerXmlWithoutLvsFailsAndKeepsConnectors) {
  const std::string path = dir_ / "servers.xml";
  qortest::WriteFile(path, ServerXml(false, false));
  EXPECT_EQ(vantor::ERR_CORE_XML, core_->parlix_core_set_ServerArr(path.c_str(), 5002002, 0));
  const auto list = core_->ProxyAddrListSnapshot();
  // Only the two connectors are there. The file-server section comes after the gap and adds
  // nothing.
  ASSERT_EQ(2u, list.size());
  EXPECT_STREQ("10.0.0.1", list[0].host);  // trimmed
  // A zero second argument or a null path is a bad argument, whereas a path that names no file
  // counts as an XML fault.
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_core_set_ServerArr(path.c_str(), 0, 0));
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_core_set_ServerArr(nullptr, 1, 0));
  EXPECT_EQ(vantor::ERR_CORE_XML, core_->parlix_core_set_ServerArr((dir_ / "missing.xml").c_str(), 1, 0));
}

TEST_F(ServiceCoreTest, ServerXmlPriorityChoosesPreferredConnectorAndRoundTrips) {
  const std::string path = dir_ / "servers.xml";
  qortest::WriteFile(path, ServerXml(true, true));
  ASSERT_EQ(0, core_->parlix_core_set_ServerArr(path.c_str(), 5002002, 0));
  EXPECT_EQ(7u, core_->xmlVersion());
  // The second connector is chosen over the first because of its priority 2, not because of its
  // place in the list.
  EXPECT_EQ("10.0.0.2", core_->serviceManager()->serviceAddress());
  EXPECT_EQ(dir_.path() + "/", core_->serverAddrFileDir());
  // Taken before the list is written out, to be compared with what comes back from the copy.
  const auto before = core_->ProxyAddrListSnapshot();

  const std::string copy = dir_ / "copy.xml";
  ASSERT_EQ(0, core_->parlix_core_write_serverxml(copy.c_str()));
  // Loading replaces the list instead of adding to it; otherwise the sizes compared below would
  // differ.
  ASSERT_EQ(0, core_->parlix_core_set_ServerArr(copy.c_str(), 5002002, 0));
  const auto after = core_->ProxyAddrListSnapshot();
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].type, after[i].type);
    EXPECT_STREQ(before[i].host, after[i].host);
    EXPECT_EQ(before[i].port, after[i].port);
    EXPECT_EQ(before[i].priority, after[i].priority);
  }
  // A downloaded file stamps its version on every record.
  uint32_t version = 0;
  ASSERT_EQ(0, core_->parlix_core_read_serverxml(copy.c_str(), &version));
  EXPECT_EQ(7u, version);
  for (const auto& r : core_->ProxyAddrListSnapshot()) EXPECT_EQ(7u, r.version);
  // All records carry version 7 by now, so erasing that version empties the list.
  EXPECT_EQ(0, core_->ProxyAddrListEraseByVersion(7));
  EXPECT_TRUE(core_->ProxyAddrListSnapshot().empty());
  // An empty list is not written out.
  EXPECT_EQ(vantor::ERR_CORE_LIST_EMPTY, core_->parlix_core_write_serverxml(copy.c_str()));
}

// Rewriting sets the existing file aside first. It is put back when the write fails and stays as
// ".bak" when the write succeeds.
TEST_F(ServiceCoreTest, RewriteKeepsOldFileWhenWriteFails) {
  const std::string path = dir_ / "servers.xml";
  qortest::WriteFile(path, "old");
  // Empty list: the write fails and the old file comes back.
  EXPECT_EQ(vantor::ERR_CORE_LIST_EMPTY, core_->parlix_core_rewrite_serverxml(path.c_str()));
  EXPECT_EQ("old", qortest::ReadFile(path));
  // One record is enough for the write to succeed.
  Add(vantor::kServerConnector, "c", 1);
  EXPECT_EQ(0, core_->parlix_core_rewrite_serverxml(path.c_str()));
  EXPECT_NE(std::string::npos, qortest::ReadFile(path).find("<host>c</host>"));
  // A written file keeps the one before it as ".bak".
  EXPECT_EQ("old", qortest::ReadFile(path + ".bak"));
}

// Each row holds one kind of fault. A missing statusCode is accepted, and a status other than 0 is
// returned as the result itself, so "7" gives 7.
TEST_F(ServiceCoreTest, AccessServerAnswerFaults) {
  struct Row {
    const char* json;
    int result;
  };
  // An address must be a string with a host, one colon and a port. Entries such as "h", "h:1:2" or
  // the number 7 are skipped, and the answer only fails if no usable entry remains, as the last
  // row shows.
  const Row rows[] = {
      {"", vantor::ERR_CORE_BAD_ARGUMENT},
      {"not json", vantor::ERR_CORE_ACCESS_JSON},
      {R"({"statusCode":"7"})", 7},
      {R"({"statusCode":"0"})", vantor::ERR_CORE_ACCESS_JSON},
      {R"({"data":{"connectors":[{"addr":"h:1"}]}})", vantor::ERR_CORE_ACCESS_JSON},
      {R"({"data":{"userId":"","connectors":[{"addr":"h:1"}]}})", vantor::ERR_CORE_ACCESS_JSON},
      {R"({"data":{"userId":"5"}})", vantor::ERR_CORE_ACCESS_JSON},
      {R"({"data":{"userId":"5","connectors":[]}})", vantor::ERR_CORE_ACCESS_JSON},
      {R"({"data":{"userId":"5","connectors":[{"addr":"h"},{"addr":"h:1:2"},{"x":1},{"addr":7}]}})",
       vantor::ERR_CORE_ACCESS_JSON},
      {R"({"data":{"userId":"5","connectors":[{"addr":"bad"},{"addr":"h:1"}]}})", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(row.result, core_->read_access_server_json(row.json)) << row.json;
  // A null answer is refused in the same way as an empty one.
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->read_access_server_json(nullptr));
}

TEST_F(ServiceCoreTest, AccessServerConfigKeepsLargeUserIdAndSelectsFirstConnector) {
  const char* json = R"({"statusCode":"0","data":{"userId":"6442450944123",
      "connectors":[{"addr":"first.example:9001"},{"addr":"second.example:9002"}]}})";
  ASSERT_EQ(0, core_->parlix_core_process_access_server_config(json, 0));
  // The id is larger than 4294967295, so it would be damaged if it passed through 32 bits on the
  // way.
  EXPECT_EQ(6442450944123ull, core_->serviceManager()->accountNumber());
  EXPECT_EQ("first.example", core_->serviceManager()->serviceAddress());
  EXPECT_EQ(9001, core_->serviceManager()->servicePort());
  // No file server or LVS in the answer: both slots hear an empty host.
  ASSERT_EQ(2u, g_slotCalls.size());
  // File server first, then LVS. Both hooks are called even though the answer has no address for
  // them.
  EXPECT_EQ(80, g_slotCalls[0].slot);
  EXPECT_EQ("", g_slotCalls[0].host);
  EXPECT_EQ(79, g_slotCalls[1].slot);
}

TEST_F(ServiceCoreTest, ExplicitAddressesAppendWithoutClearing) {
  Add(vantor::kServerConnector, "old", 1);
  // The refused call must add nothing. The total of 4 below counts only the old record and the
  // three of the next call.
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_setserviceAddress(1, "c", 1, "", 2, nullptr, 0));
  ASSERT_EQ(0, core_->parlix_setserviceAddress(5002002, " c ", 1, "f", 2, "l", 3));
  const auto list = core_->ProxyAddrListSnapshot();
  ASSERT_EQ(4u, list.size());
  // The spaces around the connector are removed, as they are for hosts from a file.
  EXPECT_STREQ("c", list[1].host);
  EXPECT_EQ(vantor::kServerLvs, list[3].type);
  // The connector just given is put to use although the older one stands before it in the list.
  EXPECT_EQ("c", core_->serviceManager()->serviceAddress());
}

// Fills the map, writes it to a file and reads it back. The range of a code decides its section:
// 550009 goes to ConnectorServer, 171030 to LayerSDK and 200 to Other.
TEST_F(ServiceCoreTest, ErrorCodeFileSectionsAndLookup) {
  std::string text = "kept";
  // An empty map and a missing code give different results, LIST_EMPTY here and -1 below. Both
  // leave the text as it was.
  EXPECT_EQ(vantor::ERR_CORE_LIST_EMPTY, core_->ErrcodeMapFind(1, &text));
  core_->ErrcodeMapInsert(550009, "connector busy");
  core_->ErrcodeMapInsert(171030, "bad argument");
  core_->ErrcodeMapInsert(200, "ok");
  EXPECT_EQ(-1, core_->ErrcodeMapFind(1, &text));
  EXPECT_EQ("kept", text);
  const std::string path = dir_ / "ServerSDKErrorCode.xml";
  ASSERT_EQ(0, core_->parlix_core_write_errcodexml(path.c_str()));
  const std::string xml = qortest::ReadFile(path);
  // Cuts out one section by its tags. A missing section gives an empty string, in which nothing is
  // found, so the check fails instead of reading out of range.
  auto section = [&](const std::string& name) {
    const size_t begin = xml.find("<" + name + ">");
    const size_t end = xml.find("</" + name + ">");
    return begin == std::string::npos || end == std::string::npos ? std::string() : xml.substr(begin, end - begin);
  };
  EXPECT_NE(std::string::npos, section("ConnectorServer").find("550009"));
  EXPECT_NE(std::string::npos, section("LayerSDK").find("171030"));
  EXPECT_NE(std::string::npos, section("Other").find(">200<"));
  // Sections without entries make the file unreadable; the pairs before the
  // fault stay.
  EXPECT_EQ(vantor::ERR_CORE_XML, core_->parlix_core_read_errcodexml(path.c_str()));
  EXPECT_EQ(0, core_->ErrcodeMapFind(550009, &text));
  EXPECT_EQ("connector busy", text);
  // Together with 550009, which survived the failed reading, and 171030 below, these codes give
  // each of the nine sections an entry. Without that the file could not be read back.
  for (int code : {560001, 520001, 580001, 590001, 175001, 170001, 200}) core_->ErrcodeMapInsert(code, "x");
  // Inserted again because its section lies behind the point where the reading stopped.
  core_->ErrcodeMapInsert(171030, "bad argument");
  ASSERT_EQ(0, core_->parlix_core_write_errcodexml(path.c_str()));
  ASSERT_EQ(0, core_->parlix_core_read_errcodexml(path.c_str()));
  EXPECT_EQ(0, core_->ErrcodeMapFind(171030, &text));
  EXPECT_EQ("bad argument", text);
}

// Ways a file may be written that every reading of it must take alike: as
// written, with a byte order mark, and with one and CRLF line ends.
struct FileForm {
  const char* name;
  const char* bom;
  const char* eol;
};
// The depth checks use the first entry by its index, so the plain form has to stay in front.
constexpr FileForm kFileForms[] = {
    {"plain", "", "\n"}, {"BOM", "\xEF\xBB\xBF", "\n"}, {"BOM and CRLF", "\xEF\xBB\xBF", "\r\n"}};

// Texts as a server writes them into the files, and what they say.
struct XmlText {
  // The text exactly as it stands in the file, with its references and markup.
  const char* written;
  // The bytes expected after reading. References become UTF-8, and raw bytes that are not UTF-8
  // are kept unchanged.
  const char* read;
};
// Used for error descriptions and for host names, so both readers are held to the same results.
constexpr XmlText kXmlTexts[] = {
    {"&#x9519;&#x8BEF;", "\xE9\x94\x99\xE8\xAF\xAF"},                  // 错误
    {"&#20013;&#25991;", "\xE4\xB8\xAD\xE6\x96\x87"},                  // 中文
    {"ok &#x1F600; &amp; more", "ok \xF0\x9F\x98\x80 & more"},          // ok 😀 & more
    {"caf&#xE9;", "caf\xC3\xA9"},                                         // café
    {"&#x4F8B;&#x3048;.jp", "\xE4\xBE\x8B\xE3\x81\x88.jp"},            // 例え.jp
    {"\xE4\xBE\x8B\xE3\x81\x88.jp", "\xE4\xBE\x8B\xE3\x81\x88.jp"},  // raw UTF-8
    {"<![CDATA[a <b> & c]]>", "a <b> & c"},
    // Not UTF-8 (错误 in GBK): read byte by byte, as before, references as
    // the characters they name.
    {"\xB4\xED\xCE\xF3 &#x41;", "\xB4\xED\xCE\xF3 A"},
    {"\xB4\xED\xCE\xF3 &#x9519;", "\xB4\xED\xCE\xF3 \xE9\x94\x99"},
};

// An error-code file with one entry per section; `describe` is the text of
// the layer section's 171001, `padding` the depth of an extra chain of
// elements under the root.
std::string ErrcodeXml(const FileForm& form, const std::string& describe, int padding = 0,
                       const std::string& other = "x") {
  // One code for each section, since a section without entries makes the whole file unreadable.
  const std::pair<const char*, int> sections[] = {
      {"ConnectorServer", 550001}, {"FileServer", 560001}, {"AuthServer", 520001},
      {"IMServer", 580001},        {"GroupServer", 590001}, {"CallRouteGwServer", 175001},
      {"LayerSDK", 171001},        {"MiddleSDK", 170001},  {"Other", 200}};
  std::string xml = std::string(form.bom) + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + form.eol +
                    "<ServerSDKErrorCode version=\"1\">" + form.eol;
  for (const auto& [name, code] : sections) {
    xml += std::string("    <") + name + "><ErrorCodeDescribe><Errcode>" + std::to_string(code) +
           "</Errcode><Describe>" + (code == 171001 ? describe : code == 200 ? other : "x") +
           "</Describe></ErrorCodeDescribe></" + name +
           ">" + form.eol;
  }
  // All elements are opened before the first is closed, so they nest instead of standing side by
  // side. With the root, a padding of 63 gives 64 levels.
  for (int i = 0; i < padding; ++i) xml += "<pad>";
  for (int i = 0; i < padding; ++i) xml += "</pad>";
  return xml + "</ServerSDKErrorCode>" + form.eol;
}

// Reads each text in each file form, first in a UTF-8 file and then in one that holds a stray
// byte, and expects the same result from both.
TEST_F(ServiceCoreTest, ErrorCodeFileReadsItsTextsAsWritten) {
  const std::string path = dir_ / "ServerSDKErrorCode.xml";
  // A stray Latin-1 byte elsewhere makes the file read byte by byte; its
  // references read the same.
  for (const char* other : {"x", "caf\xE9"}) {
    for (const FileForm& form : kFileForms) {
      for (const XmlText& text : kXmlTexts) {
        SCOPED_TRACE(std::string(form.name) + ": " + text.written + " beside " + other);
        qortest::WriteFile(path, ErrcodeXml(form, text.written, 0, other));
        ASSERT_EQ(0, core_->parlix_core_read_errcodexml(path.c_str()));
        std::string found;
        // The map holds only what the latest reading gave, so a text left from an earlier pass
        // cannot satisfy this check.
        ASSERT_EQ(0, core_->ErrcodeMapFind(171001, &found));
        EXPECT_EQ(text.read, found);
        ASSERT_EQ(0, core_->ErrcodeMapFind(200, &found));
        EXPECT_EQ(other, found);
      }
    }
  }
  // The file nests four levels; 64 are read, 65 refused, UTF-8 or not.
  for (const char* describe : {"caf&#xE9;", "caf\xE9"}) {
    SCOPED_TRACE(describe);
    // The root and 63 elements make 64 levels, the deepest file that is accepted.
    qortest::WriteFile(path, ErrcodeXml(kFileForms[0], describe, 63));
    ASSERT_EQ(0, core_->parlix_core_read_errcodexml(path.c_str()));
    std::string found;
    EXPECT_EQ(0, core_->ErrcodeMapFind(171001, &found));
    qortest::WriteFile(path, ErrcodeXml(kFileForms[0], describe, 64));
    // One level more refuses the file as a whole. The deep chain stands after all sections, and
    // still no pair from them is left in the map.
    EXPECT_EQ(vantor::ERR_CORE_XML, core_->parlix_core_read_errcodexml(path.c_str()));
    EXPECT_EQ(vantor::ERR_CORE_LIST_EMPTY, core_->ErrcodeMapFind(171001, &found));
  }
  // What the SDK writes it reads back the same.
  for (int code : {550001, 560001, 520001, 580001, 590001, 175001, 170001, 200}) core_->ErrcodeMapInsert(code, "x");
  // Holds multi-byte characters, markup characters, quotes and the control character 1, which XML
  // 1.0 does not allow as plain text. The writer has to encode all of it in a way that its own
  // reader undoes.
  const std::string written = "\xE9\x94\x99\xE8\xAF\xAF <&> \"\x01\" ok";
  core_->ErrcodeMapInsert(171002, written);
  ASSERT_EQ(0, core_->parlix_core_write_errcodexml(path.c_str()));
  ASSERT_EQ(0, core_->parlix_core_read_errcodexml(path.c_str()));
  std::string found;
  ASSERT_EQ(0, core_->ErrcodeMapFind(171002, &found));
  EXPECT_EQ(written, found);
}

// A server file whose file server is `host`, and an extra chain of
// `padding` elements under the root (the file nests four levels).
std::string ServerXmlWithHost(const FileForm& form, const std::string& host, int padding = 0) {
  std::string xml = std::string(form.bom) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + form.eol +
                    "<ServerAddr version=\"3\">" + form.eol;
  // Connector, LVS and file server are all present, because a file without an LVS section is
  // refused.
  xml += "<Connector><server><host>10.0.0.1</host><port>8001</port></server></Connector>" + std::string(form.eol);
  xml += "<LVS><server><host>lvs.example</host><port>80</port></server></LVS>" + std::string(form.eol);
  xml += "<FileServer><server><host>" + host + "</host><port>8080</port></server></FileServer>" + form.eol;
  // Opened first and closed afterwards, so the elements form one chain in depth.
  for (int i = 0; i < padding; ++i) xml += "<pad>";
  for (int i = 0; i < padding; ++i) xml += "</pad>";
  return xml + "</ServerAddr>" + form.eol;
}

// Checks for server files what the test above checks for error descriptions: the same texts give
// the same bytes, and the same limit on depth applies.
TEST_F(ServiceCoreTest, ServerFileReadsItsHostsAsWritten) {
  const std::string path = dir_ / "servers.xml";
  // Returns the host of the first file server in the list. The text for a missing one makes a
  // mismatch easy to read.
  auto file_server = [&]() -> std::string {
    for (const auto& record : core_->ProxyAddrListSnapshot()) {
      if (record.type == 3) return record.host;
    }
    return "(none)";
  };
  for (const FileForm& form : kFileForms) {
    for (const XmlText& text : kXmlTexts) {
      SCOPED_TRACE(std::string(form.name) + ": " + text.written);
      qortest::WriteFile(path, ServerXmlWithHost(form, text.written));
      uint32_t version = 0;
      // Each reading replaces the records of the one before, so the host found below comes from
      // the file just written.
      ASSERT_EQ(0, core_->parlix_core_read_serverxml(path.c_str(), &version));
      EXPECT_EQ(3u, version);
      EXPECT_EQ(text.read, file_server());
    }
  }
  // 64 levels are read, 65 refused, UTF-8 or not.
  for (const char* host : {"&#x4F8B;&#x3048;.jp", "h\xE9.jp"}) {
    SCOPED_TRACE(host);
    uint32_t version = 0;
    // 63 elements and the root are 64 levels; the next file has 65.
    qortest::WriteFile(path, ServerXmlWithHost(kFileForms[0], host, 63));
    EXPECT_EQ(0, core_->parlix_core_read_serverxml(path.c_str(), &version));
    qortest::WriteFile(path, ServerXmlWithHost(kFileForms[0], host, 64));
    EXPECT_EQ(vantor::ERR_CORE_XML, core_->parlix_core_read_serverxml(path.c_str(), &version));
  }
}

TEST_F(ServiceCoreTest, SmallSettersRefuseBadValues) {
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_core_set_SdkVersion(0));
  // The refused 0 leaves the default version in force.
  EXPECT_EQ(vantor::ServiceCoreSettings::kSdkProtocolVersion, core_->sdkProtocolVersion());
  ASSERT_EQ(0, core_->parlix_core_set_accessServer("access.one", 8443, 1));
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_core_set_accessServer("", 1, 0));
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_core_set_accessServer(nullptr, 1, 0));
  // Neither refused call disturbed the address that was set first.
  EXPECT_EQ("access.one", core_->accessServerHost());
  EXPECT_EQ(8443, core_->accessServerPort());
  // An address of 7 characters is not taken over. The one below has 23 and is cut to its first 19.
  core_->parlix_core_setSrcExtIp("1.2.3.4");
  EXPECT_EQ("", core_->srcExtIp());
  core_->parlix_core_setSrcExtIp("100.200.100.200.0000000");
  EXPECT_EQ("100.200.100.200.000", core_->srcExtIp());
  EXPECT_EQ(-1, core_->parlix_core_setInternalDNS(1));
}

// Without a connection the shutdown still has to tell the keep-alive hook, stop the call state
// machine and set the shared interval back.
TEST_F(ServiceCoreTest, UninitWithoutConnectionStopsEverythingAndTurnsKeepAliveOff) {
  // Starts the state machine, so that finding it stopped afterwards proves something.
  core_->callStateMachine()->Init();
  core_->parlix_core_uninit();
  ASSERT_EQ(1u, g_keepAliveCalls.size());
  // The hook is told 0 for off, together with the interval of 180000 that also ends up in the
  // global.
  EXPECT_EQ(std::make_pair(0, 180000), g_keepAliveCalls[0]);
  EXPECT_FALSE(core_->callStateMachine()->running());
  EXPECT_EQ(180000, vantor::g_currentKeepAliveIntervalMs.load());
}

TEST_F(ServiceCoreTest, CompressLevelsAndBufferTools) {
  // A level of 0 is refused, and the text level keeps its 6.
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_core_setCompressLevel(0, 5));
  EXPECT_EQ(6, core_->textCompressLevel());
  EXPECT_EQ(5, core_->fileCompressLevel());
  EXPECT_EQ(0, core_->parlix_core_setCompressLevel(9, 9));

  const std::string text(300, 'q');
  // compressBound gives the largest size the packed data can have, so compress cannot run out of
  // room.
  std::vector<unsigned char> packed(ServiceCore::parlix_core_compressBound(text.size()) + 1);
  unsigned long packed_len = packed.size();
  ASSERT_EQ(Z_OK, ServiceCore::parlix_core_compress(packed.data(), &packed_len,
                                                    reinterpret_cast<const unsigned char*>(text.data()), text.size(), 9));
  // Base64 turns 3 bytes into 4 characters. Twice the packed length plus 8 therefore holds the
  // text and its terminator even for very short data.
  std::vector<char> b64(static_cast<size_t>(packed_len) * 2 + 8);
  Base64Encode(b64.data(), packed.data(), static_cast<int>(packed_len));
  // One byte more than the text, so that a terminator follows it and the buffer can be read as a C
  // string below.
  std::vector<char> out(text.size() + 1);
  EXPECT_EQ(Z_OK, ServiceCore::parlix_core_uncompress_base64(out.data(), static_cast<int>(out.size()), b64.data()));
  EXPECT_EQ(text, std::string(out.data()));
  // Its lines carry the Base64 text and the inflated one, which a buffer
  // that it fills exactly leaves without a terminator.
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&qortest::TraceLines::Capture);
  // Throws away lines captured earlier, so only those of the next call are searched.
  qortest::TraceLines::Take();
  // The call is told of 300 bytes although the vector holds 301. The 'Y' just behind them would
  // turn up in the trace if the text were read past the given size.
  std::vector<char> exact(text.size(), 'X');
  exact.push_back('Y');
  EXPECT_EQ(Z_OK, ServiceCore::parlix_core_uncompress_base64(exact.data(), static_cast<int>(text.size()), b64.data()));
  const std::vector<std::string> lines = qortest::TraceLines::TakeOwn();
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
  auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has(",in=" + std::string(b64.data()) + ",outSize=300"));
  EXPECT_TRUE(has("ret=0,out=" + text + ",destLen=300"));
  // A line with the 'Y' after the text would mean that the trace ignored the buffer size.
  EXPECT_FALSE(has(text + "Y"));
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, ServiceCore::parlix_core_uncompress_base64(out.data(), 0, b64.data()));
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, ServiceCore::parlix_core_uncompress_base64(nullptr, 10, b64.data()));
  // With a single candidate the random pick has one possible result, which also shows that picks
  // count from 1.
  EXPECT_EQ(1, core_->parlix_core_randomPick(1));
}

// The cipher works in blocks of 8. Eight characters stay at 8 bytes, without an extra block, and
// nine take 16. The output buffer must have at least 9 bytes more than the text: 17 are enough for
// eight characters, 16 are not.
TEST_F(ServiceCoreTest, TextCipherSizesAndRoundTrips) {
  char out[64];
  EXPECT_EQ(8, ServiceCore::parlix_core_encrypt(out, 17, "12345678", kKey));
  EXPECT_EQ(16, ServiceCore::parlix_core_encrypt(out, 18, "123456789", kKey));
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, ServiceCore::parlix_core_encrypt(out, 16, "12345678", kKey));
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, ServiceCore::parlix_core_encrypt(out, 64, "x", nullptr));

  const int n = ServiceCore::parlix_core_encrypt(out, sizeof out, "secret text", kKey);
  // 11 characters fill two blocks. Encryption returns this size, while decryption returns 0 on
  // success.
  ASSERT_EQ(16, n);
  char plain[64];
  // The output must be larger than the enciphered data, since the terminator needs a byte of its
  // own.
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, ServiceCore::parlix_core_decrypt(plain, n, out, n, kKey));
  ASSERT_EQ(0, ServiceCore::parlix_core_decrypt(plain, sizeof plain, out, n, kKey));
  EXPECT_STREQ("secret text", plain);

  // The lengths 5, 8, 16 and 31 cover texts that end inside a block and texts that end exactly on
  // its edge.
  for (const char* text : {"hello", "exactly8", "sixteen chars!!!", "a longer text of several blocks"}) {
    char b64[128];
    ASSERT_EQ(0, ServiceCore::parlix_core_encrypt_base64(b64, sizeof b64, text, kKey)) << text;
    char back[128];
    ASSERT_EQ(0, ServiceCore::parlix_core_decrypt_base64(back, sizeof back, b64, kKey)) << text;
    EXPECT_STREQ(text, back);
  }
  // 15 characters fit n + 9 = 24 bytes, but their 16 enciphered bytes need
  // 25 as Base64 text.
  char small[24];
  // 16 bytes make six Base64 groups of 4 characters, and the terminator comes on top of these 24.
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT,
            ServiceCore::parlix_core_encrypt_base64(small, sizeof small, "123456789012345", kKey));
}

TEST_F(ServiceCoreTest, GzipRoundTripAndFolderZip) {
  std::string content;
  // Gives about 49,000 bytes, more than a small copy buffer holds, so the data has to pass through
  // in several pieces.
  for (int i = 0; i < 5000; ++i) content += "line " + std::to_string(i) + "\n";
  const std::string in = dir_ / "in.txt", gz = dir_ / "in.txt.gz", back = dir_ / "back.txt";
  qortest::WriteFile(in, content);
  ASSERT_EQ(0, core_->parlix_compressFile2Gz(in.c_str(), gz.c_str()));
  // The gzip tool checks the file independently of the library's own reader, and unzip does the
  // same for the archive below. Both must be installed where the test runs.
  EXPECT_EQ(0, std::system(("gzip -t " + gz).c_str()));
  ASSERT_EQ(0, ServiceCore::parlix_uncompressGz2File(gz.c_str(), back.c_str()));
  EXPECT_EQ(content, qortest::ReadFile(back));
  // A missing source gives -2 when compressing but -1 when inflating. For inflating, -2 means a
  // target that cannot be opened.
  EXPECT_EQ(-2, core_->parlix_compressFile2Gz((dir_ / "none").c_str(), gz.c_str()));
  EXPECT_EQ(-1, ServiceCore::parlix_uncompressGz2File((dir_ / "none").c_str(), back.c_str()));
  // Beyond the open failures: -3 for what is no gzip data or is cut short,
  // -4 for a write that fails.
  EXPECT_EQ(-2, ServiceCore::parlix_uncompressGz2File(gz.c_str(), (dir_ / "no/such/dir").c_str()));
  EXPECT_EQ(-3, ServiceCore::parlix_uncompressGz2File(in.c_str(), back.c_str()));
  const std::string whole = qortest::ReadFile(gz), cut = dir_ / "cut.gz";
  // The first half still has a valid gzip header, so the fault only shows when the data ends too
  // early.
  qortest::WriteFile(cut, whole.substr(0, whole.size() / 2));
  EXPECT_EQ(-3, ServiceCore::parlix_uncompressGz2File(cut.c_str(), back.c_str()));
  // On Linux /dev/full can be opened for writing, but each write fails for lack of space.
  EXPECT_EQ(-4, ServiceCore::parlix_uncompressGz2File(gz.c_str(), "/dev/full"));

  const std::string folder = dir_ / "logs";
  // The folders do not exist yet; WriteFile has to create them along with the files.
  qortest::WriteFile(folder + "/a.log", "a");
  qortest::WriteFile(folder + "/sub/b.log", "bb");
  qortest::WriteFile(folder + "/sub/deeper/c.log", "ccc");
  const std::string zip = dir_ / "logs.zip";
  ASSERT_EQ(0, ServiceCore::parlix_compressFileDir2Zip(folder.c_str(), zip.c_str()));
  EXPECT_EQ(0, std::system(("unzip -tq " + zip + " >/dev/null").c_str()));
  // A set, because the order in which the folder is walked is not fixed.
  std::set<std::string> names;
  unzFile archive = unzOpen(zip.c_str());
  ASSERT_NE(nullptr, archive);
  for (int r = unzGoToFirstFile(archive); r == UNZ_OK; r = unzGoToNextFile(archive)) {
    char name[256];
    unz_file_info info;
    unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    names.insert(name);
  }
  unzClose(archive);
  // Names are relative to the packed folder, without "logs/" in front, and the subfolders have no
  // entries of their own.
  EXPECT_EQ((std::set<std::string>{"a.log", "sub/b.log", "sub/deeper/c.log"}), names);
  EXPECT_EQ(-1, ServiceCore::parlix_compressFileDir2Zip("", zip.c_str()));
  const std::string empty = dir_ / "empty";
  // Creates the folder by way of a file and then removes that file, which leaves an empty folder.
  // Packing it gives -3.
  qortest::WriteFile(empty + "/.keep", "");
  std::remove((empty + "/.keep").c_str());
  EXPECT_EQ(-3, ServiceCore::parlix_compressFileDir2Zip(empty.c_str(), (dir_ / "e.zip").c_str()));
}

// A download of type 6 is inflated in place. If that fails, the file must hold its original bytes
// again.
TEST_F(ServiceCoreTest, CompressedDownloadIsInflatedOrRestored) {
  const std::string path = dir_ / "config.bin";
  qortest::WriteFile(path, "plain bytes, not gzip");
  vantor::DownloadFileRecord record;
  record.fileType = 6;
  record.localPath = path.c_str();
  EXPECT_EQ(vantor::ERR_CORE_DOWNLOAD_INFLATE, core_->parlix_process_ondownload_file(1, 0, 0, &record));
  EXPECT_EQ("plain bytes, not gzip", qortest::ReadFile(path));

  const std::string source = dir_ / "source.txt";
  qortest::WriteFile(source, "inflated content");
  // Writes real gzip data to the same path, so the unchanged record now succeeds.
  ASSERT_EQ(0, core_->parlix_compressFile2Gz(source.c_str(), path.c_str()));
  EXPECT_EQ(0, core_->parlix_process_ondownload_file(1, 0, 0, &record));
  EXPECT_EQ("inflated content", qortest::ReadFile(path));
  // The intermediate file next to the target is removed after success.
  EXPECT_FALSE(std::ifstream(path + ".quvgz").good());
  record.fileType = 5;
  // By now the file holds plain text, which type 6 would refuse. Type 5 accepts it, so it is not
  // inflated.
  EXPECT_EQ(0, core_->parlix_process_ondownload_file(1, 0, 0, &record));
}

// The last argument switches NAT traversal and may only be 0 or 1; the 2 here is refused and no
// host is stored.
TEST_F(ServiceCoreTest, ProxySettings) {
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_set_network_proxy("proxy", 1080, 0, nullptr, nullptr, 2));
  EXPECT_EQ("", core_->proxySettings().host);
  ASSERT_EQ(0, core_->parlix_set_network_proxy("proxy", 3128, 2, "user", "pass", 1));
  const auto proxy = core_->proxySettings();
  EXPECT_EQ("proxy", proxy.host);
  EXPECT_EQ("dXNlcjpwYXNz", proxy.user);  // Base64 of "user:pass"
  EXPECT_TRUE(core_->callStateMachine()->natTraversal());
  // Also shows that a later call with 0 turns NAT traversal off again.
  ASSERT_EQ(0, core_->parlix_set_network_proxy("proxy", 1080, 0, nullptr, nullptr, 0));
  EXPECT_FALSE(core_->callStateMachine()->natTraversal());
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_set_network_proxy("proxy", 0, 0, nullptr, nullptr, 0));
  // Type 1 needs credentials and is refused without them, whereas type 0 was accepted without any.
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_set_network_proxy("proxy", 1080, 1, nullptr, nullptr, 0));
  EXPECT_EQ("", core_->proxySettings().host);
}

TEST_F(ServiceCoreTest, FileServerFailureMovesToNextServer) {
  // With no file server listed and reason 404, the call gives 0 and tells no hook. The LVS
  // function below reports an empty list instead.
  EXPECT_EQ(0, core_->parlix_core_process_fileserver_state(1, 404));
  EXPECT_TRUE(g_slotCalls.empty());
  Add(vantor::kServerFile, "next", 81, 2);
  EXPECT_EQ(0, core_->parlix_core_process_fileserver_state(1, 171251));
  // A failure with 171251 points the file client at the next server and also tells the file-server
  // hook.
  EXPECT_EQ("next", core_->fileClient()->serverHost());
  ASSERT_EQ(1u, g_slotCalls.size());
  EXPECT_EQ(80, g_slotCalls[0].slot);
  EXPECT_EQ(vantor::ERR_CORE_BAD_ARGUMENT, core_->parlix_core_process_lvsserver_state(nullptr, 0));
  EXPECT_EQ(vantor::ERR_CORE_LIST_EMPTY, core_->parlix_core_process_lvsserver_state("failing", 80));
  Add(vantor::kServerLvs, "lvs-next", 82);
  // The failing host is not in the list, and the function still hands out the next LVS.
  EXPECT_EQ(0, core_->parlix_core_process_lvsserver_state("failing", 80));
  ASSERT_EQ(2u, g_slotCalls.size());
  EXPECT_EQ(79, g_slotCalls[1].slot);
  EXPECT_EQ("lvs-next", g_slotCalls[1].host);
}

// Time in seconds for the core's clock. It is global so that a lambda without captures can read
// it.
int64_t g_now = 1000;

// A code without a description is asked for at the file server, but at most once in ten seconds.
// The caller gets NO_DESCRIPTION each time and does not wait for the answer.
TEST_F(ServiceCoreTest, MissingErrorDescriptionAsksFileServerOncePerTenSeconds) {
  core_->setClockForTest([] { return g_now; });
  core_->ErrcodeMapInsert(171030, "bad argument");
  const char* text = nullptr;
  ASSERT_EQ(0, core_->parlix_GetErrorDescribe(&text, 171030));
  EXPECT_STREQ("bad argument", text);
  // A description already in the map causes no request.
  EXPECT_EQ(0, core_->fileClient()->errorDescribeRequests());

  EXPECT_EQ(vantor::ERR_CORE_NO_DESCRIPTION, core_->parlix_GetErrorDescribe(&text, 999));
  EXPECT_EQ(vantor::ERR_CORE_NO_DESCRIPTION, core_->parlix_GetErrorDescribe(&text, 999));
  // Two calls at time 1000 make one request. At 1011 the ten seconds have passed, and the next
  // call makes the second.
  EXPECT_EQ(1, core_->fileClient()->errorDescribeRequests());
  g_now += 11;
  EXPECT_EQ(vantor::ERR_CORE_NO_DESCRIPTION, core_->parlix_GetErrorDescribe(&text, 999));
  EXPECT_EQ(2, core_->fileClient()->errorDescribeRequests());
}

// A description that arrives later is written to the error file beside the server file, where
// another core can read it.
TEST_F(ServiceCoreTest, DescriptionAnswerIsStoredInTheErrorFile) {
  const std::string xml = dir_ / "servers.xml";
  qortest::WriteFile(xml, ServerXml(true, false));
  // Loading the server file tells the core which directory to use, so this must happen before the
  // answer is processed.
  ASSERT_EQ(0, core_->parlix_core_set_ServerArr(xml.c_str(), 1, 0));
  // One code for each section, because the file could not be read back with an empty one.
  for (int code : {550001, 560001, 520001, 580001, 590001, 175001, 171001, 170001, 1}) core_->ErrcodeMapInsert(code, "x");
  EXPECT_EQ(0, core_->parlix_process_onget_error_describe(1, 0, 171099, "late answer"));
  std::unique_ptr<ServiceCore> reader;
  // The first core is destroyed before the second is created, so the text found below can only
  // come from the file.
  core_.reset();
  vantor::CoreCallbackTable table{};
  reader.reset(vantor::parlix_core_new(&table, 0, 0, 0));
  ASSERT_EQ(0, reader->parlix_core_read_errcodexml((dir_ / "ServerSDKErrorCode.xml").c_str()));
  std::string text;
  EXPECT_EQ(0, reader->ErrcodeMapFind(171099, &text));
  EXPECT_EQ("late answer", text);
}

}  // namespace
