// A role change from a real page through the in-house video back-end: the
// web process's SDK signed in at the signalling test server, the page in a
// class conference as audience, the teacher's stream published to nginx.
// Going on the mic stops the teacher's stream on the first player; going
// off it again starts it there, and its pictures reach the page's canvas.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FfmpegPublisher.h"
#include "NginxRtmpServer.h"
#include "base/MsgData.pb.h"
#include "kit_signal_server.h"
#include "room_page_fixture.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"

#ifdef QOR_SIGNAL_SERVER

namespace {

constexpr uint32_t kConferenceType = 30;
constexpr const char* kTeacher = "501";

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The server's answer to every conference request: `json` in the response.
std::string ConferenceAnswer(const std::string& json) {
  ConferenceMessageRespInner resp;
  resp.set_res(Base64(json));
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(3);
  wrapper.set_data(vantor::proto::EncodeDelimited(resp));
  return vantor::proto::EncodeDelimited(wrapper);
}

class RoleChangePageTest : public qortest::RoomPageTest {
 protected:
  int Lines(const std::string& part) {
    return std::stoi(Eval("qortest.lines('" + part + "').length"));
  }
};

TEST_F(RoleChangePageTest, OffTheMicTheTeachersStreamPlaysOnTheFirstPlayerAgain) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  // A red picture and a tone (the player paces pictures by the sound).
  qortest::FfmpegPublisher publisher(nginx.Url("teacher"), "color=c=red:size=320x240:rate=25", true, 60);
  qortest::KitSignalServer server;
  ASSERT_TRUE(server.Start(qortest::KitSignalServer::kUserId, false, true));
  // Every conference request is answered with the member list: the page's
  // own member, and the teacher with the nginx stream as live address.
  const std::string list = std::string(R"({"statusCode":"000000","members":[)") +
                           R"({"memberId":"7","idType":2,"roleId":3,"state":256},)" + R"({"memberId":")" + kTeacher +
                           R"(","idType":2,"roleId":2,"state":260,"playUrls":{"liveUrls":[{"urlType":1,"url":")" +
                           nginx.Url("teacher") + R"(","weight":10}]}}]})";
  ASSERT_TRUE(server.SetRule(kConferenceType, qortest::KitSignalServer::Ok(ConferenceAnswer(list))));

  const std::string script =
      "<canvas id='c1' width='64' height='48'></canvas><canvas id='c2' width='64' height='48'></canvas>"
      "<script>var joined = 0;"
      "function red(id) { var c = document.getElementById(id);"
      "  var d = c.getContext('2d').getImageData(c.width / 2, c.height / 2, 1, 1).data;"
      "  return d[0] > 200 && d[1] < 80 && d[2] < 80 && d[3] == 255; }"
      "function watch(id) { qorMediaModule.SetupRemoteVideo({uid: " +
      std::string(kTeacher) + ", view: document.getElementById(id)}); return true; }</script>";
  ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
  ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorMediaModule") == "\"object\""; }));
  ASSERT_EQ("true", Eval("qorrole.signIn(" + std::to_string(server.access_port()) + ")"));
  Run("qorMediaModule.onJoinChannelSuccess = function() { joined++; }");

  // As audience the teacher's stream plays on the first player.
  ASSERT_EQ("true", Eval("watch('c1')"));
  ASSERT_EQ("true", Eval("qorMediaModule.JoinChannel('conf-role', 7, '')"));
  ASSERT_TRUE(PumpUntil([&] { return Eval("joined") == "1"; }));
  ASSERT_TRUE(PumpUntil([&] { return Eval("red('c1')") == "true"; }));
  const std::string started = std::string("Start player 0 member ") + kTeacher;
  EXPECT_EQ(1, Lines(started));

  // On the mic the first player stops (the conference refuses the mic's
  // media call; the back-end has moved the teacher's video all the same).
  // The next pictures go to c2.
  Eval("qorMediaModule.SetClientRole(1)");
  EXPECT_EQ("1", Eval("qorMediaModule.GetClientRole()"));
  EXPECT_GE(Lines("Stop player 0"), 1);
  ASSERT_EQ("true", Eval("watch('c2')"));

  // Off the mic: the teacher's stream starts on the first player again.
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ("true", Eval("qorMediaModule.SetClientRole(2)"));
  ASSERT_TRUE(PumpUntil([&] { return Eval("red('c2')") == "true"; }));
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
  std::cout << "teacher's pictures on the first player " << elapsed << " ms after SetClientRole(2)\n";
  RecordProperty("pictures_after_role_change_ms", static_cast<int>(elapsed));
  EXPECT_EQ(2, Lines(started));
  EXPECT_EQ("2", Eval("qorMediaModule.GetClientRole()"));
}

}  // namespace

#endif  // QOR_SIGNAL_SERVER
