#include "RoomCore.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"

namespace qorpeer {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;

// Answer code for a request that names no room the server holds.
constexpr int32_t kRespNoSuchRoom = 404;
constexpr int32_t kDefaultBoardPages = 50;
constexpr int32_t kLastWhiteboardDoc = 1000;

// The request-type codes a route notification carries as its msgType.
int32_t RequestCode(const std::string& name) {
  static const std::map<std::string, int32_t> kCodes = {
      {"CreateRoomReq", 1},      {"JoinRoomReq", 2},        {"LeaveRoomReq", 3},     {"DeleteRoomReq", 4},
      {"ClearRoomReq", 5},       {"GetRoomMemberReq", 6},   {"AssignMemberAuthReq", 7}, {"ShareDocReq", 8},
      {"RemoveShareDocReq", 9},  {"GotoPageReq", 10},       {"TavlaDrawReq", 11},    {"TavlaDeleteDrawReq", 12},
      {"DrawUndoReq", 13},       {"DrawScaleReq", 15},      {"DrawMoveReq", 16},     {"RemoveWbPageReq", 17},
      {"SyncRoomDataReq", 19},   {"GeneralMessage", 20},    {"DocImageMoveReq", 21},
  };
  const auto it = kCodes.find(name);
  return it == kCodes.end() ? -1 : it->second;
}

Message* MutableField(Message& msg, const char* name) {
  const FieldDescriptor* field = msg.GetDescriptor()->FindFieldByName(name);
  if (field == nullptr || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_repeated())
    return nullptr;
  return msg.GetReflection()->MutableMessage(&msg, field);
}

const Message* FieldOf(const Message& msg, const char* name) {
  const FieldDescriptor* field = msg.GetDescriptor()->FindFieldByName(name);
  if (field == nullptr || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_repeated() ||
      !msg.GetReflection()->HasField(msg, field))
    return nullptr;
  return &msg.GetReflection()->GetMessage(msg, field);
}

const ReqHeader* ReqHeadOf(const Message& msg) { return dynamic_cast<const ReqHeader*>(FieldOf(msg, "head")); }

// The answer of a request: "<Name>Req" answered by "<Name>Resp".
std::unique_ptr<Message> AnswerFor(const std::string& name) {
  if (name.size() < 3 || name.compare(name.size() - 3, 3, "Req") != 0) return nullptr;
  const std::string answer = name.substr(0, name.size() - 3) + "Resp";
  const Descriptor* type = DescriptorPool::generated_pool()->FindMessageTypeByName(answer);
  if (type == nullptr) return nullptr;
  const Message* prototype = MessageFactory::generated_factory()->GetPrototype(type);
  return prototype == nullptr ? nullptr : std::unique_ptr<Message>(prototype->New());
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

int64_t WallMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

}  // namespace

RoomCore::RoomCore() { timerThread_ = std::thread([this] { TimerRun(); }); }

RoomCore::~RoomCore() {
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    timerStop_ = true;
  }
  timerCond_.notify_all();
  timerThread_.join();
}

// ---- scripting ----

void RoomCore::SetRule(const std::string& requestName, RoomRule rule) {
  std::lock_guard<std::mutex> hold(lock_);
  rules_[requestName] = std::move(rule);
}

void RoomCore::QueueRule(const std::string& requestName, RoomRule rule) {
  std::lock_guard<std::mutex> hold(lock_);
  queued_[requestName].push_back(std::move(rule));
}

RoomRule RoomCore::TakeRuleLocked(const std::string& name) {
  auto queued = queued_.find(name);
  if (queued != queued_.end() && !queued->second.empty()) {
    RoomRule rule = std::move(queued->second.front());
    queued->second.pop_front();
    return rule;
  }
  const auto it = rules_.find(name);
  return it == rules_.end() ? RoomRule{} : it->second;
}

void RoomCore::SetKeepSenderSequence(bool keep) {
  std::lock_guard<std::mutex> hold(lock_);
  keepSenderSeq_ = keep;
}

void RoomCore::SetVersion(const std::string& version) {
  std::lock_guard<std::mutex> hold(lock_);
  version_ = version;
}

void RoomCore::SetRoleAuthorities(std::vector<int32_t> roles, std::vector<int32_t> authorities) {
  std::lock_guard<std::mutex> hold(lock_);
  roles_ = std::move(roles);
  authorities_ = std::move(authorities);
}

void RoomCore::SetClock(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> hold(lock_);
  clock_ = std::move(clock);
}

void RoomCore::SetNextRoomId(int64_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  nextRoomId_ = id;
}

int64_t RoomCore::Now() const { return clock_ ? clock_() : WallMs(); }

// ---- rooms ----

RoomCore::Room* RoomCore::FindRoom(int64_t room) {
  const auto it = rooms_.find(room);
  return it == rooms_.end() ? nullptr : &it->second;
}

RoomCore::Room& RoomCore::RoomOf(int64_t room) {
  auto [it, fresh] = rooms_.try_emplace(room);
  if (fresh) {
    it->second.id = room;
    RoomDoc board;
    board.id = 0;
    board.totalPage = kDefaultBoardPages;
    it->second.docs[0] = board;
  }
  return it->second;
}

void RoomCore::EnsureRoom(int64_t room) {
  std::lock_guard<std::mutex> hold(lock_);
  RoomOf(room);
}

bool RoomCore::HasRoom(int64_t room) const {
  std::lock_guard<std::mutex> hold(lock_);
  return rooms_.count(room) != 0;
}

void RoomCore::AddDoc(int64_t room, const RoomDoc& doc) {
  std::lock_guard<std::mutex> hold(lock_);
  RoomOf(room).docs[doc.id] = doc;
}

std::optional<RoomDoc> RoomCore::Doc(int64_t room, int32_t docId) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto r = rooms_.find(room);
  if (r == rooms_.end()) return std::nullopt;
  const auto d = r->second.docs.find(docId);
  if (d == r->second.docs.end()) return std::nullopt;
  return d->second;
}

void RoomCore::SetCurrent(int64_t room, int32_t docId, int32_t page, std::vector<float> position) {
  std::lock_guard<std::mutex> hold(lock_);
  Room& r = RoomOf(room);
  r.curDoc = docId;
  r.curPage = page;
  r.position = std::move(position);
}

std::pair<int32_t, int32_t> RoomCore::Current(int64_t room) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto r = rooms_.find(room);
  if (r == rooms_.end()) return {-1, -1};
  return {r->second.curDoc, r->second.curPage};
}

void RoomCore::SetState(int64_t room, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> hold(lock_);
  auto& states = RoomOf(room).states;
  for (auto& [k, v] : states) {
    if (k != key) continue;
    v = value;
    return;
  }
  states.emplace_back(key, value);
}

std::vector<std::string> RoomCore::Members(int64_t room) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> out;
  const auto r = rooms_.find(room);
  if (r != rooms_.end())
    for (const Member& m : r->second.members) out.push_back(m.user);
  return out;
}

std::vector<std::string> RoomCore::StrokeIds(int64_t room, int32_t docId, int32_t page) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> out;
  const auto r = rooms_.find(room);
  if (r != rooms_.end())
    for (const Stroke& s : r->second.strokes)
      if (s.docId == docId && s.page == page) out.push_back(s.drawId);
  return out;
}

void RoomCore::AddStroke(int64_t room, int32_t docId, int32_t page, const std::string& drawData) {
  DrawData data;
  data.ParseFromString(drawData);
  std::lock_guard<std::mutex> hold(lock_);
  Room& r = RoomOf(room);
  Stroke s;
  s.docId = docId;
  s.page = page;
  s.drawId = data.drawid();
  s.timestamp = data.timestamp();
  s.data = drawData;
  r.strokes.push_back(std::move(s));
  RoomDoc& doc = r.docs[docId];
  doc.id = docId;
  doc.timestamp = std::max(doc.timestamp, data.timestamp());
}

// ---- input ----

void RoomCore::OnFrame(const std::shared_ptr<RoomPeer>& peer, const std::string& frame, uint32_t serial,
                       int32_t msgType) {
  tavla::ProtoCodec codec;
  codec.decode(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int32_t>(frame.size()));
  if (codec.message == nullptr) return;
  std::shared_ptr<Message> msg(codec.message);
  codec.message = nullptr;

  Request req;
  req.peer = peer;
  req.serial = serial;
  req.msgType = msgType;
  if (const ReqHeader* head = ReqHeadOf(*msg)) req.user = head->userid();
  const std::string name = msg->GetDescriptor()->name();
  RoomRule rule;
  {
    std::lock_guard<std::mutex> hold(lock_);
    RoomReceived rec;
    rec.peer = peer ? peer->id() : 0;
    rec.user = req.user;
    rec.name = name;
    rec.serial = serial;
    rec.msgType = msgType;
    rec.message.reset(msg->New());
    rec.message->CopyFrom(*msg);
    received_.push_back(std::move(rec));
    // Taken in the same step that records the request: a rule queued by a
    // test that has seen this request received belongs to a later one.
    rule = TakeRuleLocked(name);
  }
  changed_.notify_all();

  if (rule.delay.count() > 0) {
    Schedule(rule.delay, [this, req, msg, rule] { Handle(req, msg, rule); });
  } else {
    Handle(req, msg, rule);
  }
}

void RoomCore::OnClosed(const std::shared_ptr<RoomPeer>& peer) {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& [id, room] : rooms_) {
    std::vector<std::string> gone;
    for (auto it = room.members.begin(); it != room.members.end();) {
      if (it->peer == peer) {
        gone.push_back(it->user);
        it = room.members.erase(it);
      } else {
        ++it;
      }
    }
    for (const std::string& user : gone) {
      MemberLeaveNotify leave;
      leave.mutable_head()->set_roomid(id);
      leave.set_userid(user);
      NotifyLocked(room, user, leave, -1);
    }
  }
}

void RoomCore::Handle(const Request& req, std::shared_ptr<Message> msg, const RoomRule& rule) {
  // Declared before the lock, so it runs once the lock is let go.
  struct After {
    RoomCore* core;
    const std::function<void()>& then;
    ~After() {
      if (then) core->Schedule(std::chrono::milliseconds(0), then);
    }
  } after{this, rule.after};
  std::lock_guard<std::mutex> hold(lock_);
  if (rule.kind == RoomRule::Kind::kRouteError) {
    if (req.peer) req.peer->Fail(req.serial, req.msgType, static_cast<uint32_t>(rule.code));
    return;
  }
  const std::string name = msg->GetDescriptor()->name();
  std::unique_ptr<Message> answer = AnswerFor(name);
  const ReqHeader* head = ReqHeadOf(*msg);
  if (answer) {
    if (auto* rh = dynamic_cast<RespHeader*>(MutableField(*answer, "head"))) {
      rh->set_reqid(head != nullptr ? head->reqid() : 0);
      rh->set_roomid(head != nullptr ? head->roomid() : 0);
      rh->set_respcode(0);
    }
  }
  if (rule.kind == RoomRule::Kind::kError) {
    if (answer) {
      if (auto* rh = dynamic_cast<RespHeader*>(MutableField(*answer, "head"))) rh->set_respcode(rule.code);
      AnswerLocked(req, *answer, rule);
    }
    return;
  }
  int64_t room = head != nullptr ? head->roomid() : -1;
  bool relay = false, toSender = true;
  const bool applied = ApplyLocked(req, *msg, answer.get(), &room, &relay, &toSender);
  if (!applied && answer) {
    if (auto* rh = dynamic_cast<RespHeader*>(MutableField(*answer, "head"))) rh->set_respcode(kRespNoSuchRoom);
  }
  if (answer) AnswerLocked(req, *answer, rule);
  if (!applied || !relay) return;
  if (Room* r = FindRoom(room)) RelayLocked(*r, req, *msg, toSender);
  // A deleted room goes once the others have heard of it.
  if (name == "DeleteRoomReq") rooms_.erase(room);
}

void RoomCore::AnswerLocked(const Request& req, Message& answer, const RoomRule& rule) {
  if (rule.edit) rule.edit(answer);
  if (!req.peer || rule.kind == RoomRule::Kind::kSilence) return;
  if (rule.kind == RoomRule::Kind::kMalformed) {
    req.peer->Raw(req.serial, req.msgType, MalformedFrame());
    return;
  }
  req.peer->Answer(req.serial, req.msgType, Encode(answer), rule.routeCode);
}

void RoomCore::RelayLocked(Room& room, const Request& req, Message& msg, bool toSender) {
  if (auto* head = dynamic_cast<ReqHeader*>(MutableField(msg, "head"))) {
    int32_t seq = head->reqid();
    if (req.sequence) {
      seq = *req.sequence;
      room.relaySeq = std::max(room.relaySeq, seq);
    } else if (!keepSenderSeq_) {
      seq = ++room.relaySeq;
    }
    head->set_reqid(seq);
    if (!head->has_userid()) head->set_userid(req.user);
  }
  const std::string frame = Encode(msg);
  const int32_t code = RequestCode(msg.GetDescriptor()->name());
  for (const Member& m : room.members) {
    if (!m.peer || (!toSender && m.user == req.user)) continue;
    m.peer->Notify(code, frame);
  }
}

void RoomCore::NotifyLocked(Room& room, const std::string& exceptUser, const Message& msg, int32_t msgType) {
  const std::string frame = Encode(msg);
  for (const Member& m : room.members)
    if (m.peer && m.user != exceptUser) m.peer->Notify(msgType, frame);
}

// Applies one request to the room it names. False when that room is not
// held (the answer then carries kRespNoSuchRoom). *relay tells whether the
// request goes on to the room; *toSender whether its sender hears it too.
bool RoomCore::ApplyLocked(const Request& req, Message& msg, Message* answer, int64_t* roomOut, bool* relay,
                           bool* toSender) {
  const std::string name = msg.GetDescriptor()->name();
  int64_t& roomId = *roomOut;

  if (name == "CreateRoomReq") {
    while (rooms_.count(nextRoomId_) != 0) ++nextRoomId_;
    roomId = nextRoomId_++;
    RoomOf(roomId);
    auto* resp = static_cast<CreateRoomResp*>(answer);
    resp->mutable_head()->set_roomid(roomId);
    for (int32_t role : roles_) resp->add_roleids(role);
    for (int32_t auth : authorities_) resp->add_authorities(auth);
    if (!version_.empty()) resp->set_version(version_);
    return true;
  }
  if (name == "JoinRoomReq") {
    const auto& join = static_cast<const JoinRoomReq&>(msg);
    Room& room = RoomOf(roomId);
    bool fresh = true;
    for (Member& m : room.members) {
      if (m.user != req.user) continue;
      m.peer = req.peer;
      m.role = join.roleid();
      fresh = false;
    }
    if (fresh) room.members.push_back({req.user, join.has_roleid() ? join.roleid() : -1, req.peer});
    auto* resp = static_cast<JoinRoomResp*>(answer);
    for (const Member& m : room.members) resp->add_members(m.user);
    for (const auto& [id, doc] : room.docs) {
      DocData* d = resp->add_docdata();
      d->set_docid(doc.id);
      if (!doc.url.empty()) d->set_url(doc.url);
      if (!doc.ext.empty()) d->set_ext(doc.ext);
      d->set_totalpage(doc.totalPage);
      if (!doc.filename.empty()) d->set_filename(doc.filename);
      d->set_timestamp(doc.timestamp);
      d->set_currentpage(doc.currentPage);
    }
    resp->set_curdocid(room.curDoc);
    resp->set_curpageindex(room.curPage);
    for (float p : room.position) resp->add_curpageposition(p);
    if (!version_.empty()) resp->set_version(version_);
    for (const auto& [k, v] : room.states) {
      resp->add_states(k);
      resp->add_states(v);
    }
    if (fresh) {
      MemberJoinNotify notify;
      notify.mutable_head()->set_roomid(roomId);
      notify.set_userid(req.user);
      NotifyLocked(room, req.user, notify, -1);
    }
    return true;
  }

  // GeneralMessage's header is optional: its room is the sender's.
  if (name == "GeneralMessage" && ReqHeadOf(msg) == nullptr) {
    for (const auto& [id, room] : rooms_)
      for (const Member& m : room.members)
        if (req.peer && m.peer == req.peer) roomId = id;
  }
  Room* found = FindRoom(roomId);
  if (found == nullptr) return false;
  Room& room = *found;

  if (name == "LeaveRoomReq") {
    room.members.erase(std::remove_if(room.members.begin(), room.members.end(),
                                      [&](const Member& m) { return m.user == req.user; }),
                       room.members.end());
    MemberLeaveNotify notify;
    notify.mutable_head()->set_roomid(roomId);
    notify.set_userid(req.user);
    NotifyLocked(room, req.user, notify, -1);
    return true;
  }
  if (name == "DeleteRoomReq") {
    *relay = true;
    *toSender = false;
    return true;
  }
  if (name == "ClearRoomReq") {
    room.strokes.clear();
    for (auto it = room.docs.begin(); it != room.docs.end();) {
      if (it->first > kLastWhiteboardDoc) {
        it = room.docs.erase(it);
      } else {
        it->second.timestamp = 0;
        ++it;
      }
    }
    room.curDoc = 0;
    room.curPage = room.docs[0].currentPage;
    *relay = true;
    *toSender = false;
    return true;
  }
  if (name == "GetRoomMemberReq") {
    std::string info = "[";
    for (const Member& m : room.members) {
      if (info.size() > 1) info += ",";
      info += "{\"userId\":" + JsonText(m.user) + ",\"roleId\":" + std::to_string(m.role) + "}";
    }
    static_cast<GetRoomMemberResp*>(answer)->set_roleinfo(info + "]");
    return true;
  }
  if (name == "AssignMemberAuthReq") {
    const auto& assign = static_cast<const AssignMemberAuthReq&>(msg);
    AssignMemberAuthNotify notify;
    notify.mutable_head()->set_roomid(roomId);
    notify.mutable_head()->set_reqid(assign.head().reqid());
    notify.set_userid(assign.userid());
    int32_t role = -1;
    for (const Member& m : room.members)
      if (m.user == assign.userid()) role = m.role;
    notify.set_roleid(role);
    notify.set_type(assign.type());
    if (assign.has_auth()) notify.set_auth(assign.auth());
    NotifyLocked(room, std::string(), notify, -1);
    return true;
  }
  if (name == "ShareDocReq") {
    auto& share = static_cast<ShareDocReq&>(msg);
    auto doc = room.docs.find(share.docid());
    if (doc == room.docs.end()) {
      RoomDoc fresh;
      fresh.id = share.docid();
      fresh.filename = share.localdocpath();
      fresh.totalPage = share.has_pagenum() ? share.pagenum() : 1;
      doc = room.docs.emplace(fresh.id, fresh).first;
    }
    const int32_t page = share.pageindex() > 0 ? share.pageindex() : doc->second.currentPage;
    doc->second.currentPage = page;
    room.curDoc = doc->first;
    room.curPage = page;
    auto* resp = static_cast<ShareDocResp*>(answer);
    resp->set_docid(doc->first);
    resp->set_pageindex(page);
    resp->set_timestamp(doc->second.timestamp);
    share.set_timestamp(doc->second.timestamp);
    *relay = true;
    return true;
  }
  if (name == "RemoveShareDocReq") {
    auto& remove = static_cast<RemoveShareDocReq&>(msg);
    const int32_t gone = remove.bedeleteddocid();
    const bool wasShown = room.curDoc == gone;
    room.docs.erase(gone);
    room.strokes.erase(std::remove_if(room.strokes.begin(), room.strokes.end(),
                                      [&](const Stroke& s) { return s.docId == gone; }),
                       room.strokes.end());
    auto* resp = static_cast<RemoveShareDocResp*>(answer);
    resp->set_deleteddocid(gone);
    if (remove.has_beshareddocid() || wasShown) {
      const int32_t next = remove.has_beshareddocid() ? remove.beshareddocid() : 0;
      RoomDoc& doc = RoomOf(roomId).docs[next];
      doc.id = next;
      const int32_t page = remove.pageindex() > 0 ? remove.pageindex() : doc.currentPage;
      room.curDoc = next;
      room.curPage = page;
      resp->set_shareddocid(next);
      resp->set_pageindex(page);
      if (wasShown) {
        resp->set_timestamp(doc.timestamp);
        remove.set_timestamp(doc.timestamp);
      }
    }
    *relay = true;
    return true;
  }
  if (name == "GotoPageReq") {
    const auto& turn = static_cast<const GotoPageReq&>(msg);
    room.curDoc = turn.docid();
    room.curPage = turn.pageindex();
    room.docs[turn.docid()].currentPage = turn.pageindex();
    static_cast<GotoPageResp*>(answer)->set_pageindex(turn.pageindex());
    *relay = true;
    return true;
  }
  if (name == "RemoveWbPageReq") {
    const auto& page = static_cast<const RemoveWbPageReq&>(msg);
    auto doc = room.docs.find(page.docid());
    if (doc != room.docs.end()) doc->second.totalPage += page.handletype() == 1 ? 1 : -1;
    auto* resp = static_cast<RemoveWbPageResp*>(answer);
    resp->set_docid(page.docid());
    resp->set_handlepage(page.handlepage());
    resp->set_handletype(page.handletype());
    *relay = true;
    return true;
  }
  if (name == "TavlaDrawReq") {
    auto& draw = static_cast<TavlaDrawReq&>(msg);
    DrawData* data = draw.mutable_data();
    data->set_timestamp(Now());
    const int32_t docId = data->docid();
    const int32_t page = std::atoi(data->pageindex().c_str());
    Stroke stroke;
    stroke.docId = docId;
    stroke.page = page;
    stroke.drawId = data->drawid();
    stroke.timestamp = data->timestamp();
    stroke.data = data->SerializeAsString();
    // A stroke sent in parts keeps its latest part.
    auto same = std::find_if(room.strokes.begin(), room.strokes.end(),
                             [&](const Stroke& s) { return s.drawId == stroke.drawId && !s.drawId.empty(); });
    if (same != room.strokes.end()) {
      *same = std::move(stroke);
    } else {
      room.strokes.push_back(std::move(stroke));
    }
    RoomDoc& doc = room.docs[docId];
    doc.id = docId;
    doc.timestamp = std::max(doc.timestamp, data->timestamp());
    *relay = true;
    return true;
  }
  if (name == "TavlaDeleteDrawReq") {
    const auto& del = static_cast<const TavlaDeleteDrawReq&>(msg);
    std::set<std::string> ids;
    for (size_t start = 0; start <= del.drawid().size();) {
      const size_t comma = del.drawid().find(',', start);
      const size_t end = comma == std::string::npos ? del.drawid().size() : comma;
      ids.insert(del.drawid().substr(start, end - start));
      start = end + 1;
    }
    room.strokes.erase(std::remove_if(room.strokes.begin(), room.strokes.end(),
                                      [&](const Stroke& s) {
                                        if (s.docId != del.docid()) return false;
                                        if (del.type() == 2) return s.page == del.pageindex();
                                        return ids.count(s.drawId) != 0;
                                      }),
                       room.strokes.end());
    static_cast<TavlaDeleteDrawResp*>(answer)->set_type(del.type());
    *relay = true;
    return true;
  }
  if (name == "DrawUndoReq") {
    const auto& undo = static_cast<const DrawUndoReq&>(msg);
    for (Stroke& s : room.strokes) {
      if (s.drawId != undo.drawid()) continue;
      DrawData data;
      data.ParseFromString(s.data);
      data.set_isundo(undo.type());
      s.data = data.SerializeAsString();
    }
    static_cast<DrawUndoResp*>(answer)->set_type(undo.type());
    *relay = true;
    return true;
  }
  if (name == "DrawScaleReq" || name == "DrawMoveReq" || name == "GeneralMessage") {
    *relay = true;
    return true;
  }
  if (name == "DocImageMoveReq") {
    const auto& move = static_cast<const DocImageMoveReq&>(msg);
    room.position.assign(move.coordinates().begin(), move.coordinates().end());
    *relay = true;
    return true;
  }
  if (name == "SyncRoomDataReq") {
    const auto& sync = static_cast<const SyncRoomDataReq&>(msg);
    auto* resp = static_cast<SyncRoomDataResp*>(answer);
    for (const Stroke& s : room.strokes) {
      if (s.docId != sync.docid()) continue;
      const bool byPage = sync.synctype() == SyncRoomDataReq::BY_PAGE;
      if (byPage ? s.page != sync.syncpage() : s.timestamp <= sync.timestamp()) continue;
      resp->add_data()->ParseFromString(s.data);
    }
    return true;
  }
  if (name == "RoomSetStateReq") {
    const auto& set = static_cast<const RoomSetStateReq&>(msg);
    bool found = false;
    for (auto& [k, v] : room.states) {
      if (k != set.key()) continue;
      v = set.value();
      found = true;
    }
    if (!found) room.states.emplace_back(set.key(), set.value());
    const uint64_t now = static_cast<uint64_t>(Now());
    auto* resp = static_cast<RoomSetStateResp*>(answer);
    resp->set_key(set.key());
    resp->set_valuenow(set.value());
    resp->set_updatetimestamp(now);
    RoomSetStateNotify notify;
    notify.mutable_head()->set_roomid(roomId);
    notify.mutable_head()->set_respcode(0);
    notify.set_key(set.key());
    notify.set_valuenow(set.value());
    notify.set_updatetimestamp(now);
    NotifyLocked(room, req.user, notify, -1);
    return true;
  }
  return true;
}

// ---- played members and pushes ----

void RoomCore::PlayMember(int64_t room, const std::string& user) {
  std::lock_guard<std::mutex> hold(lock_);
  Room& r = RoomOf(room);
  for (const Member& m : r.members)
    if (m.user == user) return;
  r.members.push_back({user, -1, nullptr});
  MemberJoinNotify notify;
  notify.mutable_head()->set_roomid(room);
  notify.set_userid(user);
  NotifyLocked(r, user, notify, -1);
}

void RoomCore::PlayRequest(int64_t room, const std::string& user, const Message& request,
                           std::optional<int32_t> sequence) {
  std::shared_ptr<Message> msg(request.New());
  msg->CopyFrom(request);
  if (auto* head = dynamic_cast<ReqHeader*>(MutableField(*msg, "head"))) {
    head->set_userid(user);
    head->set_roomid(room);
  }
  Request req;
  req.user = user;
  req.sequence = sequence;
  Handle(req, msg, RoomRule{});
}

int RoomCore::Push(int64_t room, const std::string& user, const Message& message, int32_t msgType) {
  std::lock_guard<std::mutex> hold(lock_);
  Room* r = FindRoom(room);
  if (r == nullptr) return 0;
  const std::string frame = Encode(message);
  int sent = 0;
  for (const Member& m : r->members)
    if (m.peer && (user.empty() || m.user == user) && m.peer->Notify(msgType, frame)) ++sent;
  return sent;
}

int RoomCore::PushRaw(int64_t room, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  Room* r = FindRoom(room);
  if (r == nullptr) return 0;
  int sent = 0;
  for (const Member& m : r->members)
    if (m.peer && m.peer->Raw(0, -1, bytes)) ++sent;
  return sent;
}

// ---- what arrived ----

std::vector<RoomReceived> RoomCore::Received() const {
  std::lock_guard<std::mutex> hold(lock_);
  return received_;
}

std::vector<RoomReceived> RoomCore::ReceivedOf(const std::string& name) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<RoomReceived> out;
  for (const RoomReceived& r : received_)
    if (r.name == name) out.push_back(r);
  return out;
}

bool RoomCore::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::unique_lock<std::mutex> hold(lock_);
    // A change between the check and this wait is caught by the next round.
    changed_.wait_for(hold, std::chrono::milliseconds(50));
  }
  return true;
}

bool RoomCore::WaitReceived(const std::string& name, size_t count, std::chrono::milliseconds wait) {
  return WaitFor([&] { return ReceivedOf(name).size() >= count; }, wait);
}

// ---- frames and timers ----

std::string RoomCore::Encode(const Message& message, int32_t sequence) {
  tavla::ProtoCodec codec;
  codec.encode(message, sequence);
  return std::string(reinterpret_cast<const char*>(codec.frameData), static_cast<size_t>(codec.frameLength));
}

std::string RoomCore::MalformedFrame() {
  // Length 12: a name length of 0x50 that the frame cannot hold.
  return std::string("\0\0\0\x0c\0\0\0\x50Goto\0\0\0\x01", 16);
}

void RoomCore::Schedule(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    timers_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  timerCond_.notify_all();
}

void RoomCore::TimerRun() {
  std::unique_lock<std::mutex> hold(timerLock_);
  while (!timerStop_) {
    if (timers_.empty()) {
      timerCond_.wait(hold);
      continue;
    }
    const auto due = timers_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      timerCond_.wait_until(hold, due);
      continue;
    }
    std::function<void()> task = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    hold.unlock();
    task();
    hold.lock();
  }
}

}  // namespace qorpeer
