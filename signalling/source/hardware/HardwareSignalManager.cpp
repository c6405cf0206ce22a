#include "hardware/HardwareSignalManager.h"

#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "hardware/HardwareClock.h"
#include "hardware/HardwareJson.h"
#include "hardware/HardwareUtil.h"

namespace vantor {
namespace {

std::mutex g_lock;
HardwareSignalManager* g_instance = nullptr;  // guarded by g_lock

std::mutex g_timings_lock;
HardwareTimings g_timings;  // guarded by g_timings_lock

HardwareTimings Timings() {
  std::lock_guard<std::mutex> guard(g_timings_lock);
  return g_timings;
}

// A text holding only "cmd".
std::string CommandText(int32_t cmd) {
  std::string text;
  hwutil::SetJsonInt(text, "cmd", cmd);
  return text;
}

// One turn of a worker: the next item handled, or a wait on the queue's
// event when there is none. False ends the worker.
template <typename Worker, typename Take, typename Handle>
bool Turn(Worker& worker, Take take, Handle handle) {
  if (!worker.running) return false;
  bool has = false;
  decltype(take()) item{};
  {
    std::lock_guard<std::mutex> guard(worker.lock);
    if (!worker.items.empty()) {
      item = take();
      has = true;
    }
  }
  if (!has) {
    worker.event.Wait(Event::kInfinite);
    return worker.running;
  }
  handle(item);
  return true;
}

}  // namespace

void HardwareSignalManager::SetTimingsForTesting(const HardwareTimings& timings) {
  std::lock_guard<std::mutex> guard(g_timings_lock);
  g_timings = timings;
}

HardwareSignalManager* HardwareSignalManager::GetInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_instance == nullptr) {
    g_instance = new HardwareSignalManager();
    for (auto* worker : {&g_instance->app_commands_, &g_instance->box_messages_}) {
      worker->running = true;
      worker->thread->Start();
    }
  }
  return g_instance;
}

void HardwareSignalManager::DestroyInstance() {
  HardwareSignalManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    manager = g_instance;
    g_instance = nullptr;
  }
  if (manager == nullptr) return;
  manager->StopWorker(manager->app_commands_.running, manager->app_commands_.event, *manager->app_commands_.thread);
  manager->StopWorker(manager->box_messages_.running, manager->box_messages_.event, *manager->box_messages_.thread);
  delete manager;
}

bool HardwareSignalManager::HasInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_instance != nullptr;
}

HardwareSignalManager::HardwareSignalManager() : heartbeat_timer_(&HardwareSignalManager::Heartbeat, this) {
  app_commands_.thread = std::make_unique<LoopThread>(&HardwareSignalManager::RunAppCommand, this);
  box_messages_.thread = std::make_unique<LoopThread>(&HardwareSignalManager::RunBoxMessage, this);
  device_events_.thread = std::make_unique<LoopThread>(&HardwareSignalManager::RunDeviceEvent, this);
  replies_.thread = std::make_unique<LoopThread>(&HardwareSignalManager::RunReply, this);
  box_notices_.thread = std::make_unique<LoopThread>(&HardwareSignalManager::RunBoxNotify, this);
}

HardwareSignalManager::~HardwareSignalManager() {
  Stop();
  // Threads that outlived their join wait end with their LoopThread.
  app_commands_.thread.reset();
  box_messages_.thread.reset();
  device_events_.thread.reset();
  replies_.thread.reset();
  box_notices_.thread.reset();
}

void HardwareSignalManager::StopWorker(std::atomic<bool>& running, Event& event, LoopThread& thread) {
  running = false;
  event.Set();
  thread.Stop();
}

int HardwareSignalManager::HandleAppCommand(const char* command) {
  const std::string text = command != nullptr ? command : "";
  const int32_t cmd = hwutil::GetJsonInt(text, "cmd");
  if (cmd == kHwStartPairing) {
    if (started_) return 0;
    return Start(text);
  }
  if (!started_) return -1;
  {
    std::lock_guard<std::mutex> guard(app_commands_.lock);
    app_commands_.items.push_back(text);
  }
  app_commands_.event.Set();
  return 0;
}

int HardwareSignalManager::Start(const std::string& command) {
  std::lock_guard<std::mutex> lifecycle(lifecycle_lock_);
  if (started_) return 0;
  const int32_t port = hwutil::GetJsonInt(command, "signalPort");
  {
    std::lock_guard<std::mutex> guard(identity_lock_);
    user_id_ = hwutil::GetJsonText(command, "userId");
    password_ = hwutil::GetJsonText(command, "password");
  }
  // A socket whose set-up fails receives nothing; the start goes on.
  auto multicast = std::make_unique<MulticastSocket>();
  multicast->Initialise();
  multicast->SetCallback(this);
  multicast->SetSenderCheck(true);
  if (multicast->Open() != 0) QUV_LOG_ERR("multicast socket not open");
  multicast->StartReceiving();
  auto signal = SignalSocket::Create(port);
  if (signal) {
    signal->SetCallback(this);
    signal->SetSenderCheck(true);
    signal->StartReceiving();
  } else {
    QUV_LOG_ERR("signal socket not bound, port=%d", port);
  }
  std::unique_ptr<SignalSocket> old_signal;
  std::unique_ptr<MulticastSocket> old_multicast;
  {
    std::lock_guard<std::mutex> guard(socket_lock_);
    old_signal = std::move(signal_socket_);
    old_multicast = std::move(multicast_socket_);
    signal_socket_ = std::move(signal);
    multicast_socket_ = std::move(multicast);
  }
  old_signal.reset();
  old_multicast.reset();

  box_notices_.running = true;
  replies_.running = true;
  device_events_.running = true;
  heartbeat_timer_.Start(Timings().heartbeatMs);
  replies_.thread->Start();
  box_notices_.thread->Start();
  const bool device_started = device_events_.thread->Start();
  const int init = QuvMedia_init_video();
  started_ = true;
  const int result = init == 0 && device_started ? 1 : 0;
  QUV_LOG_INFO("hardware link started, result=%d", result);
  Answer(command, result);
  return result;
}

int HardwareSignalManager::Stop() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_lock_);
  StopVideo("");
  StopWorker(replies_.running, replies_.event, *replies_.thread);
  StopWorker(box_notices_.running, box_notices_.event, *box_notices_.thread);
  StopWorker(device_events_.running, device_events_.event, *device_events_.thread);
  std::unique_ptr<SignalSocket> signal;
  std::unique_ptr<MulticastSocket> multicast;
  {
    std::lock_guard<std::mutex> guard(socket_lock_);
    signal = std::move(signal_socket_);
    multicast = std::move(multicast_socket_);
  }
  if (signal) signal->Close();
  if (multicast) multicast->Close();
  started_ = false;
  return heartbeat_timer_.Stop() ? 0 : -1;
}

int32_t HardwareSignalManager::signal_port() {
  std::lock_guard<std::mutex> guard(socket_lock_);
  return signal_socket_ ? signal_socket_->port() : 0;
}

int HardwareSignalManager::SetReplyCallback(ReplyCallback callback) {
  std::lock_guard<std::recursive_mutex> guard(callback_lock_);
  reply_callback_ = callback;
  return 0;
}

int HardwareSignalManager::SetBoxMessageCallback(BoxMessageCallback callback) {
  std::lock_guard<std::recursive_mutex> guard(callback_lock_);
  box_message_callback_ = callback;
  return 0;
}

int HardwareSignalManager::SetDeviceCallback(DeviceCallback callback) {
  std::lock_guard<std::recursive_mutex> guard(callback_lock_);
  device_callback_ = callback;
  return 0;
}

void HardwareSignalManager::OnRecv(const char* json) {
  {
    std::lock_guard<std::mutex> guard(box_messages_.lock);
    box_messages_.items.emplace_back(json != nullptr ? json : "");
  }
  box_messages_.event.Set();
}

// --- workers ---

bool HardwareSignalManager::RunAppCommand(void* self) {
  auto* m = static_cast<HardwareSignalManager*>(self);
  auto& w = m->app_commands_;
  return Turn(
      w,
      [&] {
        std::string text = std::move(w.items.front());
        w.items.pop_front();
        return text;
      },
      [&](const std::string& text) { m->DoAppCommand(text); });
}

bool HardwareSignalManager::RunBoxMessage(void* self) {
  auto* m = static_cast<HardwareSignalManager*>(self);
  auto& w = m->box_messages_;
  return Turn(
      w,
      [&] {
        std::string text = std::move(w.items.front());
        w.items.pop_front();
        return text;
      },
      [&](const std::string& text) { m->DoBoxMessage(text); });
}

bool HardwareSignalManager::RunReply(void* self) {
  auto* m = static_cast<HardwareSignalManager*>(self);
  auto& w = m->replies_;
  return Turn(
      w,
      [&] {
        // The smallest key first.
        std::pair<int32_t, std::string> entry = *w.items.begin();
        w.items.erase(w.items.begin());
        return entry;
      },
      [&](const std::pair<int32_t, std::string>& entry) {
        std::lock_guard<std::recursive_mutex> guard(m->callback_lock_);
        if (m->reply_callback_ != nullptr) m->reply_callback_(entry.first, entry.second.c_str());
      });
}

bool HardwareSignalManager::RunBoxNotify(void* self) {
  auto* m = static_cast<HardwareSignalManager*>(self);
  auto& w = m->box_notices_;
  return Turn(
      w,
      [&] {
        std::string text = std::move(w.items.front());
        w.items.pop_front();
        return text;
      },
      [&](const std::string& text) {
        std::lock_guard<std::recursive_mutex> guard(m->callback_lock_);
        if (m->box_message_callback_ != nullptr) {
          m->box_message_callback_(hwutil::GetJsonInt(text, "cmd"), text.c_str());
        }
      });
}

bool HardwareSignalManager::RunDeviceEvent(void* self) {
  auto* m = static_cast<HardwareSignalManager*>(self);
  auto& w = m->device_events_;
  return Turn(
      w,
      [&] {
        HardwareDeviceInfo info = w.items.front();
        w.items.pop_front();
        return info;
      },
      [&](const HardwareDeviceInfo& info) {
        std::lock_guard<std::recursive_mutex> guard(m->callback_lock_);
        if (m->device_callback_ != nullptr) m->device_callback_(&info);
      });
}

void HardwareSignalManager::Heartbeat(void* self) {
  auto* m = static_cast<HardwareSignalManager*>(self);
  const uint64_t now = NowMs64();
  const uint64_t expiry = Timings().boxExpiryMs;
  std::vector<std::string> expired;
  {
    std::lock_guard<std::recursive_mutex> guard(m->device_lock_);
    for (const auto& [id, record] : m->devices_) {
      if (record.lastSeen != 0 && now > record.lastSeen && now - record.lastSeen > expiry) {
        expired.push_back(id);
      } else {
        m->SendToBox(id, CommandText(kHwHeartbeat));
      }
    }
  }
  for (const std::string& id : expired) {
    QUV_LOG_INFO("box %s silent, removed", id.c_str());
    m->RemoveDevice(id);
  }
}

// --- commands and messages ---

void HardwareSignalManager::DoAppCommand(const std::string& text) {
  const int32_t cmd = hwutil::GetJsonInt(text, "cmd");
  const std::string id = hwutil::GetJsonText(text, "hardwareId");
  switch (cmd) {
    case kHwVerify:
      if (FindDevice(id, nullptr)) SendToBox(id, text);
      break;
    case kHwVideoAck:
      Answer(text, id.empty() ? -1 : SendToBox(id, CommandText(kHwVideoAck)));
      break;
    case kHwVideoStop: {
      int result = -1;
      if (!id.empty()) {
        SendToBox(id, CommandText(kHwVideoStop));
        std::lock_guard<std::mutex> guard(video_lock_);
        auto it = video_senders_.find(id);
        if (it != video_senders_.end()) result = it->second->Stop() ? 0 : -1;
      }
      Answer(text, result);
      break;
    }
    case kHwVideoOffer:
      VideoOffer(text);
      break;
    case kHwStopPairing:
      Stop();
      break;
    case kHwKeepAlive:
      break;
    default:
      QUV_LOG_WARN("app command %d dropped", cmd);
      break;
  }
}

void HardwareSignalManager::VideoOffer(const std::string& text) {
  int result = -1;
  HardwareDeviceRecord box;
  const std::string id = hwutil::GetJsonText(text, "hardwareId");
  if (FindDevice(id, &box) && box.verifyResult == 1) {
    int32_t port = hwutil::GetJsonInt(text, "signalPort");
    std::string ip = hwutil::GetJsonText(text, "signalIp");
    const int32_t video_port = hwutil::GetJsonInt(text, "videoPort");
    std::string offer = CommandText(kHwVideoOffer);
    hwutil::SetJsonInt(offer, "videoPort", video_port);
    hwutil::SetJsonInt(offer, "videoPayloadType", hwutil::GetJsonInt(text, "videoPayloadType"));
    // Sent with SendTo, to the address the application may name: only
    // SendToBox adds the user id.
    hwutil::SetJsonText(offer, "mediaIp", hwutil::LocalIpAddress());
    box.localVideoPort = video_port;
    UpdateDevice(box, false);
    if (ip.empty() || port <= 0) {
      ip = box.signalIp;
      port = box.signalPort;
    }
    if (!ip.empty() && port > 0) result = SendTo(offer, ip, port) >= 0 ? 0 : -1;
  }
  Answer(text, result);
}

void HardwareSignalManager::DoBoxMessage(const std::string& text) {
  const int32_t cmd = hwutil::GetJsonInt(text, "cmd");
  const std::string id = hwutil::GetJsonText(text, "hardwareId");
  HardwareDeviceRecord box;
  switch (cmd) {
    case kHwAnnounce:
      if (!FindDevice(id, &box)) box = HardwareDeviceRecord();
      box.hardwareId = id;
      box.signalIp = hwutil::GetJsonText(text, "signalIp");
      box.signalPort = hwutil::GetJsonInt(text, "signalPort");
      box.wifiId = hwutil::GetJsonText(text, "wifiId");
      UpdateDevice(box, true);
      break;
    case kHwVerifyAnswer:
      if (FindDevice(id, &box)) {
        box.verifyResult = hwutil::GetJsonInt(text, "verifyResult");
        UpdateDevice(box, false);
      }
      break;
    case kHwVideoDetails:
      // Only an announced box is updated: a message can't add one.
      if (FindDevice(id, &box)) {
        box.videoPort = hwutil::GetJsonInt(text, "videoPort");
        box.videoSsrc = hwutil::GetJsonInt(text, "videoSsrc");
        UpdateDevice(box, false);
      }
      SendToBox(id, CommandText(kHwVideoAck));
      break;
    case kHwVideoRequest:
      VideoRequest(text);
      break;
    case kHwBoxMessage:
      Notify(text);
      break;
    default:
      break;
  }
}

void HardwareSignalManager::VideoRequest(const std::string& text) {
  int result = -1;
  HardwareDeviceRecord box;
  const std::string id = hwutil::GetJsonText(text, "hardwareId");
  // Only a box that proved the member's sign-in gets the desktop: one that
  // skipped pairing is refused as an unaccepted offer is.
  if (!id.empty() && FindDevice(id, &box) && box.verifyResult == 1) {
    auto sender = std::make_unique<HardwareVideoSender>(box);
    std::lock_guard<std::mutex> guard(video_lock_);
    // A sender already running for this box stops before the new one
    // takes its place, so its capture does not run on unowned.
    auto old = video_senders_.find(id);
    if (old != video_senders_.end()) {
      old->second->Stop();
      video_senders_.erase(old);
    }
    HardwareVideoSender* started = sender.get();
    video_senders_[id] = std::move(sender);
    if (started->Start()) {
      result = 0;
    } else {
      SendToBox(id, CommandText(kHwVideoStop));
      started->Stop();
      video_senders_.erase(id);
    }
  }
  std::string notice = text;
  hwutil::SetJsonInt(notice, "result", result);
  Notify(notice);
}

void HardwareSignalManager::Notify(const std::string& text) {
  if (hwutil::GetJsonInt(text, "cmd") < 1) return;
  {
    std::lock_guard<std::mutex> guard(box_notices_.lock);
    box_notices_.items.push_back(text);
  }
  box_notices_.event.Set();
}

void HardwareSignalManager::Answer(const std::string& command, int result) {
  const int32_t key = hwutil::GetJsonInt(command, "matchKey");
  if (key == 0) return;
  std::string answer = command;
  hwutil::SetJsonInt(answer, "result", result);
  {
    std::lock_guard<std::mutex> guard(replies_.lock);
    // A later answer with the same key replaces an undelivered one.
    replies_.items[key] = answer;
  }
  replies_.event.Set();
}

// --- boxes ---

bool HardwareSignalManager::FindDevice(const std::string& hardware_id, HardwareDeviceRecord* out) {
  if (hardware_id.empty()) return false;
  std::lock_guard<std::recursive_mutex> guard(device_lock_);
  auto it = devices_.find(hardware_id);
  if (it == devices_.end()) return false;
  if (out != nullptr) *out = it->second;
  return true;
}

int HardwareSignalManager::SendTo(const std::string& text, const std::string& ip, int32_t port) {
  std::lock_guard<std::mutex> guard(socket_lock_);
  if (!signal_socket_) return -1;
  return signal_socket_->SendTo(text, ip, port);
}

int HardwareSignalManager::SendToBox(const std::string& hardware_id, const std::string& text) {
  HardwareDeviceRecord box;
  if (!FindDevice(hardware_id, &box)) return -1;
  std::string copy = text;
  {
    std::lock_guard<std::mutex> guard(identity_lock_);
    hwutil::SetJsonText(copy, "userId", user_id_);
  }
  if (box.signalIp.empty() || box.signalPort <= 0) return -1;
  return SendTo(copy, box.signalIp, box.signalPort) >= 0 ? 0 : -1;
}

bool HardwareSignalManager::UpdateDevice(HardwareDeviceRecord record, bool seen) {
  if (record.hardwareId.empty()) return false;
  int32_t verify = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(device_lock_);
    auto it = devices_.find(record.hardwareId);
    if (it == devices_.end()) {
      it = devices_.emplace(record.hardwareId, record).first;
      PostDeviceEvent(record, kDeviceAdded);
    } else if (it->second != record) {
      record.lastSeen = it->second.lastSeen;
      it->second = record;
      PostDeviceEvent(record, kDeviceChanged);
    }
    if (seen) it->second.lastSeen = NowMs64();
    verify = it->second.verifyResult;
  }
  if (verify != 1) {
    std::string verification = CommandText(kHwVerify);
    hwutil::SetJsonText(verification, "hardwareId", record.hardwareId);
    {
      std::lock_guard<std::mutex> guard(identity_lock_);
      hwutil::SetJsonText(verification, "userId", user_id_);
      hwutil::SetJsonText(verification, "password", password_);
    }
    SendToBox(record.hardwareId, verification);
  }
  return true;
}

void HardwareSignalManager::PostDeviceEvent(const HardwareDeviceRecord& record, int32_t type) {
  {
    std::lock_guard<std::mutex> guard(device_events_.lock);
    device_events_.items.push_back(MakeDeviceInfo(record, type));
  }
  device_events_.event.Set();
}

bool HardwareSignalManager::RemoveDevice(const std::string& hardware_id) {
  if (!FindDevice(hardware_id, nullptr)) return false;
  StopVideo(hardware_id);
  std::lock_guard<std::recursive_mutex> guard(device_lock_);
  auto it = devices_.find(hardware_id);
  if (it == devices_.end()) return false;
  PostDeviceEvent(it->second, kDeviceRemoved);
  devices_.erase(it);
  return true;
}

void HardwareSignalManager::StopVideo(const std::string& hardware_id) {
  std::lock_guard<std::mutex> guard(video_lock_);
  for (auto it = video_senders_.begin(); it != video_senders_.end();) {
    if (!hardware_id.empty() && it->first != hardware_id) {
      ++it;
      continue;
    }
    SendToBox(it->first, CommandText(kHwVideoStop));
    it->second->Stop();
    it = video_senders_.erase(it);
  }
}

}  // namespace vantor
