#include "H5Route.h"

#include "ProtobufCoder.h"
#include "RoomCore.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"

namespace qorpeer {
namespace {

std::string Wrap(int32_t msgType, const std::string& data) {
  comm::MsgDataInner wrapper;
  if (msgType >= 0) wrapper.set_msgtype(static_cast<uint32_t>(msgType));
  wrapper.set_data(data);
  vantor::TProtobufCoder coder;
  if (coder.EncodeMessage(&wrapper) != 0) return std::string();
  return std::string(coder.data(), coder.size());
}

MsgLiteInner Envelope(uint32_t module, uint32_t serial, uint32_t code, const std::string& payload) {
  MsgLiteInner out;
  out.set_prototype(module);
  if (serial != 0) out.set_protoclientno(serial);
  out.set_protoerrorcode(code);
  out.set_protodata(payload);
  return out;
}

// One signalling connection in the H5 room core.
class H5Link : public RoomPeer {
 public:
  H5Link(SignalServer& server, int connection) : server_(server), connection_(connection) {}
  bool Answer(uint32_t serial, int32_t msgType, const std::string& frame, uint32_t routeCode) override {
    return server_.SendTo(connection_,
                          Envelope(H5Route::kWhiteBoardModule, serial, routeCode, Wrap(msgType, frame)));
  }
  bool Fail(uint32_t serial, int32_t, uint32_t code) override {
    return server_.SendTo(connection_, Envelope(H5Route::kWhiteBoardModule, serial, code, std::string()));
  }
  bool Notify(int32_t msgType, const std::string& frame) override {
    return server_.SendTo(connection_, Envelope(H5Route::kWhiteBoardNotifyModule, 0, 200, Wrap(msgType, frame)));
  }
  bool Raw(uint32_t serial, int32_t msgType, const std::string& bytes) override {
    if (serial == 0) return Notify(msgType, bytes);
    return Answer(serial, msgType, bytes, 200);
  }
  int id() const override { return connection_; }

 private:
  SignalServer& server_;
  const int connection_;
};

}  // namespace

H5Route::H5Route(SignalServer& server, RoomCore& core) : server_(server), core_(core) {
  auto links = std::make_shared<std::pair<std::mutex, std::map<int, std::shared_ptr<H5Link>>>>();
  server_.SetHandler(kWhiteBoardModule, [this, links](int connection, const MsgLiteInner& request) {
    std::shared_ptr<H5Link> link;
    {
      std::lock_guard<std::mutex> hold(links->first);
      auto& slot = links->second[connection];
      if (!slot) slot = std::make_shared<H5Link>(server_, connection);
      link = slot;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      connections_.insert(connection);
    }
    comm::MsgDataInner wrapper;
    const std::string& payload = request.protodata();
    if (vantor::TProtobufCoder::DecodeMessage(&wrapper, payload.data(), static_cast<int>(payload.size())) != 0)
      return;
    core_.OnFrame(link, wrapper.data(), request.protoclientno(),
                  wrapper.has_msgtype() ? static_cast<int32_t>(wrapper.msgtype()) : -1);
  });
  server_.SetHandler(kCourseWareModule, [this](int connection, const MsgLiteInner& request) {
    comm::MsgDataInner wrapper;
    const std::string& payload = request.protodata();
    if (vantor::TProtobufCoder::DecodeMessage(&wrapper, payload.data(), static_cast<int>(payload.size())) != 0)
      return;
    OnCourseWare(connection, request.protoclientno(),
                 wrapper.has_msgtype() ? static_cast<int32_t>(wrapper.msgtype()) : -1, request.protorouter(),
                 wrapper.data());
  });
}

void H5Route::OnCourseWare(int connection, uint32_t serial, int32_t msgType, const std::string& router,
                           const std::string& body) {
  std::string answer;
  bool answered = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    connections_.insert(connection);
    requests_.push_back({connection, serial, msgType, router, body});
    auto it = answers_.find(msgType);
    if (it != answers_.end() && !it->second.empty()) {
      answer = std::move(it->second.front());
      it->second.pop_front();
      answered = true;
    }
  }
  changed_.notify_all();
  if (answered) server_.SendTo(connection, Envelope(kCourseWareModule, serial, 200, Wrap(msgType, answer)));
}

std::string H5Route::Frame(const google::protobuf::MessageLite& message) {
  vantor::TProtobufCoder coder;
  if (coder.EncodeMessage(&message) != 0) return std::string();
  return std::string(coder.data(), coder.size());
}

void H5Route::QueueCourseWareAnswer(int32_t msgType, const google::protobuf::MessageLite& answer) {
  QueueCourseWareAnswerBytes(msgType, Frame(answer));
}

void H5Route::QueueCourseWareAnswerBytes(int32_t msgType, const std::string& body) {
  std::lock_guard<std::mutex> hold(lock_);
  answers_[msgType].push_back(body);
}

int H5Route::PushCourseWare(int32_t msgType, const google::protobuf::MessageLite& notice) {
  return PushCourseWareBytes(msgType, Frame(notice));
}

int H5Route::PushCourseWareBytes(int32_t msgType, const std::string& body) {
  std::set<int> targets;
  {
    std::lock_guard<std::mutex> hold(lock_);
    targets = connections_;
  }
  int sent = 0;
  const MsgLiteInner note = Envelope(kCourseWareNotifyModule, 0, 200, Wrap(msgType, body));
  for (int connection : targets)
    if (server_.SendTo(connection, note)) ++sent;
  return sent;
}

std::vector<H5Route::CourseWareRequest> H5Route::CourseWareRequests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

bool H5Route::WaitCourseWare(size_t count, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, wait, [&] { return requests_.size() >= count; });
}

}  // namespace qorpeer
