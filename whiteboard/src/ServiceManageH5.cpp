// H5 whiteboard traffic of the room service: the H5 room's page turns,
// shared documents, strokes, deletions and shown state turned into the JSON
// the H5 page reads, and the H5 courseware answers and notices handed to
// the H5 interaction manager.
#include <cjson/cJSON.h>
#include <google/protobuf/message.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProtobufCoder.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "h5courseware.pb.h"
#include "h5interactive/H5InteractiveManager.h"
#include "h5interactive/H5Json.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

using google::protobuf::Message;
using vantor::H5InteractiveManager;

// The handler's message type with a header, else null with its log line.
template <typename T>
const T* H5Typed(const Message* msg) {
  // The handlers below pass the address of a reference, so this branch serves only a caller that
  // really holds a pointer.
  if (msg == nullptr) {
    TAVLA_LOG(kLogError, "Error, msg is null\n");
    return nullptr;
  }
  // dynamic_cast gives null when the message is of another type, so a wrong type and a missing
  // head end the same way, with the same log line.
  const auto* typed = dynamic_cast<const T*>(msg);
  if (typed == nullptr || !typed->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header\n");
    return nullptr;
  }
  return typed;
}

// Has empty CID and page, operate "4" and an empty data array. onH5SyncData sends it under "h5_wb"
// when an answer brings no entries, and also ahead of the entries it replays.
std::string ClearPageObject() {
  cJSON* obj = cJSON_CreateObject();
  cJSON_AddStringToObject(obj, "CID", "");
  cJSON_AddStringToObject(obj, "page", "");
  cJSON_AddStringToObject(obj, "operate", "4");
  cJSON_AddStringToObject(obj, "textBookID", "1");
  cJSON_AddStringToObject(obj, "textBookType", "1");
  cJSON_AddArrayToObject(obj, "data");
  return vantor::TakeJsonText(obj, true);
}

// The shown flag of a state answer: exactly "true".
template <typename T>
bool ShownOf(const T& msg) {
  // An absent value and any other spelling, such as "True" or "1", count as not shown.
  return msg.has_valuenow() && msg.valuenow() == "true";
}

// Turns the decoder's return code into a yes or no: 0 is success, anything else is logged and
// gives false. dispatchH5CourseWare hands the message on only after true, so a partly filled one
// does not reach the manager.
template <typename T>
bool DecodeLite(T* msg, const std::vector<uint8_t>& data) {
  const int ret = vantor::TProtobufCoder::DecodeMessage(msg, reinterpret_cast<const char*>(data.data()),
                                                        static_cast<int>(data.size()));
  if (ret != 0) TAVLA_LOG(kLogError, "decode h5 courseware message failed, ret %d", ret);
  return ret == 0;
}

}  // namespace

void ServiceManage::onSetH5StateResp(const Message& msg) {
  const auto* resp = H5Typed<RoomSetStateResp>(&msg);
  if (resp == nullptr) return;
  // A head without respcode becomes -1, so a missing code cannot pass for the 0 that
  // onH5ShareDocResp takes as success.
  const int32_t result = resp->head().has_respcode() ? resp->head().respcode() : -1;
  TAVLA_LOG(kLogDebug, "respcode: %d, reason: %s\n", result, resp->head().reason().c_str());
  H5InteractiveManager::getInstance()->recvH5ShowWBRsp(-1, ShownOf(*resp), result);
}

void ServiceManage::onSetH5StateNotify(const Message& msg) {
  const auto* notice = H5Typed<RoomSetStateNotify>(&msg);
  if (notice == nullptr) return;
  const int32_t code = notice->head().has_respcode() ? notice->head().respcode() : -1;
  H5InteractiveManager::getInstance()->recvH5ShowWBNtf(-1, ShownOf(*notice), code);
}

// Tells the H5 page of a page turn made by another user. The room id and page index are required;
// a missing docid is looked up as 0.
void ServiceManage::onH5GotoPageNtf(const Message& msg) {
  const auto* turn = H5Typed<GotoPageReq>(&msg);
  if (turn == nullptr) return;
  CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
  // The local user's own turn comes back as a notice too and is dropped here. A head without a
  // userid cannot be matched and is handled as someone else's turn.
  if (turn->head().has_userid() && turn->head().userid() == state->getUserId()) {
    TAVLA_LOG(kLogInfo, "onH5GotoPageNtf()  msg id same");
    return;
  }
  if (!turn->head().has_roomid()) {
    TAVLA_LOG(kLogError, "onH5GotoPageNtf. But has no roomid");
    return;
  }
  if (!turn->has_pageindex()) {
    TAVLA_LOG(kLogError, "onH5GotoPageNtf. But has no pageindex");
    return;
  }
  // The numbers travel as text: room 42 and page index 3 become "42" and "3". The message carries
  // no path that is used here, so the path comes from the H5 state by document id.
  const std::string text =
      vantor::H5PageState(std::to_string(turn->head().roomid()), std::to_string(turn->pageindex()),
                          state->getPathByDocId(turn->has_docid() ? turn->docid() : 0), true);
  H5InteractiveManager::getInstance()->recvH5TavlaCommon("h5_wb_page", text);
}

// Replays a page's stored strokes to the H5 page. The first entry settles whether the answer still
// belongs to the page on display; after that each entry with a draw id and raw text is passed on
// in the order received.
void ServiceManage::onH5SyncData(const Message& msg) {
  const auto* resp = dynamic_cast<const SyncRoomDataResp*>(&msg);
  if (resp == nullptr || !resp->has_head()) {
    TAVLA_LOG(kLogInfo, "Type conver faild");
    return;
  }
  auto* manager = H5InteractiveManager::getInstance();
  const int n = resp->data_size();
  TAVLA_LOG(kLogWarn, "onH5SyncData. data_size = %d", n);
  // With no entries the loop below does not run, so the clear object has to be sent here.
  if (n <= 0) manager->recvH5TavlaCommon("h5_wb", ClearPageObject());
  CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
  uint64_t maxTimestamp = 0;
  for (int i = 0; i < n; ++i) {
    const DrawData& entry = resp->data(i);
    if (entry.drawid().empty()) {
      TAVLA_LOG(kLogWarn, "drawId is Null\n");
      continue;
    }
    if (i == 0) {
      // The document and page are compared only when the entry carries both; otherwise the replay
      // goes ahead unchecked.
      if (entry.has_docid() && entry.has_pageindex()) {
        // The page index is text in this message. atoi turns text that does not start with a
        // number into 0, which then takes part in the comparison.
        const int32_t page = std::atoi(entry.pageindex().c_str());
        const int32_t localDoc = state->getCurDocId(), localPage = state->getCurPage();
        if (entry.docid() != localDoc || page != localPage) {
          TAVLA_LOG(kLogInfo,
                    "onH5SyncData. but docid or pageindex not match. ro_docid = %d, ro_index = %d, local_docid = %d, "
                    "local_index = %d",
                    entry.docid(), page, localDoc, localPage);
          // The user may have moved on since the request was sent. Leaving here keeps the
          // displayed page untouched: nothing is cleared, no stroke is passed on and no further
          // data is requested.
          return;
        }
      }
      // The clear goes out before the first stroke; sent later, it would wipe strokes already
      // replayed.
      manager->recvH5TavlaCommon("h5_wb", ClearPageObject());
    }
    if (entry.has_rawstring()) {
      std::string text = entry.rawstring();
      // Raw text that does not parse as JSON is passed on unchanged.
      if (cJSON* json = cJSON_Parse(text.c_str())) {
        if (cJSON_GetObjectItemCaseSensitive(json, "operate") != nullptr) {
          // Marks the stroke with operate "5", whatever it held before. An object without operate
          // keeps its original text, since the key is replaced and not added. The replace call
          // frees the old item and takes over the new one.
          cJSON_ReplaceItemInObjectCaseSensitive(json, "operate", cJSON_CreateString("5"));
          text = vantor::JsonText(json, false);
        }
        // The parsed tree belongs to this block. The text was already written to its own string,
        // so it outlives the tree.
        cJSON_Delete(json);
      }
      manager->recvH5WhiteBoardDataNtf(text);
    } else {
      TAVLA_LOG(kLogError, "H5 interactive : no white board raw data.");
    }
    // Keeps the newest timestamp seen, whatever the order of the entries. It becomes the starting
    // point of the follow-up request.
    if (entry.has_timestamp() && static_cast<uint64_t>(entry.timestamp()) > maxTimestamp)
      maxTimestamp = static_cast<uint64_t>(entry.timestamp());
  }
  // A batch of 100 or more is taken as a sign that more may follow, so the next request starts
  // from the newest timestamp; 99 entries end the sync. Without a room id there is nothing to ask
  // for.
  if (n >= 100 && resp->head().has_roomid())
    syncRoomData(resp->head().roomid(), 1, -1, SyncRoomDataReq::BY_TIMESTAMP, maxTimestamp);
}

// A successful share by this user is followed by a request for the strokes of the shared page. A
// missing or nonzero code stops here and leaves the H5 page as it was.
void ServiceManage::onH5ShareDocResp(const Message& msg) {
  const auto* resp = dynamic_cast<const ShareDocResp*>(&msg);
  if (resp == nullptr) return;
  if (!resp->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header\n");
    return;
  }
  const int32_t code = resp->head().has_respcode() ? resp->head().respcode() : -1;
  TAVLA_LOG(kLogDebug, "onH5ShareDocResp reason %s", resp->head().reason().c_str());
  if (code != 0) {
    TAVLA_LOG(kLogError, "onH5ShareDocResp().  code = %d", code);
    return;
  }
  TAVLA_LOG(kLogInfo, "Share Doc Success\n");
  // Absent fields fall back to document 0 and page 1.
  const int32_t docId = resp->has_docid() ? resp->docid() : 0;
  const int32_t page = resp->has_pageindex() ? resp->pageindex() : 1;
  int requestId = 0;
  H5InteractiveManager::getInstance()->sendH5WhiteBoardSyncReq(&requestId, CH5TavlaMgr::getInstance()->getRoomId(),
                                                               docId, page);
}

// Another user's share must carry the room, path, page and document id. The first one missing is
// logged and the notice is dropped before any state changes.
void ServiceManage::onH5ShareDocNtf(const Message& msg) {
  const auto* share = dynamic_cast<const ShareDocReq*>(&msg);
  if (share == nullptr) return;
  if (!share->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header\n");
    return;
  }
  CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
  if (share->head().has_userid() && share->head().userid() == state->getUserId()) {
    TAVLA_LOG(kLogInfo, "onH5ShareDocNtf.  but not need sync. userid is same.");
    return;
  }
  if (!share->head().has_roomid()) {
    TAVLA_LOG(kLogInfo, "onH5ShareDocNtf faild. roomid is null");
    return;
  }
  if (!share->has_localdocpath()) {
    TAVLA_LOG(kLogInfo, "onH5ShareDocNtf faild. localdocpath is null");
    return;
  }
  if (!share->has_pageindex()) {
    TAVLA_LOG(kLogInfo, "onH5ShareDocNtf faild. pageindex is null");
    return;
  }
  if (!share->has_docid()) {
    TAVLA_LOG(kLogInfo, "onH5ShareDocNtf faild. docid is null");
    return;
  }
  // The state learns of the document before the page does, so whatever the page triggers on
  // "h5_wb_page" already finds the new document there.
  state->onSharedDoc(share->localdocpath(), share->docid(), share->pageindex());
  // The path is taken straight from the notice, where onH5GotoPageNtf has to look it up by
  // document id.
  const std::string text = vantor::H5PageState(std::to_string(share->head().roomid()),
                                               std::to_string(share->pageindex()), share->localdocpath(), true);
  H5InteractiveManager::getInstance()->recvH5TavlaCommon("h5_wb_page", text);
}

void ServiceManage::onH5DrawNotify(const Message& msg) {
  const auto* draw = dynamic_cast<const TavlaDrawReq*>(&msg);
  if (draw == nullptr) {
    TAVLA_LOG(kLogError, "Error, msg is null\n");
    return;
  }
  // The H5 room's strokes: checked against the H5 room, which need not be
  // the whiteboard room the drawing engine shows.
  const int64_t room = draw->head().has_roomid() ? draw->head().roomid() : 0;
  // A missing room id counts as 0, and so does a missing head, since protobuf then returns its
  // default head.
  if (room != CH5TavlaMgr::getInstance()->getRoomId()) return;
  if (!draw->data().has_rawstring()) {
    TAVLA_LOG(kLogError, "H5 interactive : no white board raw data.");
    return;
  }
  std::string self;
  auto* manager = H5InteractiveManager::getInstance();
  // The user's own stroke returns under "h5_wbBack", so the page can tell it from strokes of
  // others, which go out as whiteboard data.
  if (draw->head().userid() == getUserId(self)) {
    manager->recvH5TavlaCommon("h5_wbBack", draw->data().rawstring());
  } else {
    manager->recvH5WhiteBoardDataNtf(draw->data().rawstring());
  }
}

// The answer to a sent stroke is only traced; the strokes themselves arrive through
// onH5DrawNotify.
void ServiceManage::onH5Draw(const Message& msg) {
  if (dynamic_cast<const TavlaDrawResp*>(&msg) == nullptr) return;
  TAVLA_LOG(kLogTrace, "==========onH5Draw()==========");
}

// Turns another user's deletion into an "h5_wb" object. Own deletions are dropped.
void ServiceManage::onH5DeleteNtf(const Message& msg) {
  const auto* del = H5Typed<TavlaDeleteDrawReq>(&msg);
  if (del == nullptr) return;
  std::string self;
  if (del->head().userid() == getUserId(self)) return;
  cJSON* obj = cJSON_CreateObject();
  if (del->head().has_roomid()) cJSON_AddStringToObject(obj, "CID", std::to_string(del->head().roomid()).c_str());
  if (del->has_pageindex()) cJSON_AddStringToObject(obj, "page", std::to_string(del->pageindex()).c_str());
  // Type 1 becomes operate "2" and type 2 becomes operate "4", the value ClearPageObject uses. For
  // any other type the object has no operate key.
  if (del->type() == 1) cJSON_AddStringToObject(obj, "operate", "2");
  if (del->type() == 2) cJSON_AddStringToObject(obj, "operate", "4");
  cJSON_AddStringToObject(obj, "textBookID", "1");
  cJSON_AddStringToObject(obj, "textBookType", "6");
  cJSON* data = cJSON_AddArrayToObject(obj, "data");
  // The data array holds exactly one string, which is empty when the message names no stroke. The
  // array takes ownership of the item, so it is freed together with the object.
  cJSON_AddItemToArray(data, cJSON_CreateString(del->drawid().c_str()));
  H5InteractiveManager::getInstance()->recvH5TavlaCommon("h5_wb", vantor::TakeJsonText(obj, true));
}

// The message's sendFlag chooses both the protobuf type to decode and the manager method to call.
// Protobuf bytes do not name their own type, so each number must stay paired with the right class:
// a wrong pairing could still decode, but into wrong fields.
void ServiceManage::dispatchH5CourseWare(const std::shared_ptr<ReqMessage>& msg) {
  auto* manager = H5InteractiveManager::getInstance();
  const int32_t type = msg->sendFlag;
  if (msg->msgType == kRouteH5CourseWareResp) {
    switch (type) {
      case 1: {
        TAVLA_LOG(kLogError, "IS H5 COURSEWARE RESPONSE");
        businesspb::H5OperateResp resp;
        if (DecodeLite(&resp, msg->data)) manager->recvH5CourseWareRsp(resp);
        break;
      }
      case 2: {
        TAVLA_LOG(kLogError, "IS H5 COURSEWARE SYNC RESPONSE");
        businesspb::H5OperateSyncResp resp;
        if (DecodeLite(&resp, msg->data)) manager->recvH5CourseWareSyncRsp(resp);
        break;
      }
      case 2001: {
        TAVLA_LOG(kLogError, "IS H5 GROUP PK STAT SYNC RESPONSE");
        businesspb::H5PKSyncResp resp;
        if (DecodeLite(&resp, msg->data)) manager->recvH5GroupPKStatSyncRsp(resp);
        break;
      }
      case 2000: {
        TAVLA_LOG(kLogError, "IS H5 GROUP PK STAT RESPONSE");
        businesspb::GroupPKStatResp resp;
        if (DecodeLite(&resp, msg->data)) manager->recvH5PKStatRsp(resp);
        break;
      }
      // An answer with an unknown number is dropped without a log line.
      default:
        break;
    }
    return;
  }
  // Every msgType other than kRouteH5CourseWareResp ends up here as a notice. Apart from 2010, all
  // numbers are decoded as H5OperateNotification, so a new kind with its own layout needs a branch
  // above that one.
  if (type == 2010) {
    TAVLA_LOG(kLogDebug, "Receive h5 group pk notification");
    businesspb::H5PKNotification ntf;
    if (DecodeLite(&ntf, msg->data)) manager->recvH5PKStatNtf(ntf);
    return;
  }
  TAVLA_LOG(kLogDebug, "Receive h5 notification, subType %d", type);
  businesspb::H5OperateNotification ntf;
  if (DecodeLite(&ntf, msg->data)) manager->recvH5CourseWareNtf(ntf);
}

}  // namespace tavla
