// Invites with an audio and video SDP through the protobuf call layer: one
// SendDataProcess and one ReceiveDataProcess (SDP conversion both ways, the
// three nested prefixes), beside serialising and parsing the same
// CallEventDataInner directly. Prints invites per second and the ratio.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "call/CallEventData.pb.h"
#include "call/QuvcallProtobufLayer.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kSdp[] =
    "v=0\r\no=- 123 1 IN IP4 10.0.0.1\r\ns=call\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
    "m=audio 7078 RTP/AVP 0 8 111 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:111 opus/48000/2\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=sendrecv\r\n"
    "m=video 9078 RTP/AVP 96 97 120\r\na=rtpmap:96 H264/90000\r\na=rtpmap:97 H264/90000\r\n"
    "a=rtpmap:120 VP8/90000\r\na=fmtp:96 profile-level-id=42e01f\r\na=rtcp-fb:96 nack\r\na=sendrecv\r\n";

template <typename F>
double PerSecond(int count, F&& body) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) body();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return count / seconds;
}

}  // namespace

int main() {
  vantor::CallMsg invite(100, 0);
  invite.m_callid = "bench-call-0001";
  invite.m_Caller = "1001";
  invite.m_Called = "2002";
  invite.m_CallType = 1;
  invite.m_UserDataForInvite = "confid=c1;rtpprofile=1;";
  invite.m_pData = std::make_unique<vantor::SdpSession>();
  invite.m_pData->decode(kSdp);

  vantor::QuvProtolBufCallLayer probe;
  probe.SendDataProcess(1, invite);
  const std::string frame = probe.m_req->frameData;
  vantor::QuvProtolBufCallLayer decoded;
  decoded.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size()));

  CallEventDataInner event;
  event.set_callevent(1);
  event.set_callid(invite.m_callid);
  event.set_caller(invite.m_Caller);
  event.set_called(invite.m_Called);
  event.set_isvoipcall(1);
  event.set_userdata(invite.m_UserDataForInvite);
  vantor::QuvProtolBufCallLayer::SipSdp2ProtobufSdp(invite.m_pData.get(), event.mutable_sdp());

  constexpr int kCount = 20000;
  const double layer = PerSecond(kCount, [&] {
    vantor::QuvProtolBufCallLayer sender;
    sender.SendDataProcess(7, invite);
    vantor::QuvProtolBufCallLayer receiver;
    receiver.ReceiveDataProcess(sender.m_req->frameData.data(), static_cast<int>(sender.m_req->frameData.size()));
  });
  const double direct = PerSecond(kCount, [&] {
    const std::string bytes = event.SerializeAsString();
    CallEventDataInner back;
    back.ParseFromString(bytes);
  });
  std::printf("invites through the call layer: %.0f/s\n", layer);
  std::printf("CallEventDataInner serialise+parse: %.0f/s\n", direct);
  std::printf("ratio (layer / direct): %.3f\n", layer / direct);
  return 0;
}
