/*
 * Translates between the JSON that the H5 pages use and the protobuf messages of the service, in
 * both directions. A sender checks its JSON, fills a message and hands it to EncodeAndSendData,
 * which encodes it and queues a ReqMessage with ServiceManage under the whiteboard or the
 * courseware module. A receiver takes a decoded message, builds JSON text and calls the matching
 * slot of the callback table. Whiteboard messages carry a header with user, room and request id;
 * courseware messages carry none and are queued with id 0. Document, page, user and room for JSON
 * whiteboard options come from CH5TavlaMgr.
 */
#include "h5interactive/H5InteractiveManager.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <memory>

#include "ProtobufCoder.h"
#include "ReqMessage.h"
#include "ServiceManage.h"
#include "h5courseware.pb.h"
#include "h5interactive/H5Json.h"
#include "h5interactive/TavlaH5Callback.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace vantor {

using tavla::kLogDebug;
using tavla::kLogError;
using tavla::kLogInfo;
using tavla::kLogWarn;

namespace {

// Both texts are passed to the log as the format itself, so they must not contain a percent sign.
constexpr const char* kParseError = "Send html5 interactive request error : Parse json error.\n";
constexpr const char* kBadParameter = "Send html5 interactive request error : Bad parameter.\n";

// A member of the kind asked for, else null: a value of the wrong kind
// counts as absent.
const cJSON* Text(const cJSON* obj, const char* key) {
  // The cJSON type checks answer false for null, so a null object, a missing key and a wrong kind
  // end alike, and callers can look up members without checking the object first.
  const cJSON* item = cJSON_IsObject(obj) ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
  return cJSON_IsString(item) ? item : nullptr;
}
const cJSON* Number(const cJSON* obj, const char* key) {
  const cJSON* item = cJSON_IsObject(obj) ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
  return cJSON_IsNumber(item) ? item : nullptr;
}
const cJSON* Array(const cJSON* obj, const char* key) {
  const cJSON* item = cJSON_IsObject(obj) ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
  return cJSON_IsArray(item) ? item : nullptr;
}

// Owns a parsed tree for one scope. json is null when the text is null or does not parse, and
// cJSON_Delete accepts that. Items and strings found by Text, Number and Array point into the
// tree, so they must be copied before the holder goes.
struct JsonHolder {
  explicit JsonHolder(const std::string& text) : json(cJSON_Parse(text.c_str())) {}
  explicit JsonHolder(const char* text) : json(text != nullptr ? cJSON_Parse(text) : nullptr) {}
  ~JsonHolder() { cJSON_Delete(json); }
  JsonHolder(const JsonHolder&) = delete;
  JsonHolder& operator=(const JsonHolder&) = delete;
  cJSON* json;
};

// A page given as a decimal text or a number; `absent` otherwise.
int PageOf(const cJSON* value, int absent) {
  // "page":"3" and "page":3 both give 3. A text that does not start with a number gives 0, not
  // `absent`.
  if (const cJSON* t = Text(value, "page")) return std::atoi(t->valuestring);
  if (const cJSON* n = Number(value, "page")) return n->valueint;
  return absent;
}

// Returns nothing so that the parsers below can log and leave in one statement through the comma
// operator: return FailLabel(...), nullptr.
void FailLabel(const char* label) { TAVLA_LOG(kLogError, "Send h5 course ware: parse %s error.", label); }

// With no callback set the message is dropped. The text lives in the caller's string, so the
// callback has to copy what it wants to keep after it returns.
void CallSlot7(const std::string& json) {
  if (auto slot = H5Callbacks().onH5TavlaDataNtf) slot(json.c_str(), 200);
}
void CallSlot12(const std::string& json) {
  if (auto slot = H5Callbacks().onH5CoursewareDataNtf) slot(json.c_str(), 200);
}

// The value is added as a JSON string, not as a nested object, so a page has to parse twice: type
// "h5_wb" with value {"a":1} becomes {"type":"h5_wb","value":"{\"a\":1}"}.
std::string TypedValue(const char* type, const std::string& value) {
  cJSON* msg = cJSON_CreateObject();
  cJSON_AddStringToObject(msg, "type", type);
  cJSON_AddStringToObject(msg, "value", value.c_str());
  return TakeJsonText(msg, false);
}

// Taken from the steady clock, so a change of the system time cannot move it backwards. Its
// starting point is arbitrary, so it must not be read as a date.
int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Leading digits are enough: "12ab" gives 12. Text without a number gives 0, and a number beyond
// 64 bits is held at the nearest limit.
int64_t ParseClassId(const char* text) {
  if (text == nullptr) return 0;
  return std::strtoll(text, nullptr, 10);
}

H5InteractiveManager::H5InteractiveManager() {
  TAVLA_LOG(kLogInfo, "H5 white board & courseware version : %s\n", "v0.0.1.1");
}

H5InteractiveManager* H5InteractiveManager::getInstance() {
  static H5InteractiveManager instance;
  return &instance;
}

void H5InteractiveManager::resetForTesting() {
  userId = 0;
  roomId = 0;
  requestCounter = 0;
}

// ---- headers and sending ----

bool H5InteractiveManager::fillHeader(ReqHeader& head, const std::string& user, int64_t room, bool counted,
                                      int32_t* reqId) {
  head.set_userid(user);
  head.set_roomid(room);
  head.set_timestamp(tavla::GetTimestampMs());
  tavla::ServiceManage* svc = tavla::ServiceManage::peekInstance();
  // Without a service the header keeps user, room and time but gets no auth key or request id.
  // *reqId is left alone, so the callers' id stays at the 0 they start it with.
  if (svc == nullptr) return false;
  // Counted requests take the next number, the first one after a join being 1. Uncounted ones get
  // 0 and do not use up a number.
  const int32_t id = counted ? ++requestCounter : 0;
  std::string key;
  head.set_authkey(svc->getAuthKey(key));
  head.set_reqid(id);
  // Replaces the time set above, which remains only in the case without a service.
  head.set_timestamp(tavla::GetTimestampMs());
  if (reqId != nullptr) *reqId = id;
  return true;
}

// For requests whose caller gives no user or room. The values come from CH5TavlaMgr, not from this
// object's userId and roomId, so both places have to be kept in step by a join.
bool H5InteractiveManager::fillStoredHeader(ReqHeader& head, bool counted, int32_t* reqId) {
  CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
  return fillHeader(head, state->getUserId(), state->getRoomId(), counted, reqId);
}

// Courseware requests have no id of their own, so the caller's number becomes 0. Without a service
// it is left unchanged, as in the whiteboard senders.
void H5InteractiveManager::reportLite(int* clientNo) {
  if (clientNo != nullptr && tavla::ServiceManage::peekInstance() != nullptr) *clientNo = 0;
}

// Full protobuf messages select this overload, which frames the data with ProtoCodec. Without a
// service nothing is queued and the result is still 0, so 0 does not prove that a request is on
// its way.
int H5InteractiveManager::EncodeAndSendData(int32_t requestId, int32_t typeCode,
                                            const google::protobuf::Message& msg, int module) {
  TAVLA_LOG(kLogDebug, "Encode and send h5 request data, sequence %d", requestId);
  tavla::ServiceManage* svc = tavla::ServiceManage::peekInstance();
  if (svc == nullptr) return 0;
  tavla::ProtoCodec codec;
  codec.encode(msg, 0);
  auto req = std::make_shared<ReqMessage>();
  req->msgType = typeCode;
  req->setData(codec.frameData, codec.frameLength);
  req->reqId = requestId;
  // This is the room of the last join through sendH5UserReq. It can differ from the room in the
  // message's header, which comes from the call's own class id or from CH5TavlaMgr.
  req->roomId = roomId.load();
  svc->PutReqMessage(req, 1, module);
  return 0;
}

// This overload encodes with TProtobufCoder instead. A full message would prefer the other one, so
// the courseware senders cast to MessageLite to be sure of landing here. Encoding comes before the
// service lookup, so a failure gives -1 even when there is no service.
int H5InteractiveManager::EncodeAndSendData(int32_t requestId, int32_t typeCode,
                                            const google::protobuf::MessageLite& msg, int module) {
  TProtobufCoder coder;
  if (coder.EncodeMessage(&msg) != 0) {
    TAVLA_LOG(kLogError, "Business: >>>>>>> encode h5 courseware data.\n");
    return -1;
  }
  tavla::ServiceManage* svc = tavla::ServiceManage::peekInstance();
  if (svc == nullptr) return 0;
  auto req = std::make_shared<ReqMessage>();
  req->msgType = typeCode;
  req->setData(coder.data(), static_cast<int32_t>(coder.size()));
  req->reqId = requestId;
  req->roomId = roomId.load();
  svc->PutReqMessage(req, 1, module);
  return 0;
}

// ---- senders ----

int H5InteractiveManager::sendH5UserReq(int* clientNo, bool join, int user, const char* classId) {
  if (classId == nullptr || clientNo == nullptr) {
    TAVLA_LOG(kLogError, "Bad parameter, classID is nullptr.");
    return -1;
  }
  TAVLA_LOG(kLogInfo, "Send html5 user request : join %d, userID %d, classID %s", join ? 1 : 0, user, classId);
  const int64_t room = ParseClassId(classId);
  // Must be set before sending, because EncodeAndSendData copies roomId into the queued request.
  // Leaving keeps the old value, so the leave request is still queued under the joined room.
  if (join) roomId = room;
  ReqHeader head;
  int32_t id = 0;
  // The header is uncounted, so *clientNo becomes 0 when a service exists and stays as it was
  // otherwise.
  if (fillHeader(head, std::to_string(user), room, false, &id)) *clientNo = id;
  if (join) {
    userId = user;
    // Restarts the numbering with each join: the next counted request gets id 1.
    requestCounter = 0;
    JoinRoomReq req;
    *req.mutable_head() = head;
    return EncodeAndSendData(id, 2, req, kH5WhiteBoardModule);
  }
  // getH5ClassMessageClearReq writes userId into its record as the owner, so after leaving it
  // would write "-1" until the next join.
  userId = -1;
  LeaveRoomReq req;
  *req.mutable_head() = head;
  return EncodeAndSendData(id, 3, req, kH5WhiteBoardModule);
}

int H5InteractiveManager::showH5WhiteBoardReq(int* clientNo, int user, const char* classId, bool show) {
  if (classId == nullptr || clientNo == nullptr) return -1;
  RoomSetStateReq req;
  int32_t id = 0;
  // The header is filled in place inside the message. The caller's number is set only if that
  // succeeds; the request is passed on either way, with id 0 in the other case.
  if (fillHeader(*req.mutable_head(), std::to_string(user), ParseClassId(classId), true, &id)) {
    TAVLA_LOG(kLogDebug, "Get Request ID %d\n", id);
    *clientNo = id;
  }
  TAVLA_LOG(kLogInfo, "Send html5 show white board request : isShow %d, userID %d, classID %s, clientno %d\n",
            show ? 1 : 0, user, classId, id);
  // The state travels as a pair of texts, so the boolean is spelled out as "true" or "false".
  req.set_key("isShow");
  req.set_value(show ? "true" : "false");
  return EncodeAndSendData(id, 22, req, kH5WhiteBoardModule);
}

int H5InteractiveManager::sendH5WhiteBoardPageReq(int* clientNo, int user, const char* classId, int docId,
                                                  int pageIndex) {
  if (classId == nullptr || clientNo == nullptr) return -1;
  GotoPageReq req;
  int32_t id = 0;
  if (fillHeader(*req.mutable_head(), std::to_string(user), ParseClassId(classId), true, &id)) *clientNo = id;
  req.set_docid(docId);
  req.set_pageindex(pageIndex);
  return EncodeAndSendData(id, 10, req, kH5WhiteBoardModule);
}

// The first parameter is unused: the request takes a counted id, but the caller does not learn it.
int H5InteractiveManager::showDoc(int*, const H5DocEntry& entry) {
  ShareDocReq req;
  int32_t id = 0;
  fillStoredHeader(*req.mutable_head(), true, &id);
  req.set_docid(entry.docId);
  req.set_pageindex(entry.curPage);
  req.set_pagenum(entry.totalPage);
  req.set_localdocpath(entry.path);
  return EncodeAndSendData(id, 8, req, kH5WhiteBoardModule);
}

// Only the document and page are used; the first two parameters are ignored, and user and room
// come from the stored state. The request is uncounted, so it goes out with id 0. The zero
// timestamp is the message's own field, apart from the one in the header.
int H5InteractiveManager::sendH5WhiteBoardSyncReq(int*, int64_t, int docId, int page) {
  SyncRoomDataReq req;
  int32_t id = 0;
  fillStoredHeader(*req.mutable_head(), false, &id);
  req.set_docid(docId);
  req.set_synctype(SyncRoomDataReq::BY_PAGE);
  req.set_syncpage(page);
  req.set_timestamp(0);
  return EncodeAndSendData(id, 19, req, kH5WhiteBoardModule);
}

// Expects an array such as [{"type":"h5_wb_page","value":{"page":"3"}}] and handles its items in
// order. Items without a text type are skipped. The result is that of the last item that set one,
// so a failure followed by a success returns 0, as does an empty array.
int H5InteractiveManager::sendH5WhiteBoardDataReq(int*, const char* json) {
  JsonHolder list(json);
  if (!cJSON_IsArray(list.json)) {
    TAVLA_LOG(kLogError, kParseError);
    return -1;
  }
  int result = 0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, list.json) {
    const cJSON* type = Text(item, "type");
    if (type == nullptr) continue;
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(item, "value");
    // Adding, deleting and clearing pass this text on as the raw string of their request, or a
    // reprint of it. The page and sync options need a single member and take the parsed node
    // instead.
    const std::string valueText = JsonText(value, false);
    const std::string word = type->valuestring;
    // These two types are known but send nothing and leave the result as it is, while an unknown
    // type sets it to -1.
    if (word == "h5_wb_global" || word == "h5_wb_edit") continue;
    if (word == "h5_wb_add") {
      result = addH5WhiteBoardPage(valueText);
    } else if (word == "h5_wb_del") {
      result = delH5WhiteBoardPage(valueText);
    } else if (word == "h5_wb_clear") {
      result = clrH5WhiteBoardPage(valueText);
    } else if (word == "h5_wb_page") {
      result = gotoPageH5Tavla(value);
    } else if (word == "h5_wb_req") {
      result = syncH5Roomdata(value);
    } else {
      TAVLA_LOG(kLogError, "Send html5 interactive request error : UNKNOWN white board option.\n");
      result = -1;
    }
  }
  return result;
}

int H5InteractiveManager::addH5WhiteBoardPage(const std::string& value) {
  if (value.empty()) {
    TAVLA_LOG(kLogError, kBadParameter);
    return -1;
  }
  JsonHolder parsed(value);
  // The page is text in this request. It stays "1" only if the value does not parse; parsed JSON
  // without a text member "page" gives "UNKNOWN".
  std::string page = "1";
  if (parsed.json != nullptr) {
    const cJSON* p = Text(parsed.json, "page");
    page = p != nullptr ? p->valuestring : "UNKNOWN";
  }
  // One id serves the whole request: it becomes the message's draw id and the "svcID" of each
  // object in "data", so that the strokes can be matched to the draw later.
  const std::string drawId = std::to_string(MonotonicMicros());
  std::string raw;
  if (parsed.json != nullptr) {
    const cJSON* data = Array(parsed.json, "data");
    const cJSON* element = nullptr;
    if (data != nullptr) {
      cJSON_ArrayForEach(element, data) {
        if (cJSON_IsObject(element))
          cJSON_AddItemToObject(const_cast<cJSON*>(element), "svcID", cJSON_CreateString(drawId.c_str()));
      }
    }
    // Printed after the loop so that the raw text contains the added ids. If the value did not
    // parse, raw stays empty and the request is still sent.
    raw = JsonText(parsed.json, false);
  }
  TavlaDrawReq req;
  int32_t id = 0;
  fillStoredHeader(*req.mutable_head(), true, &id);
  DrawData* data = req.mutable_data();
  data->set_drawid(drawId);
  data->set_docid(CH5TavlaMgr::getInstance()->getCurDocId());
  data->set_pageindex(page);
  data->set_isfinal(true);
  data->set_drawseq(1);
  data->set_rawstring(raw);
  EncodeAndSendData(id, 11, req, kH5WhiteBoardModule);
  return 0;
}

int H5InteractiveManager::delH5WhiteBoardPage(const std::string& value) {
  JsonHolder parsed(value);
  if (parsed.json == nullptr) return -1;
  const int page = PageOf(parsed.json, 0);
  const cJSON* data = Array(parsed.json, "data");
  if (data == nullptr) return 0;
  const cJSON* element = nullptr;
  // Each text id gets a request and a counted id of its own: "data":["7","8"] sends two. Items of
  // another kind are skipped. All of them carry the complete value as raw string, not just their
  // own id.
  cJSON_ArrayForEach(element, data) {
    if (!cJSON_IsString(element)) continue;
    TavlaDeleteDrawReq req;
    int32_t id = 0;
    fillStoredHeader(*req.mutable_head(), true, &id);
    req.set_docid(CH5TavlaMgr::getInstance()->getCurDocId());
    req.set_pageindex(page);
    req.set_type(1);
    req.set_drawid(element->valuestring);
    req.set_rawstring(value);
    EncodeAndSendData(id, 12, req, kH5WhiteBoardModule);
  }
  return 0;
}

int H5InteractiveManager::clrH5WhiteBoardPage(const std::string& value) {
  JsonHolder parsed(value);
  if (parsed.json == nullptr) return -1;
  TavlaDeleteDrawReq req;
  int32_t id = 0;
  fillStoredHeader(*req.mutable_head(), true, &id);
  req.set_docid(CH5TavlaMgr::getInstance()->getCurDocId());
  req.set_pageindex(PageOf(parsed.json, 0));
  // Uses the same message and type code as a deletion, but type 2 in place of 1 and an empty draw
  // id, and it is sent once for the page.
  req.set_type(2);
  req.set_drawid("");
  req.set_rawstring(value);
  EncodeAndSendData(id, 12, req, kH5WhiteBoardModule);
  return 0;
}

int H5InteractiveManager::gotoPageH5Tavla(const cJSON* value) {
  if (value == nullptr) {
    TAVLA_LOG(kLogError, kBadParameter);
    return -1;
  }
  const cJSON* p = Text(value, "page");
  // A missing page, or one that is not text, means page 1 here, whereas syncH5Roomdata refuses the
  // request in that case.
  const int page = p != nullptr ? std::atoi(p->valuestring) : 1;
  CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
  // Read once, so the request and the page recorded below are sure to name the same document.
  const int32_t doc = state->getCurDocId();
  GotoPageReq req;
  int32_t id = 0;
  fillStoredHeader(*req.mutable_head(), true, &id);
  req.set_docid(doc);
  req.set_pageindex(page);
  state->setCurrentPage(doc, page);
  return EncodeAndSendData(id, 10, req, kH5WhiteBoardModule);
}

int H5InteractiveManager::syncH5Roomdata(const cJSON* value) {
  if (value == nullptr) {
    TAVLA_LOG(kLogError, "Send syncH5Roomdata request error : Bad parameter.\n");
    return -1;
  }
  const cJSON* p = Text(value, "page");
  if (p == nullptr) {
    TAVLA_LOG(kLogError, "Send syncH5Roomdata request error : Bad parameter. has no page.\n");
    return -1;
  }
  const int page = std::atoi(p->valuestring);
  CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
  const int32_t doc = state->getCurDocId();
  SyncRoomDataReq req;
  int32_t id = 0;
  fillStoredHeader(*req.mutable_head(), false, &id);
  req.set_docid(doc);
  req.set_synctype(SyncRoomDataReq::BY_PAGE);
  req.set_syncpage(page);
  req.set_timestamp(0);
  // Asking for a page's data also makes it the current page of the document, just as going to it
  // does. The state is updated before sending and is not taken back if nothing gets queued.
  state->setCurrentPage(doc, page);
  return EncodeAndSendData(id, 19, req, kH5WhiteBoardModule);
}

// ---- courseware ----

int H5InteractiveManager::sendH5CourseWareReq(int* clientNo, int user, int classId, const char* json) {
  if (clientNo == nullptr) return -1;
  businesspb::H5OperateReq req;
  // Widened with its sign first: -1 becomes the highest 64-bit value and turns into -1 again when
  // a receiver casts it back to int64_t.
  req.set_classid(static_cast<uint64_t>(static_cast<int64_t>(classId)));
  req.set_userid(static_cast<uint64_t>(static_cast<int64_t>(user)));
  JsonHolder list(json);
  if (!cJSON_IsArray(list.json)) {
    TAVLA_LOG(kLogError, kParseError);
    return -1;
  }
  int result = 0;
  const cJSON* item = nullptr;
  // The general courseware options are collected into one request that is sent after the loop. The
  // h5_pk options are sent on the spot, so they are queued ahead of the collected ones even when
  // they come later in the array.
  cJSON_ArrayForEach(item, list.json) {
    const cJSON* type = Text(item, "type");
    if (type == nullptr) continue;
    const std::string valueText = JsonText(cJSON_GetObjectItemCaseSensitive(item, "value"), false);
    const std::string word = type->valuestring;
    if (word == "h5_global") {
      auto* op = req.add_operates();
      op->set_operatetype(1);
      // set_allocated passes ownership of the parsed message to the operate, so it must not be
      // deleted here. A null result leaves the operate with its type alone.
      if (auto* r = getGlobalDataReq(valueText)) op->set_allocated_globaldatareq(r);
    } else if (word == "h5_page") {
      auto* op = req.add_operates();
      op->set_operatetype(2);
      if (auto* r = getH5CoursewareStatusReq(valueText)) op->set_allocated_coursewarestatusreq(r);
    } else if (word == "h5_cl_add") {
      auto* op = req.add_operates();
      op->set_operatetype(3);
      if (auto* r = getH5ClassMessageReq(valueText)) op->set_allocated_classmessagereq(r);
    } else if (word == "h5_statistics") {
      auto* op = req.add_operates();
      op->set_operatetype(4);
      if (auto* r = getH5StatMessageReq(valueText)) op->set_allocated_statmessagereq(r);
    } else if (word == "h5_cl_clear") {
      auto* op = req.add_operates();
      op->set_operatetype(5);
      if (auto* r = getH5ClassMessageClearReq(valueText)) op->set_allocated_classmessageclearreq(r);
    } else if (word == "h5_notify" || word == "h5_page_error") {
      // Recognised but not sent; the result stays unchanged.
      continue;
    } else if (word == "h5_pk_start" || word == "h5_pk_statistics" || word == "h5_pk_start_receive" ||
               word == "h5_pk_like" || word == "h5_pk_end") {
      sendH5PKStatReq(clientNo, word, valueText);
    } else {
      TAVLA_LOG(kLogError, "Send html5 interactive request error : UNKNOWN courseware option %s.\n", word.c_str());
      result = -1;
    }
  }
  // An array holding only h5_pk options, skipped items or unknown types adds no operate, and then
  // no collected request goes out.
  if (req.operates_size() > 0) {
    EncodeAndSendData(0, 1, static_cast<const google::protobuf::MessageLite&>(req), kH5CourseWareModule);
    reportLite(clientNo);
  }
  return result;
}

// Returns a new message that the caller owns, or null after logging the member that is missing or
// of the wrong kind. Of "data" only the first element is used; an empty array is accepted and
// gives a record with just the CID.
businesspb::H5GlobalDataReq* H5InteractiveManager::getGlobalDataReq(const std::string& value) {
  JsonHolder parsed(value);
  if (!cJSON_IsObject(parsed.json)) return FailLabel("H5GlobalData"), nullptr;
  const cJSON* cid = Text(parsed.json, "CID");
  if (cid == nullptr) return FailLabel("H5GlobalData CID "), nullptr;
  const cJSON* data = Array(parsed.json, "data");
  if (data == nullptr) return FailLabel("H5GlobalData data array "), nullptr;
  // Held by a unique_ptr because the checks on the first element can still return early, which
  // would otherwise leak the message.
  auto req = std::make_unique<businesspb::H5GlobalDataReq>();
  req->set_operate(1);
  auto* record = req->mutable_globaldata();
  record->set_cid(cid->valuestring);
  if (cJSON_GetArraySize(data) > 0) {
    const cJSON* first = cJSON_GetArrayItem(data, 0);
    if (!cJSON_IsObject(first)) return FailLabel("H5GlobalData data"), nullptr;
    const cJSON* owner = Text(first, "ownerID");
    if (owner == nullptr) return FailLabel("H5GlobalData owner Uid"), nullptr;
    const cJSON* key = Text(first, "key");
    if (key == nullptr) return FailLabel("H5GlobalData key"), nullptr;
    const cJSON* val = Text(first, "value");
    if (val == nullptr) return FailLabel("H5GlobalData value"), nullptr;
    record->set_ownerid(owner->valuestring);
    record->set_key(key->valuestring);
    record->set_value(val->valuestring);
  }
  return req.release();
}

businesspb::H5CoursewareStatusReq* H5InteractiveManager::getH5CoursewareStatusReq(const std::string& value) {
  JsonHolder parsed(value);
  if (!cJSON_IsObject(parsed.json)) return FailLabel("H5CoursewareStatusReq"), nullptr;
  const cJSON* cid = Text(parsed.json, "CID");
  if (cid == nullptr) return FailLabel("H5CoursewareStatusReq CID "), nullptr;
  const cJSON* book = Text(parsed.json, "textBookID");
  if (book == nullptr) return FailLabel("H5CoursewareStatusReq textBookID "), nullptr;
  const cJSON* kind = Text(parsed.json, "textBookType");
  if (kind == nullptr) return FailLabel("H5CoursewareStatusReq textBookType "), nullptr;
  const cJSON* page = Text(parsed.json, "curPage");
  if (page == nullptr) return FailLabel("H5CoursewareStatusReq curPage "), nullptr;
  // A plain pointer is enough here: the checks are done, and there is no early return after this
  // line.
  auto* req = new businesspb::H5CoursewareStatusReq;
  req->set_operate(1);
  auto* record = req->mutable_coursewarestatus();
  record->set_cid(cid->valuestring);
  record->set_textbookid(book->valuestring);
  record->set_textbooktype(kind->valuestring);
  record->set_page(std::atoi(page->valuestring));
  return req;
}

businesspb::H5ClassMessageReq* H5InteractiveManager::getH5ClassMessageReq(const std::string& value) {
  JsonHolder parsed(value);
  if (!cJSON_IsObject(parsed.json)) return FailLabel("H5ClassMessageReq"), nullptr;
  const cJSON* cid = Text(parsed.json, "CID");
  if (cid == nullptr) return FailLabel("H5ClassMessageReq CID "), nullptr;
  const cJSON* book = Text(parsed.json, "textBookID");
  if (book == nullptr) return FailLabel("H5ClassMessageReq textBookID "), nullptr;
  const cJSON* kind = Text(parsed.json, "textBookType");
  if (kind == nullptr) return FailLabel("H5ClassMessageReq textBookType "), nullptr;
  // The page must be text in this option, for example "4". getH5ClassMessageClearReq asks for a
  // number instead.
  const cJSON* page = Text(parsed.json, "page");
  if (page == nullptr) return FailLabel("H5ClassMessageReq page "), nullptr;
  const cJSON* data = Array(parsed.json, "data");
  if (data == nullptr) return FailLabel("H5ClassMessageReq data array "), nullptr;
  auto req = std::make_unique<businesspb::H5ClassMessageReq>();
  req->set_operate(1);
  auto* record = req->mutable_classmessage();
  record->set_cid(cid->valuestring);
  record->set_textbookid(book->valuestring);
  record->set_textbooktype(kind->valuestring);
  record->set_pagenum(std::atoi(page->valuestring));
  if (cJSON_GetArraySize(data) > 0) {
    const cJSON* first = cJSON_GetArrayItem(data, 0);
    if (!cJSON_IsObject(first)) return FailLabel("H5ClassMessage data"), nullptr;
    const cJSON* owner = Text(first, "ownerID");
    if (owner == nullptr) return FailLabel("H5ClassMessage data owner Uid"), nullptr;
    const cJSON* local = Number(first, "localID");
    // Beyond 64 bits the id would not convert (undefined behaviour).
    constexpr double kInt64End = 9223372036854775808.0;
    // 2^63 itself does not fit while -2^63 does, hence the half-open range. The comparison is
    // written in the positive and then negated so that NaN is refused too.
    if (local == nullptr || !(local->valuedouble >= -kInt64End && local->valuedouble < kInt64End)) {
      return FailLabel("H5ClassMessage local id"), nullptr;
    }
    // A value of any JSON kind is accepted, since it travels as printed JSON text that
    // parseH5Operate parses again on the receiving side.
    const cJSON* val = cJSON_GetObjectItemCaseSensitive(first, "value");
    if (val == nullptr) return FailLabel("H5ClassMessage value"), nullptr;
    const cJSON* flag = Number(first, "flag");
    if (flag == nullptr) return FailLabel("H5ClassMessage flag"), nullptr;
    record->set_ownerid(owner->valuestring);
    char local_text[32];
    // The message holds the id as text. The conversion drops a fraction, so 12.7 becomes "12", and
    // a double is exact only up to 2^53.
    std::snprintf(local_text, sizeof local_text, "%lld", static_cast<long long>(local->valuedouble));
    record->set_localid(local_text);
    record->set_value(JsonText(val, false));
    record->set_flag(flag->valueint);
  }
  return req.release();
}

// The value is passed through without parsing, so unlike its neighbours this never returns null.
businesspb::H5StatMessageReq* H5InteractiveManager::getH5StatMessageReq(const std::string& value) {
  auto* req = new businesspb::H5StatMessageReq;
  req->set_statisticsdata(value);
  return req;
}

businesspb::H5ClassMessageClearReq* H5InteractiveManager::getH5ClassMessageClearReq(const std::string& value) {
  JsonHolder parsed(value);
  if (!cJSON_IsObject(parsed.json)) return FailLabel("H5ClassMessageClearReq"), nullptr;
  const cJSON* cid = Text(parsed.json, "CID");
  if (cid == nullptr) return FailLabel("H5ClassMessageClear CID"), nullptr;
  const cJSON* book = Text(parsed.json, "textBookID");
  if (book == nullptr) return FailLabel("H5ClassMessageClear textBookID "), nullptr;
  const cJSON* kind = Text(parsed.json, "textBookType");
  if (kind == nullptr) return FailLabel("H5ClassMessageClear textbookType "), nullptr;
  const cJSON* page = Number(parsed.json, "page");
  if (page == nullptr) return FailLabel("H5ClassMessageClear page "), nullptr;
  auto* req = new businesspb::H5ClassMessageClearReq;
  req->set_operate(1);
  auto* record = req->mutable_classmessageclear();
  record->set_cid(cid->valuestring);
  // The owner is not read from the JSON: it is the user of the last join.
  record->set_ownerid(std::to_string(userId.load()));
  record->set_textbookid(book->valuestring);
  record->set_textbooktype(kind->valuestring);
  record->set_page(page->valueint);
  return req;
}

// The type is only logged. The message contains the value alone, so whatever tells a start from an
// end has to be inside that value.
int H5InteractiveManager::sendH5PKStatReq(int* clientNo, const std::string& type, const std::string& value) {
  if (clientNo == nullptr) return -1;
  TAVLA_LOG(kLogInfo, "Send h5 group pk request : %s", type.c_str());
  businesspb::GroupPKStatReq req;
  req.mutable_stat()->set_statisticsdata(value);
  const int ret = EncodeAndSendData(0, 2000, static_cast<const google::protobuf::MessageLite&>(req),
                                    kH5CourseWareModule);
  reportLite(clientNo);
  return ret;
}

// User and class are ignored, and the results of the single sends are dropped: once the text is an
// array the answer is 0. Items without a text type are skipped.
int H5InteractiveManager::sendH5PKStatReq(int* clientNo, int, int, const char* json) {
  if (clientNo == nullptr) return -1;
  JsonHolder list(json);
  if (!cJSON_IsArray(list.json)) {
    TAVLA_LOG(kLogError, kParseError);
    return -1;
  }
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, list.json) {
    const cJSON* type = Text(item, "type");
    if (type == nullptr) continue;
    sendH5PKStatReq(clientNo, type->valuestring,
                    JsonText(cJSON_GetObjectItemCaseSensitive(item, "value"), false));
  }
  return 0;
}

int H5InteractiveManager::sendH5CourseWareSyncReq(int* clientNo, int user, int classId) {
  if (clientNo == nullptr) return -1;
  businesspb::H5OperateSyncReq req;
  req.set_classid(static_cast<uint64_t>(static_cast<int64_t>(classId)));
  req.set_userid(static_cast<uint64_t>(static_cast<int64_t>(user)));
  // The cast selects the MessageLite overload, and id 0 is used because no header was numbered.
  EncodeAndSendData(0, 2, static_cast<const google::protobuf::MessageLite&>(req), kH5CourseWareModule);
  reportLite(clientNo);
  return 0;
}

int H5InteractiveManager::sendH5GroupPKSyncReq(int* clientNo, int64_t roundId, int64_t classId, int64_t user) {
  if (clientNo == nullptr) return -1;
  businesspb::H5PKSyncReq req;
  req.set_classid(static_cast<uint64_t>(classId));
  req.set_userid(static_cast<uint64_t>(user));
  req.set_roundid(static_cast<uint64_t>(roundId));
  EncodeAndSendData(0, 2001, static_cast<const google::protobuf::MessageLite&>(req), kH5CourseWareModule);
  reportLite(clientNo);
  return 0;
}

// ---- receivers ----

int H5InteractiveManager::recvH5UserRsp(int32_t requestId, bool join, const char* reason, int32_t result) {
  TAVLA_LOG(kLogInfo, "Receive h5 user response: join %d, reqID %d, ret %d", join ? 1 : 0, requestId, result);
  // Works on a copy of the table, so the pointer that was tested is the one that is called.
  const TavlaH5CallbackTable table = H5Callbacks();
  if (join) {
    // A null reason reaches the callback as an empty text. The leave callback takes no reason at
    // all.
    if (table.onH5JoinRoomResp) table.onH5JoinRoomResp(requestId, reason != nullptr ? reason : "", result);
  } else if (table.onH5LeaveRoomResp) {
    table.onH5LeaveRoomResp(requestId, result);
  }
  return 0;
}

int H5InteractiveManager::recvH5ShowWBRsp(int32_t requestId, bool shown, int32_t result) {
  TAVLA_LOG(kLogInfo, "Receive h5 show wb response: , reqID %d, ret %d", requestId, result);
  if (auto slot = H5Callbacks().onH5TavlaStatuChangedRsp) slot(requestId, shown, result);
  return 0;
}

int H5InteractiveManager::recvH5ShowWBNtf(int32_t user, bool shown, int32_t errorCode) {
  TAVLA_LOG(kLogInfo, "Receive h5 user notification: , userID %d, isShow %d, errorCode %d", user, shown ? 1 : 0,
            errorCode);
  if (auto slot = H5Callbacks().onH5TavlaStatuChangedNtf) slot(user, shown, errorCode);
  return 0;
}

int H5InteractiveManager::recvH5WhiteBoardDataNtf(const std::string& data) {
  CallSlot7(TypedValue("h5_wb", data));
  return 0;
}

int H5InteractiveManager::recvH5TavlaCommon(const std::string& type, const std::string& data) {
  CallSlot7(TypedValue(type.c_str(), data));
  return 0;
}

// Builds {"type":...,"value":"..."} for one operate, with the value as JSON text, and returns null
// for operate types other than 1 to 3. The caller takes over the tree. An operate without its
// record still gives a message, whose value holds just "operate".
cJSON* H5InteractiveManager::parseH5Operate(const businesspb::H5Operate& op, bool sync) {
  cJSON* payload = cJSON_CreateObject();
  cJSON_AddNumberToObject(payload, "operate", sync ? 5 : 1);
  const char* type = nullptr;
  switch (op.operatetype()) {
    case 1:
      type = "h5_global";
      if (op.has_globaldatareq() && op.globaldatareq().has_globaldata()) {
        const auto& r = op.globaldatareq().globaldata();
        cJSON_AddStringToObject(payload, "CID", r.cid().c_str());
        cJSON* data = cJSON_AddArrayToObject(payload, "data");
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "key", r.key().c_str());
        cJSON_AddStringToObject(item, "value", r.value().c_str());
        cJSON_AddStringToObject(item, "ownerID", r.ownerid().c_str());
        cJSON_AddItemToArray(data, item);
      }
      break;
    case 2:
      type = "h5_page";
      if (op.has_coursewarestatusreq() && op.coursewarestatusreq().has_coursewarestatus()) {
        const auto& r = op.coursewarestatusreq().coursewarestatus();
        cJSON_AddStringToObject(payload, "CID", r.cid().c_str());
        cJSON_AddStringToObject(payload, "textbookId", r.textbookid().c_str());
        cJSON_AddStringToObject(payload, "textBookType", r.textbooktype().c_str());
        cJSON_AddNumberToObject(payload, "curPage", r.page());
      }
      break;
    case 3:
      type = "h5_cl";
      if (op.has_classmessagereq() && op.classmessagereq().has_classmessage()) {
        const auto& r = op.classmessagereq().classmessage();
        cJSON_AddStringToObject(payload, "CID", r.cid().c_str());
        cJSON_AddStringToObject(payload, "textBookID", r.textbookid().c_str());
        cJSON_AddStringToObject(payload, "textBookType", r.textbooktype().c_str());
        cJSON_AddNumberToObject(payload, "page", r.pagenum());
        cJSON* data = cJSON_AddArrayToObject(payload, "data");
        cJSON* item = cJSON_CreateObject();
        // Stored text that does not parse is left out, so the item then has only its owner.
        if (cJSON* value = cJSON_Parse(r.value().c_str())) cJSON_AddItemToObject(item, "value", value);
        cJSON_AddStringToObject(item, "ownerID", r.ownerid().c_str());
        cJSON_AddItemToArray(data, item);
      }
      break;
    default:
      TAVLA_LOG(kLogWarn, "UNKNOWN oeprate type %d.", op.operatetype());
      // The payload is not attached to any other tree yet, so it has to be freed before leaving.
      cJSON_Delete(payload);
      return nullptr;
  }
  cJSON* msg = cJSON_CreateObject();
  cJSON_AddStringToObject(msg, "type", type);
  cJSON_AddStringToObject(msg, "value", TakeJsonText(payload, false).c_str());
  return msg;
}

int H5InteractiveManager::recvH5CourseWareRsp(const businesspb::H5OperateResp& resp) {
  const int64_t classId = static_cast<int64_t>(resp.classid());
  const int64_t user = static_cast<int64_t>(resp.userid());
  cJSON* root = cJSON_CreateObject();
  // cJSON keeps numbers as doubles, so ids above 2^53 lose precision here. The "CID" and "ownerID"
  // texts below are printed from the integers and stay exact.
  cJSON_AddNumberToObject(root, "classId", static_cast<double>(classId));
  cJSON_AddNumberToObject(root, "userId", static_cast<double>(user));
  cJSON* results = cJSON_CreateArray();
  for (const auto& r : resp.results()) {
    // Results of type 4 are delivered separately, one callback each through onH5CoursewareDataNtf,
    // before the summary of the remaining results goes to onH5CoursewareResp.
    if (r.operatype() == 4) {
      cJSON* item = cJSON_CreateObject();
      cJSON_AddStringToObject(item, "ownerID", std::to_string(user).c_str());
      if (r.statuscode() == 200) {
        if (cJSON* value = cJSON_Parse(r.statmessageresult().value().c_str()))
          cJSON_AddItemToObject(item, "value", value);
      } else {
        // A failed result puts its status code, and its message if there is one, where the page
        // would otherwise find the data.
        cJSON* value = cJSON_AddObjectToObject(item, "value");
        cJSON_AddNumberToObject(value, "statusCode", r.statuscode());
        if (!r.statusmsg().empty()) cJSON_AddStringToObject(value, "statusMsg", r.statusmsg().c_str());
      }
      cJSON* payload = cJSON_CreateObject();
      cJSON_AddStringToObject(payload, "CID", std::to_string(classId).c_str());
      cJSON_AddNumberToObject(payload, "operate", 5);
      cJSON_AddItemToArray(cJSON_AddArrayToObject(payload, "data"), item);
      CallSlot12(TypedValue("h5_statistics", TakeJsonText(payload, false)));
      continue;
    }
    cJSON* item = cJSON_CreateObject();
    cJSON_AddNumberToObject(item, "operaType", r.operatype());
    cJSON_AddNumberToObject(item, "statusCode", r.statuscode());
    if (r.has_statusmsg()) cJSON_AddStringToObject(item, "statusMsg", r.statusmsg().c_str());
    if (r.has_needretry()) cJSON_AddNumberToObject(item, "needRetry", r.needretry());
    cJSON_AddItemToArray(results, item);
  }
  if (resp.results_size() > 0) {
    // Adding the array hands it to root; in the other branch it belongs to nobody and must be
    // deleted. The count covers type 4 as well, so a response with only those gives an empty
    // array.
    cJSON_AddItemToObject(root, "h5OperateResuls", results);
  } else {
    cJSON_Delete(results);
  }
  const std::string text = TakeJsonText(root, false);
  if (auto slot = H5Callbacks().onH5CoursewareResp) slot(-1, text.c_str(), 200);
  return 0;
}

int H5InteractiveManager::recvH5CourseWareSyncRsp(const businesspb::H5OperateSyncResp& resp) {
  cJSON* state = cJSON_CreateObject();
  cJSON_AddNumberToObject(state, "operate", 5);
  cJSON* data = cJSON_CreateArray();
  bool described = false;
  // Class messages are gathered into one "h5_cl" message, while other operates go out as they are
  // met. Operates of type 1, 3, 3 thus give an "h5_global" call first and then one "h5_cl" call
  // with two items.
  for (const auto& op : resp.operates()) {
    if (op.operatetype() == 3 && op.has_classmessagereq() && op.classmessagereq().has_classmessage()) {
      const auto& r = op.classmessagereq().classmessage();
      cJSON* item = cJSON_CreateObject();
      cJSON_AddStringToObject(item, "ownerID", r.ownerid().c_str());
      if (cJSON* value = cJSON_Parse(r.value().c_str())) cJSON_AddItemToObject(item, "value", value);
      cJSON_AddItemToArray(data, item);
      // CID, textbook and page are taken from the first class message only and stand for the whole
      // list.
      if (!described) {
        described = true;
        cJSON_AddStringToObject(state, "CID", r.cid().c_str());
        cJSON_AddStringToObject(state, "textBookID", r.textbookid().c_str());
        cJSON_AddStringToObject(state, "textBookType", r.textbooktype().c_str());
        cJSON_AddNumberToObject(state, "page", r.pagenum());
      }
      continue;
    }
    if (cJSON* msg = parseH5Operate(op, true)) CallSlot12(TakeJsonText(msg, false));
  }
  cJSON_AddItemToObject(state, "data", data);
  // Sent even without any class message, with an empty "data" array and no CID.
  CallSlot12(TypedValue("h5_cl", TakeJsonText(state, false)));
  return 0;
}

int H5InteractiveManager::recvH5CourseWareNtf(const businesspb::H5OperateNotification& ntf) {
  for (const auto& op : ntf.operates())
    if (cJSON* msg = parseH5Operate(op, false)) CallSlot12(TakeJsonText(msg, false));
  return 0;
}

int H5InteractiveManager::recvH5PKStatRsp(const businesspb::GroupPKStatResp& resp) {
  const int32_t status = resp.statuscode();
  const TavlaH5CallbackTable table = H5Callbacks();
  // Both 200 and 0 count as success. Any other status reaches the callback with a null text in
  // place of JSON, so the callback must expect null.
  if (status != 200 && status != 0) {
    if (table.onH5GroupPKResp) table.onH5GroupPKResp(0, nullptr, status);
    return status;
  }
  cJSON* msg = cJSON_CreateObject();
  if (resp.has_operatetype()) {
    const int32_t t = resp.operatetype();
    // For example, 2 gives "h5_pk_start_receive_resp" and 7 gives "h5_pk_statistics_resp"; a
    // number outside 1 to 10 gives an empty type. The error text is considered only when the
    // response has no operate type.
    const char* type = t == 1                ? "h5_pk_start_resp"
                       : t == 2              ? "h5_pk_start_receive_resp"
                       : t == 3              ? "h5_pk_end_resp"
                       : (t >= 4 && t <= 10) ? "h5_pk_statistics_resp"
                                             : "";
    cJSON_AddStringToObject(msg, "type", type);
  } else if (resp.has_errormsg()) {
    cJSON_AddStringToObject(msg, "errormsg", resp.errormsg().c_str());
    cJSON_AddNumberToObject(msg, "errorcode", status);
  }
  cJSON_AddStringToObject(msg, "value", resp.has_result() ? resp.result().value().c_str() : "");
  const std::string text = TakeJsonText(msg, false);
  if (table.onH5GroupPKResp) table.onH5GroupPKResp(-1, text.c_str(), 200);
  // Returns the status itself, so success can be 200 here, where the other receivers return 0.
  return status;
}

int H5InteractiveManager::recvH5PKStatNtf(const businesspb::H5PKNotification& ntf) {
  cJSON* inner = cJSON_CreateObject();
  // The notification type is sent as text holding its number, such as "3", not as a JSON number.
  cJSON_AddStringToObject(inner, "notificationType",
                          std::to_string(static_cast<int32_t>(ntf.notificationtype())).c_str());
  cJSON_AddStringToObject(inner, "value", ntf.value().c_str());
  const std::string text = TypedValue("h5_pk_notify", TakeJsonText(inner, false));
  if (auto slot = H5Callbacks().onH5GroupPKNtf) slot(text.c_str(), 200);
  return 0;
}

int H5InteractiveManager::recvH5GroupPKStatSyncRsp(const businesspb::H5PKSyncResp& resp) {
  cJSON* inner = cJSON_CreateObject();
  cJSON_AddNumberToObject(inner, "classId", static_cast<double>(static_cast<int64_t>(resp.classid())));
  cJSON_AddNumberToObject(inner, "userId", static_cast<double>(static_cast<int64_t>(resp.userid())));
  cJSON_AddNumberToObject(inner, "roundId", static_cast<double>(resp.roundid()));
  // Both members are optional, and an absent one is left out rather than sent empty.
  if (resp.has_record()) cJSON_AddStringToObject(inner, "record", resp.record().c_str());
  if (resp.has_like()) cJSON_AddStringToObject(inner, "like", resp.like().c_str());
  const std::string text = TypedValue("h5_pk_sync", TakeJsonText(inner, false));
  // The answer to a sync request arrives through the notification callback; the page tells the two
  // apart by the type, "h5_pk_sync" here and "h5_pk_notify" for a notification.
  if (auto slot = H5Callbacks().onH5GroupPKNtf) slot(text.c_str(), 200);
  return 0;
}

}  // namespace vantor
