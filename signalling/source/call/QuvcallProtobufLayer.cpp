/*
 * Translates call signalling between CallMsg and length-prefixed protobuf frames, in both
 * directions. SendDataProcess picks a builder by message id; the builder fills one call event,
 * which is encoded, wrapped in two envelopes by MsgLiteEncode and left in m_req.
 * ReceiveDataProcess peels the envelopes off a frame and dispatches on the event number to a
 * handler that writes the result into m_msg. Both directions share m_router: a received frame or
 * an outgoing message can set it, and later frames carry it. The SDP converters at the end map the
 * session model to its protobuf form and back, and a conversion error stops the send before
 * anything is encoded.
 */
#include "call/QuvcallProtobufLayer.h"

#include <cstdio>
#include <cstdlib>

#include "ProtobufCoder.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "call/sdp/SdpStrings.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

constexpr const char* kLogCategory = "Conference";

// Frames from the wire are parsed partially: a missing required field is the
// receiver's "absent", not a decoding failure.
bool DecodePrefixed(const std::string& bytes, google::protobuf::MessageLite* msg) {
  uint32_t length = 0;
  int prefix = 0;
  if (bytes.empty()) return false;
  // The varint parser takes an int count, so a larger buffer is clamped instead of wrapping to a
  // negative number.
  const int count = bytes.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(bytes.size());
  if (!ParseVarintLength(reinterpret_cast<const uint8_t*>(bytes.data()), count, &length, &prefix)) return false;
  // Compared in 64 bits, so a length above INT32_MAX is refused here and the cast to int below
  // cannot go negative. With 4 bytes and a one-byte prefix of 3, 3 <= 3 passes; with only 3 bytes
  // it fails.
  if (static_cast<uint64_t>(length) > static_cast<uint64_t>(count - prefix)) return false;
  // Bytes after the announced length are ignored, and a length of 0 gives an empty message, which
  // counts as success.
  return msg->ParsePartialFromArray(bytes.data() + prefix, static_cast<int>(length));
}

// The coder writes the length prefix the peers expect; partial messages are
// allowed on the way out as well.
bool EncodePrefixed(const google::protobuf::MessageLite& msg, std::string* out) {
  // The body is serialized first because its size decides the prefix; if that fails, the caller's
  // string is left as it was.
  std::string body;
  if (!msg.SerializePartialToString(&body)) return false;
  out->clear();
  uint64_t value = body.size();
  // Writes the size as a varint, low seven bits first, with the top bit meaning that more follows.
  // A size of 300 gives 0xAC 0x02: 300 & 0x7F is 0x2C plus the flag, then 2 remains. The loop
  // tests at the end so that an empty body still gets its one zero byte.
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out->push_back(static_cast<char>(byte));
  } while (value != 0);
  out->append(body);
  return true;
}

// The pointer lives only as long as the string does, so use it within the logging call and do not
// store it.
const char* Text(const std::string& s) { return s.c_str(); }

// Lets a log line show an absent optional field as the fallback (-1 at the callers) instead of
// protobuf's default value.
int64_t NumberOr(bool has, uint32_t value, int64_t fallback) { return has ? static_cast<int64_t>(value) : fallback; }

// Network and address type are written as fixed text; the numeric types held in the model are not
// consulted. ConnectionOf is the reverse and fixes them in the same way.
void FillConnection(const SdpConnection& connection, ConnInfoInner* out) {
  out->set_nettype("IN");
  out->set_addrtype("IP4");
  out->set_address(connection.address);
}

// Writes one media description's line, connection and attributes.
int FillMedia(const SdpMedia& media, MediaDesNameAddrInner* line, ConnInfoInner* connection,
              google::protobuf::RepeatedPtrField<MediaAttrInner>* attrs, bool* had_connection) {
  line->set_media(media.mediaTypeName);
  line->set_port(std::to_string(media.port));
  line->set_transport(media.getTransportName());
  for (const std::string& format : media.formats) line->add_formats()->set_format(format);
  // The flag is only ever raised here, so the caller has to start it at false for each media
  // description.
  if (media.connection) {
    FillConnection(*media.connection, connection);
    *had_connection = true;
  }
  // By now the media line and connection are already written, so after this error the protobuf
  // message is half filled and has to be discarded. The senders do that by returning before they
  // encode the event.
  if (!media.attributes) return ERR_CALL_LAYER_SDP_MODEL;
  const MediaAttributes& set = *media.attributes;
  // Payload maps travel as separate fields rather than as text; MediaOf recognises them by the
  // name "rtpmap" and rebuilds them from those fields.
  for (const auto& map : set.rtpMaps) {
    MediaAttrInner* attr = attrs->Add();
    attr->set_name("rtpmap");
    attr->set_payloadtype(map->payloadType);
    attr->set_encodingname(map->encodingName);
    attr->set_clockrate(static_cast<uint32_t>(map->clockRate));
  }
  for (const auto& entry : set.entries) {
    MediaAttrInner* attr = attrs->Add();
    attr->set_name(entry->name);
    attr->set_value(entry->value);
  }
  // At most one direction is sent and the first flag set wins, so recvOnly beats sendRecv if both
  // are true. With no flag set, no direction attribute is written.
  const char* direction = set.recvOnly   ? "recvonly"
                          : set.sendRecv ? "sendrecv"
                          : set.sendOnly ? "sendonly"
                          : set.inactive ? "inactive"
                                         : nullptr;
  // A direction has a name and no value, which makes MediaOf hand it to the parser as a bare word.
  if (direction != nullptr) attrs->Add()->set_name(direction);
  return 0;
}

// The received network and address type texts are ignored, and a missing address becomes an empty
// string rather than an error.
SdpConnection ConnectionOf(const ConnInfoInner& in) {
  SdpConnection connection;
  connection.netType = 1;
  connection.addrType = 1;
  connection.address = in.has_address() ? in.address() : "";
  return connection;
}

// A received port: the text's leading decimal number, 0 (the media is off)
// to 65535. A text without one, or a larger number, would reach the socket
// layer cut to 16 bits, or overflow where the RTCP port is taken as the
// next one.
bool ReceivedPort(const MediaDesNameAddrInner& line, int32_t* port) {
  constexpr int32_t kMaxPort = 65535;
  const std::string& text = line.port();
  int32_t value = 0;
  size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    value = value * 10 + (text[digits] - '0');
    // Checking after each digit keeps value at 65535 or less before the next multiplication, so no
    // length of digits can overflow int32. "70000" is refused at its fifth digit, while "5004/2"
    // stops at the slash and gives 5004.
    if (value > kMaxPort) return false;
  }
  // Tells a real "0" from a text that has no leading digit, such as "" or "-1".
  if (digits == 0) return false;
  *port = value;
  return true;
}

// One received description; `log_index` -1 for audio (no log lines), else
// the digit of the "map%d"/"attr%d" lines. False for a port that is no
// port (ReceivedPort).
bool MediaOf(const MediaDesNameAddrInner& line, const ConnInfoInner* connection,
             const google::protobuf::RepeatedPtrField<MediaAttrInner>& attrs, int log_index, SdpMedia* out) {
  SdpMedia& media = *out;
  int32_t port = 0;
  // The port is checked before anything is written, so a refused description leaves *out
  // unchanged.
  if (!ReceivedPort(line, &port)) {
    QUV_LOG_ERR("sdp media=%s port=%s refused", line.media().c_str(), line.port().c_str());
    return false;
  }
  // Setters are called only for fields that are present; otherwise the media keeps the value it
  // was constructed with.
  if (line.has_media()) media.setMediaTypeByName(line.media());
  media.setPort(port);
  if (line.has_transport()) media.setTransportByName(line.transport());
  media.clearFormats();
  // An entry without text is added as an empty format, so the number of formats and their
  // positions match the received list.
  for (const auto& format : line.formats()) media.addFormat(format.has_format() ? format.format() : "");
  if (connection != nullptr) media.connection = std::make_unique<SdpConnection>(ConnectionOf(*connection));
  MediaAttributes set;
  for (const MediaAttrInner& attr : attrs) {
    if (!attr.has_name()) continue;
    if (attr.name() == "rtpmap") {
      if (log_index >= 0) {
        QUV_LOG_DEBUG("map%d EncodingName=%s PayloadType=%d", log_index, attr.encodingname().c_str(),
                      attr.payloadtype());
      }
      // Built from the separate fields that FillMedia fills for an rtpmap; the attribute's value
      // text is not read on this path.
      SdpRtpMap map;
      if (attr.has_encodingname()) map.setEncodingName(attr.encodingname().c_str());
      if (attr.has_payloadtype()) map.setPayloadType(attr.payloadtype());
      if (attr.has_clockrate()) map.setClockRate(static_cast<int32_t>(attr.clockrate()));
      set.addRtpMap(map);
      continue;
    }
    // Rebuilds the textual attribute the model's parser expects: name "ptime" with value "20"
    // becomes "ptime:20", while a name alone, such as "sendrecv", stays as it is.
    const std::string text = attr.has_value() ? attr.name() + ":" + attr.value() : attr.name();
    // Attribute text can hold media keys, so it passes through TraceSdpText before it reaches the
    // log.
    if (log_index >= 0) QUV_LOG_DEBUG("attr%d=%s", log_index, TraceSdpText(text).c_str());
    try {
      set.parseAttribute(text);
    } catch (const SdpExceptions&) {
      // An rtpmap text with too few fields: dropped, the rest goes on.
    }
  }
  // Attached even when no attribute was accepted, so an audio description without attributes still
  // ends up with a set.
  media.setAttributes(set);
  return true;
}

// The leading decimal number of a cause text, 0 without one.
uint32_t LeadingStatus(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Clamping here also keeps the 64-bit value small enough for the next multiplication, however
    // many digits follow. "486 Busy" gives 486, and eleven nines give UINT32_MAX.
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

// An absent field leaves the message's current value alone. Handlers pass false for events whose
// display number is not to be taken over: info, ping and the floor events.
void CopyParties(const CallEventDataInner& ev, CallMsg* msg, bool disnumber) {
  if (ev.has_caller()) msg->m_Caller = ev.caller();
  if (ev.has_called()) msg->m_Called = ev.called();
  if (disnumber && ev.has_disnumber()) msg->m_disnumber = ev.disnumber();
}

// Empty strings are left unset instead of being sent as empty, so the has_ checks in CopyParties
// see them as absent.
void SetParties(const CallMsg& msg, CallEventDataInner* ev, bool disnumber) {
  if (!msg.m_Caller.empty()) ev->set_caller(msg.m_Caller);
  if (!msg.m_Called.empty()) ev->set_called(msg.m_Called);
  if (disnumber && !msg.m_disnumber.empty()) ev->set_disnumber(msg.m_disnumber);
}

void NewEvent(const CallMsg& msg, uint32_t callevent, CallEventDataInner* ev) {
  ev->set_callevent(callevent);
  ev->set_callid(msg.m_callid);
}

}  // namespace

// Replaces what follows each "inline:" up to the next white space with the trace mask, so keys in
// crypto attributes stay out of the logs. "inline:abc def" keeps "inline:" and " def" and loses
// only "abc".
std::string TraceSdpText(const std::string& text) {
  static const std::string kInline = "inline:";
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(kInline, from);
    if (at == std::string::npos) break;
    const size_t start = at + kInline.size();
    size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n') ++end;
    // The copied part runs up to start, so the marker itself stays visible in the trace.
    out.append(text, from, start - from);
    out.append(kTraceSecret);
    // The search resumes after the masked part. Since end is at least start, which lies past the
    // marker, each round moves forward and the loop ends.
    from = end;
  }
  out.append(text, from, std::string::npos);
  return out;
}

// The request object is created once and refilled by MsgLiteEncode, so a frame has to be taken
// from it before the next send encodes over it.
QuvProtolBufCallLayer::QuvProtolBufCallLayer() : m_msg(0, 0), m_req(std::make_shared<ReqMessage>()) {}

QuvProtolBufCallLayer::~QuvProtolBufCallLayer() = default;

int QuvProtolBufCallLayer::ReceiveDataProcess(const char* data, int len) {
  MsgLiteInner lite;
  // Null and non-positive lengths are tested before the string is built, because a negative length
  // cast to size_t would become enormous.
  if (data == nullptr || len <= 0 || !DecodePrefixed(std::string(data, static_cast<size_t>(len)), &lite)) {
    return ERR_CALL_LAYER_EVENT;
  }
  // A frame without a protocol type is accepted and dropped: the result is 0, but no handler runs
  // and m_msg is unchanged.
  if (!lite.has_prototype()) return 0;
  QUV_LOG_INFO("prototype=%u, protorouter=%s\n", lite.prototype(), lite.protorouter().c_str());
  // Remembered for outgoing frames, and done before the payload is decoded, so it holds even if
  // this frame fails later on.
  if (lite.has_protorouter()) m_router = lite.protorouter();

  CallEventDataInner ev;
  // A frame with a client number carries the event directly in protodata, without the MsgDataInner
  // layer. It is decoded only to check that it parses; no handler runs. Missing protodata is an
  // error here, whereas the branch below logs it and returns 0.
  if (lite.has_protoclientno()) {
    QUV_LOG_INFO("prototype=%u,protoerrorcode=%u,protoclientno=%u \n", lite.prototype(),
                 lite.has_protoerrorcode() ? lite.protoerrorcode() : static_cast<uint32_t>(-1), lite.protoclientno());
    return lite.has_protodata() && DecodePrefixed(lite.protodata(), &ev) ? 0 : ERR_CALL_LAYER_EVENT;
  }
  if (!lite.has_protodata()) {
    QUV_LOG_ERR("Error: server protobuf not has protodatr, internal error");
    return 0;
  }
  comm::MsgDataInner inner;
  bool decoded;
  // Two layouts are accepted: an event wrapped in MsgDataInner, or the bare event. The second is
  // tried only when the outer bytes do not parse as MsgDataInner; a good wrapper around a bad or
  // empty event is an error.
  if (DecodePrefixed(lite.protodata(), &inner)) {
    decoded = DecodePrefixed(inner.data(), &ev);
  } else {
    QUV_LOG_WARN("WARING: server protobuf not has msgdata, internal error, but compatibility");
    ev.Clear();
    decoded = DecodePrefixed(lite.protodata(), &ev);
  }
  if (!decoded) return ERR_CALL_LAYER_EVENT;

  QUV_LOG_INFO(
      "<%s> protobuf: callevent=%u,calltype=%d,isvoipcall=%d,Caller=%s,Called=%s,disnumber=%s,UserData=%s,"
      "protoSource=%s,cause=%s\r\n",
      ev.callid().c_str(), ev.callevent(), static_cast<int>(NumberOr(ev.has_calltype(), ev.calltype(), -1)),
      static_cast<int>(NumberOr(ev.has_isvoipcall(), ev.isvoipcall(), -1)), ev.caller().c_str(), ev.called().c_str(),
      ev.disnumber().c_str(), TracePairs(ev.userdata().c_str()).c_str(), ev.protosource().c_str(),
      ev.cause().c_str());

  // Tested after decoding and logging, so a frame of another protocol type is traced and then
  // ignored with 0, but one whose payload does not decode has already returned an error.
  if (lite.prototype() != kCallProtoType) return 0;
  // These are wire event numbers, not message ids. Several handlers store a different id: event 1
  // becomes id 0, 13 becomes 1 and 15 becomes 14.
  switch (ev.callevent()) {
    case 1: return onCalleeReceivedInvite(lite, ev);
    case 2: return onCallerReceivedAlerting(lite, ev);
    case 3: return onReceivedCallProceeding183(lite, ev);
    case 4: return onReceived200OK(lite, ev);
    // These events are accepted without any effect: the result is 0 and m_msg still describes the
    // previous event.
    case 5:
    case 9:
    case 12:
    case 14: return 0;
    case 6: return onReceivedACK(lite, ev);
    case 7: return onReceivedCallReleased(lite, ev);
    case 8: return onCalleeReceivedCancel(lite, ev);
    case 10: return onCallerReceivedReject(lite, ev);
    case 11: return onReceivedInfo(lite, ev);
    case 13: return onReceivedCallProceeding100(lite, ev);
    case 15: return onCalleeReceivedPing(lite, ev);
    case 17: return onCalleeReceivedFloorRequest(lite, ev);
    case 18: return onCalleeReceivedFloorRelease(lite, ev);
    case 19: return onReceivedFloorStatusNotify(lite, ev);
    // Events 16 and 20 also land here: this class sends them but has no handler for receiving
    // them.
    default:
      QUV_LOG_WARN("protobuf: callid=%s,callevent=%u,calltype=%d, Not Process, return", ev.callid().c_str(),
                   ev.callevent(), static_cast<int>(NumberOr(ev.has_calltype(), ev.calltype(), -1)));
      return -1;
  }
}

int QuvProtolBufCallLayer::SendDataProcess(uint32_t clientNo, const CallMsg& msg) {
  // Stored before the dispatch because the builders do not receive the number; they read it from
  // the member when the frame is encoded.
  m_clientNo = clientNo;
  QUV_LOG_INFO("<%s> protoclientno=%u,msgid=%u,type=%u,Caller=%s,Called=%s,toThird=%s \n", Text(msg.m_callid),
               clientNo, static_cast<uint32_t>(msg.GetId()), static_cast<uint32_t>(msg.m_CallType), Text(msg.m_Caller),
               Text(msg.m_Called), Text(msg.m_toThird));
  QUV_CATEGORY_LOG(kLogCategory, spdlog::level::debug,
                   "Send data process: callid=({}), clientno=({}), msgid=({}), type=({}), caller=({}), called=({}), "
                   "toThird=({})",
                   msg.m_callid, clientNo, msg.GetId(), msg.m_CallType, msg.m_Caller, msg.m_Called, msg.m_toThird);
  // Outgoing ids are mostly the event number plus 100, but not throughout: 101 sends event 13, 113
  // sends 16, 119 sends 20, 120 sends 17 and 121 sends 18. Check the builder before relying on the
  // pattern.
  switch (msg.GetId()) {
    case 100:
      QUV_CATEGORY_LOG(kLogCategory, spdlog::level::trace, "Start send call invite");
      return CallerInvite(msg);
    case 101: return CalleeTry(msg);
    case 102: return CalleeAlerting(msg);
    case 104: return Send200OK(msg);
    case 106: return SendACK(msg);
    case 107: return releaseCall(msg);
    case 108: return CallerCancelCall(msg);
    case 110: return CalleeRejectCall(msg);
    case 111: return SendInfo(msg);
    case 113: return CallerSendPingAck(msg);
    case 119: return NewSwitch(msg);
    case 120: return FloorRequest(msg);
    case 121: return FloorRelease(msg);
    // An unknown id returns 0 without encoding, so a result of 0 alone does not prove that m_req
    // holds a new frame.
    default: return 0;
  }
}

// Wraps an already prefixed event twice: into MsgDataInner, then into MsgLiteInner, with each
// layer getting its own length prefix. A receiver has to strip three prefixes to reach the event's
// fields.
int QuvProtolBufCallLayer::MsgLiteEncode(uint32_t clientNo, uint32_t protoType, const char* event, int eventLen,
                                         const std::string& callId) {
  if (event == nullptr || eventLen < 0) return ERR_CALL_LAYER_ENVELOPE;
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(event, static_cast<size_t>(eventLen));
  std::string inner_bytes;
  if (!EncodePrefixed(inner, &inner_bytes)) return ERR_CALL_LAYER_ENVELOPE;
  MsgLiteInner lite;
  lite.set_prototype(protoType);
  lite.set_protodata(inner_bytes);
  lite.set_protoclientno(clientNo);
  if (!m_router.empty()) lite.set_protorouter(m_router);
  std::string frame;
  if (!EncodePrefixed(lite, &frame)) return ERR_CALL_LAYER_ENVELOPE;
  QUV_LOG_INFO("msg.called=%s,protorouter=%s\r\n", callId.c_str(), m_router.c_str());
  // m_req is touched only after both layers have encoded, so a failure leaves the previous frame
  // in it complete.
  m_req->setFrameData(frame.data(), frame.size());
  m_req->setExtraData(callId.data(), callId.size());
  m_req->clientNo = static_cast<int32_t>(lite.protoclientno());
  m_req->protoType = static_cast<int32_t>(lite.prototype());
  return 0;
}

// Common end of the builders except CallerInvite, which repeats these steps with extra logging; a
// change here usually belongs there too.
int QuvProtolBufCallLayer::Finish(const CallMsg& msg, const CallEventDataInner& ev) {
  std::string bytes;
  if (!EncodePrefixed(ev, &bytes)) return ERR_CALL_LAYER_EVENT;
  // Has to come before MsgLiteEncode so that this frame already carries the new router. An empty
  // router in the message keeps the one known so far.
  if (!msg.m_protoRouter.empty()) m_router = msg.m_protoRouter;
  return MsgLiteEncode(m_clientNo, kCallProtoType, bytes.data(), static_cast<int>(bytes.size()), msg.m_callid);
}

// A message without a session counts as success and leaves the event's sdp field unset.
// line_format needs exactly two %s, for the call id and then the SDP text, because it is used as a
// printf format.
int QuvProtolBufCallLayer::AttachSdp(const CallMsg& msg, CallEventDataInner* ev, const char* line_format) {
  if (!msg.m_pData) return 0;
  const std::string text = TraceSdpText(msg.m_pData->encode());
  QUV_LOG(kTraceInfo, line_format, Text(msg.m_callid), text.c_str());
  return SipSdp2ProtobufSdp(msg.m_pData.get(), ev->mutable_sdp()) == 0 ? 0 : ERR_CALL_LAYER_SDP;
}

// --- senders ---

int QuvProtolBufCallLayer::CallerInvite(const CallMsg& msg) {
  QUV_LOG_INFO("msg.called=%s,msg.m_toThird=%s\r\n", Text(msg.m_Called), Text(msg.m_toThird));
  QUV_CATEGORY_LOG(kLogCategory, spdlog::level::debug, "Call invite: callid=({}), toThird=({})", msg.m_callid,
                   msg.m_toThird);
  CallEventDataInner ev;
  NewEvent(msg, 1, &ev);
  // The call type goes out in isvoipcall. The receive handlers take m_CallType from calltype,
  // which is a different field.
  ev.set_isvoipcall(static_cast<uint32_t>(msg.m_CallType));
  SetParties(msg, &ev, true);
  if (!msg.m_toThird.empty()) ev.set_tothird(msg.m_toThird);
  if (!msg.m_UserDataForInvite.empty()) ev.set_userdata(msg.m_UserDataForInvite);
  if (msg.m_isBfcp != 0) ev.set_isbfcp(static_cast<uint32_t>(msg.m_isBfcp));
  const std::string ext_ip = SourceExternalIp();
  if (!ext_ip.empty()) ev.set_srcextip(ext_ip);
  // The role is a text field on the wire. Sixteen bytes hold any 32-bit int: the longest,
  // -2147483648, takes 11 characters and the terminator.
  char role[16];
  std::snprintf(role, sizeof role, "%d", msg.m_clientRole);
  ev.set_clientrole(role);
  QUV_LOG_INFO(
      "<%s>msgid=%d,callevent=%u,m_CallType=%d,m_Caller=%s,m_Called=%s,m_disnumber=%s,m_UserDataForInvite=%s,"
      "m_isBfcp=%d, srcExtIp=%s,clinetRole=%s\r\n",
      Text(msg.m_callid), msg.GetId(), ev.callevent(), msg.m_CallType, Text(msg.m_Caller), Text(msg.m_Called),
      Text(msg.m_disnumber), TracePairs(msg.m_UserDataForInvite.c_str()).c_str(), msg.m_isBfcp, ext_ip.c_str(), role);
  if (msg.m_pData) {
    const std::string text = TraceSdpText(msg.m_pData->encode());
    QUV_LOG_INFO("<%s>sdp: %s\r\n", Text(msg.m_callid), text.c_str());
    QUV_CATEGORY_LOG(kLogCategory, spdlog::level::debug, "Call invite, callid=({}), sdp=({})", msg.m_callid, text);
    // Returning here drops the local event, so a half-converted session is not sent and m_router
    // and m_req stay as they were.
    if (SipSdp2ProtobufSdp(msg.m_pData.get(), ev.mutable_sdp()) != 0) {
      QUV_CATEGORY_LOG(kLogCategory, spdlog::level::err, "Call invite, sip sdp to protobuf sdp error");
      return ERR_CALL_LAYER_SDP;
    }
  }
  std::string bytes;
  if (!EncodePrefixed(ev, &bytes)) {
    QUV_CATEGORY_LOG(kLogCategory, spdlog::level::err, "Encode call event inner error");
    return ERR_CALL_LAYER_EVENT;
  }
  if (!msg.m_protoRouter.empty()) m_router = msg.m_protoRouter;
  return MsgLiteEncode(m_clientNo, kCallProtoType, bytes.data(), static_cast<int>(bytes.size()), msg.m_callid);
}

// The only builder whose event, 13, is what the receiving side handles in
// onReceivedCallProceeding100. No SDP is attached, even if the message holds a session.
int QuvProtolBufCallLayer::CalleeTry(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 13, &ev);
  SetParties(msg, &ev, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::CalleeAlerting(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 2, &ev);
  SetParties(msg, &ev, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  if (int ret = AttachSdp(msg, &ev, "<%s>CalleeAlerting,sdp:\r\n%s\r\n"); ret != 0) return ret;
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::Send200OK(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 4, &ev);
  SetParties(msg, &ev, true);
  if (!msg.m_UserDataForInvite.empty()) ev.set_userdata(msg.m_UserDataForInvite);
  if (msg.m_isBfcp != 0) ev.set_isbfcp(static_cast<uint32_t>(msg.m_isBfcp));
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u,m_isBfcp=%d,m_UserDataForInvite=%s", Text(msg.m_callid), msg.GetId(),
               ev.callevent(), msg.m_isBfcp, TracePairs(msg.m_UserDataForInvite.c_str()).c_str());
  if (int ret = AttachSdp(msg, &ev, "<%s>sdp:%s\r\n"); ret != 0) return ret;
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::SendACK(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 6, &ev);
  SetParties(msg, &ev, true);
  if (msg.m_isBfcp != 0) ev.set_isbfcp(static_cast<uint32_t>(msg.m_isBfcp));
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u,m_isBfcp=%d", Text(msg.m_callid), msg.GetId(), ev.callevent(),
               msg.m_isBfcp);
  if (int ret = AttachSdp(msg, &ev, "<%s>SendACK,sdp:\r\n%s\r\n"); ret != 0) return ret;
  return Finish(msg, ev);
}

// Sends a session if the message has one, although onReceivedCallReleased does not read it.
int QuvProtolBufCallLayer::releaseCall(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 7, &ev);
  SetParties(msg, &ev, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  if (int ret = AttachSdp(msg, &ev, "<%s>releaseCall,sdp:\r\n%s\r\n"); ret != 0) return ret;
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::CallerCancelCall(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 8, &ev);
  SetParties(msg, &ev, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::CalleeRejectCall(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 10, &ev);
  // The status travels as decimal text, for example 486 as "486", and the receiving side turns it
  // back into a number with LeadingStatus.
  ev.set_cause(std::to_string(msg.GetStatus()));
  SetParties(msg, &ev, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::SendInfo(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 11, &ev);
  SetParties(msg, &ev, false);
  // Cause and custom data are set even when empty, unlike the parties. The receiver therefore sees
  // them as present and overwrites its old values with empty ones.
  ev.set_cause(msg.m_Cause);
  ev.set_customdata(msg.m_QorCustomData);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u,m_Cause=%s,m_QorCustomData=%s", Text(msg.m_callid), msg.GetId(),
               ev.callevent(), Text(msg.m_Cause), Text(msg.m_QorCustomData));
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::CallerSendPingAck(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 16, &ev);
  SetParties(msg, &ev, false);
  ev.set_cause(msg.m_Cause);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  return Finish(msg, ev);
}

// Carries only the event number and call id; neither parties nor cause are filled in.
int QuvProtolBufCallLayer::NewSwitch(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 20, &ev);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::FloorRequest(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 17, &ev);
  SetParties(msg, &ev, false);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  return Finish(msg, ev);
}

int QuvProtolBufCallLayer::FloorRelease(const CallMsg& msg) {
  CallEventDataInner ev;
  NewEvent(msg, 18, &ev);
  SetParties(msg, &ev, false);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(msg.m_callid), msg.GetId(), ev.callevent());
  return Finish(msg, ev);
}

// --- receivers ---

int QuvProtolBufCallLayer::TakeSdp(const CallEventDataInner& ev, const char* line_format) {
  // Without an sdp field, m_pData keeps whatever session it held before this event.
  if (!ev.has_sdp()) return 0;
  auto session = std::make_unique<SdpSession>();
  const SessionDesProtocolInner copy = ev.sdp();
  const int ret = ProtobufSdp2SipSdp(copy, session.get());
  // Stored before the result is looked at, so even a refused description is traced as far as it
  // was converted, and m_msg then holds that partial session. The handlers set m_callid before
  // calling this, since the trace line prints it.
  m_msg.m_pData = std::move(session);
  const std::string text = TraceSdpText(m_msg.m_pData->encode());
  QUV_LOG(kTraceInfo, line_format, Text(m_msg.m_callid), text.c_str());
  return ret == 0 ? 0 : ERR_CALL_LAYER_SDP;
}

namespace {

// Unlike CopyParties, an absent type does not keep the old value: the fallback replaces it, so a
// type from an earlier event cannot linger.
void ReadType(const CallEventDataInner& ev, CallMsg* msg, int32_t fallback) {
  msg->m_CallType = ev.has_calltype() ? static_cast<int32_t>(ev.calltype()) : fallback;
}

void ReadRouter(const MsgLiteInner& lite, CallMsg* msg) {
  if (lite.has_protorouter()) msg->m_protoRouter = lite.protorouter();
}

}  // namespace

int QuvProtolBufCallLayer::onCalleeReceivedInvite(const MsgLiteInner& lite, const CallEventDataInner& ev) {
  m_msg.SetId(0);
  ReadRouter(lite, &m_msg);
  // An invite without a call type gets 999999, where the other handlers that read the type fall
  // back to -1.
  ReadType(ev, &m_msg, 999999);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  if (ev.has_userdata()) m_msg.m_UserDataForInvite = ev.userdata();
  if (ev.has_isbfcp()) m_msg.m_isBfcp = static_cast<int32_t>(ev.isbfcp());
  QUV_LOG_INFO(
      "<%s>msgid=%d,callevent=%u,m_CallType=%d,m_isBfcp=%d,m_Caller=%s,m_Called=%s,m_disnumber=%s,"
      "m_UserDataForInvite=%s\r\n",
      Text(m_msg.m_callid), m_msg.GetId(), ev.callevent(), m_msg.m_CallType, m_msg.m_isBfcp, Text(m_msg.m_Caller),
      Text(m_msg.m_Called), Text(m_msg.m_disnumber), TracePairs(m_msg.m_UserDataForInvite.c_str()).c_str());
  return TakeSdp(ev, "<%s>sdp: %s\r\n");
}

// The envelope is not used, so m_protoRouter keeps its value; the router has already gone into
// m_router. Only the invite, 183 and 200 OK handlers copy it into the message.
int QuvProtolBufCallLayer::onCallerReceivedAlerting(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(2);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return TakeSdp(ev, "<%s>onCallerReceivedAlerting,sdp:\r\n%s\r\n");
}

int QuvProtolBufCallLayer::onReceivedCallProceeding183(const MsgLiteInner& lite, const CallEventDataInner& ev) {
  m_msg.SetId(3);
  ReadRouter(lite, &m_msg);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return TakeSdp(ev, "<%s>onReceivedCallProceeding183,sdp:\r\n%s\r\n");
}

int QuvProtolBufCallLayer::onReceived200OK(const MsgLiteInner& lite, const CallEventDataInner& ev) {
  m_msg.SetId(4);
  ReadRouter(lite, &m_msg);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  if (ev.has_userdata()) m_msg.m_UserDataForInvite = ev.userdata();
  if (ev.has_isbfcp()) m_msg.m_isBfcp = static_cast<int32_t>(ev.isbfcp());
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u,m_isBfcp=%d,m_UserDataForInvite=%s", Text(m_msg.m_callid), m_msg.GetId(),
               ev.callevent(), m_msg.m_isBfcp, TracePairs(m_msg.m_UserDataForInvite.c_str()).c_str());
  return TakeSdp(ev, "<%s>sdp:%s\r\n");
}

int QuvProtolBufCallLayer::onReceivedACK(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(6);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  if (ev.has_isbfcp()) m_msg.m_isBfcp = static_cast<int32_t>(ev.isbfcp());
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u,m_isBfcp=%d", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent(),
               m_msg.m_isBfcp);
  return TakeSdp(ev, "<%s>onReceivedACK,sdp:\r\n%s\r\n");
}

int QuvProtolBufCallLayer::onReceivedCallReleased(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(7);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return 0;
}

int QuvProtolBufCallLayer::onCalleeReceivedCancel(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(8);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return 0;
}

int QuvProtolBufCallLayer::onCallerReceivedReject(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(10);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  // Status 0 means that no usable number came: the cause was absent or its text did not start with
  // a digit.
  m_msg.SetStatus(ev.has_cause() ? LeadingStatus(ev.cause()) : 0);
  CopyParties(ev, &m_msg, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return 0;
}

// Leaves m_CallType as it was, since this event's type is not read. Cause and custom data are
// replaced only when present.
int QuvProtolBufCallLayer::onReceivedInfo(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(11);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, false);
  if (ev.has_cause()) m_msg.m_Cause = ev.cause();
  if (ev.has_customdata()) m_msg.m_QorCustomData = ev.customdata();
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%um_Cause=%s,m_QorCustomData=%s", Text(m_msg.m_callid), m_msg.GetId(),
               ev.callevent(), Text(m_msg.m_Cause), Text(m_msg.m_QorCustomData));
  return 0;
}

int QuvProtolBufCallLayer::onReceivedCallProceeding100(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(1);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, true);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return 0;
}

int QuvProtolBufCallLayer::onCalleeReceivedPing(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(14);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, false);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return 0;
}

int QuvProtolBufCallLayer::onCalleeReceivedFloorRequest(const MsgLiteInner&, const CallEventDataInner& ev) {
  // Floor events are stored one below their wire number: event 17 becomes id 16 and event 18
  // becomes id 17. The number 17 thus means a request on the wire but a release in m_msg.
  m_msg.SetId(16);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, false);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return 0;
}

int QuvProtolBufCallLayer::onCalleeReceivedFloorRelease(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(17);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, false);
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent());
  return 0;
}

int QuvProtolBufCallLayer::onReceivedFloorStatusNotify(const MsgLiteInner&, const CallEventDataInner& ev) {
  m_msg.SetId(18);
  ReadType(ev, &m_msg, -1);
  m_msg.m_callid = ev.callid();
  CopyParties(ev, &m_msg, false);
  if (ev.has_cause()) m_msg.m_Cause = ev.cause();
  QUV_LOG_INFO("<%s>msgid=%d,callevent=%u,m_Cause=%s", Text(m_msg.m_callid), m_msg.GetId(), ev.callevent(),
               Text(m_msg.m_Cause));
  return 0;
}

// --- SDP conversion ---

int QuvProtolBufCallLayer::SipSdp2ProtobufSdp(const SdpSession* sdp, SessionDesProtocolInner* pb) {
  if (sdp == nullptr || pb == nullptr) return ERR_CALL_LAYER_SDP_MODEL;
  OwnerCreatorInner* origin = pb->mutable_owner();
  origin->set_sessionid(sdp->sessionId);
  origin->set_sessionversion(sdp->sessionVersion);
  origin->set_address(sdp->originAddress);
  origin->set_sessionname(sdp->sessionName);
  const SdpConnection* connection = sdp->getConnection();
  // The session-level connection is mandatory in this direction, even if each media description
  // brings its own.
  if (connection == nullptr) return ERR_CALL_LAYER_SDP_MODEL;
  FillConnection(*connection, pb->mutable_connection());
  for (const auto& entry : sdp->media) {
    if (!entry) return ERR_CALL_LAYER_SDP_MODEL;
    const SdpMedia& media = *entry;
    bool had_connection = false;
    if (media.mediaTypeName == "audio") {
      // Filled in a local first, because calling mutable_audioconnection would mark the field as
      // present even when the media has no connection of its own.
      ConnInfoInner audio_connection;
      if (FillMedia(media, pb->mutable_audiomedia(), &audio_connection, pb->mutable_audioattributes(),
                    &had_connection) != 0) {
        return ERR_CALL_LAYER_SDP_MODEL;
      }
      if (had_connection) *pb->mutable_audioconnection() = audio_connection;
    } else if (media.mediaTypeName == "video") {
      // The first video fills videomedia and later ones become entries in videochannels, so three
      // videos give one main video and two channels. FillMedia creates videomedia, and that
      // presence is what marks the first as taken.
      if (!pb->has_videomedia()) {
        // A first video without attributes is skipped and leaves the main place free for the next
        // one. Once the place is taken, a video without attributes fails the whole conversion.
        if (!media.attributes) continue;
        ConnInfoInner video_connection;
        FillMedia(media, pb->mutable_videomedia(), &video_connection, pb->mutable_videoattributes(), &had_connection);
        if (had_connection) *pb->mutable_videoconnection() = video_connection;
      } else {
        if (!media.attributes) return ERR_CALL_LAYER_SDP_MODEL;
        SDPVideoChanDataInner* channel = pb->add_videochannels();
        ConnInfoInner channel_connection;
        FillMedia(media, channel->mutable_media(), &channel_connection, channel->mutable_attributes(),
                  &had_connection);
        if (had_connection) *channel->mutable_connection() = channel_connection;
      }
    }
  }
  return 0;
}

// Fills the session in a fixed order: audio, main video, then the extra channels. An error returns
// at once, leaving in the session what was added before it.
int QuvProtolBufCallLayer::ProtobufSdp2SipSdp(const SessionDesProtocolInner& pb, SdpSession* sdp) {
  if (sdp == nullptr) return ERR_CALL_LAYER_SDP_MODEL;
  sdp->setSessionVersion(0);
  if (pb.has_owner()) {
    const OwnerCreatorInner& origin = pb.owner();
    sdp->setOriginAddress(origin.has_address() ? origin.address() : "");
    // The defaults apply only when an owner is present but incomplete; without an owner, the
    // session keeps its own values for address, id and name.
    sdp->setSessionId(origin.has_sessionid() ? origin.sessionid() : 0xFFFFFFFFu);
    sdp->setSessionName(origin.has_sessionname() ? origin.sessionname() : std::string("callroutegw"));
  }
  // The protobuf form carries no times, so the session gets exactly one "0 0" entry, which in SDP
  // means a session without a time limit.
  SdpTime time;
  time.setStartTime("0");
  time.setStopTime("0");
  sdp->clearTimes();
  sdp->addTime(time);
  if (pb.has_connection()) sdp->setConnection(ConnectionOf(pb.connection()));
  if (pb.has_audiomedia()) {
    SdpMedia media;
    // The index -1 keeps audio attributes out of the log; the main video logs with 0 and all extra
    // channels with 1.
    if (!MediaOf(pb.audiomedia(), pb.has_audioconnection() ? &pb.audioconnection() : nullptr, pb.audioattributes(),
                 -1, &media)) {
      return ERR_CALL_LAYER_SDP_MODEL;
    }
    sdp->addMedia(media);
  }
  if (pb.has_videomedia()) {
    // Video needs at least one attribute, whereas audio is accepted without any.
    if (pb.videoattributes_size() == 0) return ERR_CALL_LAYER_SDP_MODEL;
    SdpMedia media;
    if (!MediaOf(pb.videomedia(), pb.has_videoconnection() ? &pb.videoconnection() : nullptr, pb.videoattributes(), 0,
                 &media)) {
      return ERR_CALL_LAYER_SDP_MODEL;
    }
    sdp->addMedia(media);
  }
  for (const SDPVideoChanDataInner& channel : pb.videochannels()) {
    // A channel without a media line is skipped, but one that has a line and no attributes fails
    // the whole conversion.
    if (!channel.has_media()) continue;
    if (channel.attributes_size() == 0) return ERR_CALL_LAYER_SDP_MODEL;
    SdpMedia media;
    if (!MediaOf(channel.media(), channel.has_connection() ? &channel.connection() : nullptr, channel.attributes(), 1,
                 &media)) {
      return ERR_CALL_LAYER_SDP_MODEL;
    }
    sdp->addMedia(media);
  }
  return 0;
}

}  // namespace vantor
