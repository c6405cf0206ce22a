// Feeds arbitrary bytes to the JSON-to-record converters, as text and as a
// parsed tree. Every text field stays terminated inside its record.
#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utility/JsonParse.h"
#include "QuietDecoders.h"

namespace {

// Runs one input through two passes: the text converters each take the same string, then, if it
// parses, one shared tree goes to the converters that take a root. Filled records are handed to
// their matching Free calls within the run. A text field without a terminator aborts the process,
// which the fuzzer records as a crash.
template <size_t N>
void CheckTerminated(const char (&field)[N]) {
  if (std::memchr(field, '\0', N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quvsdk::CJsonParse;
  // The input has no terminator of its own, so c_str() supplies one; C-string readers stop at the
  // first zero byte, so "{}\0x" reads as "{}".
  const std::string text(reinterpret_cast<const char*>(data), size);

  MessageInfo message;
  if (CJsonParse::JsonTextToMessage(text.c_str(), &message)) {
    CheckTerminated(message.msgContent);
    CheckTerminated(message.userData);
    CheckTerminated(message.sessionId);
  }
  std::vector<SyncMessageInfo> sync;
  CJsonParse::JsonToSyncMessageList(text.c_str(), &sync);
  std::vector<ConfInfo> confs;
  CJsonParse::JsonToConfInfoList(text.c_str(), &confs);
  for (ConfInfo& conf : confs) CJsonParse::FreeConfInfo(&conf);
  std::vector<ConfRoomInfo> rooms;
  CJsonParse::JsonToConfRoomList(text.c_str(), &rooms);
  for (ConfRoomInfo& room : rooms) CJsonParse::FreeConfRoomInfo(&room);
  std::vector<VideoMeetingMember> members;
  quvsdk::MeetingMediaMap media;
  std::string prefix;
  CJsonParse::JsonToVideoMeetingMemberList(text.c_str(), &members, &media, &prefix);
  quvsdk::GroupNoticeInfo notice;
  CJsonParse::JsonTextToGroupNotice(text.c_str(), &notice);

  if (cJSON* root = CJsonParse::Parse(text.c_str())) {
    // Zeroed because the check and the free below run whatever the converter did; an untouched
    // playUrl then passes with its terminator at index 0.
    ConfNotification notification{};
    CJsonParse::JsonToConfNotification(root, &notification);
    CheckTerminated(notification.playUrl);
    CJsonParse::FreeConfNotification(&notification);
    ConfAppSetting setting;
    CJsonParse::JsonToConfAppSetting(root, &setting);
    CJsonParse::FreeConfAppSetting(&setting);
    ConfInfo joined;
    CJsonParse::JsonToMemberJoinConfInfo(root, &joined);
    CJsonParse::FreeConfInfo(&joined);
    ClassLiveErrorInfo live;
    CJsonParse::JsonToClassLiveError(root, &live);
    // Null until the converter sets it, so the free never gets an indeterminate pointer.
    MeetingMemberEntry* entries = nullptr;
    int32_t count = 0;
    CJsonParse::JsonToMeetingMemberArray(root, &entries, &count);
    CJsonParse::FreeMeetingMemberArray(entries);
    cJSON_Delete(root);
  }
  return 0;
}
