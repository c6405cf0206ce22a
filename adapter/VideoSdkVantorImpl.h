#pragma once
// The in-house back-end: the class's channel is a conference of the
// signalling SDK; the other members' media are kept in a map fed by the
// member list and the server's notifications; the teacher's and a student's
// streams play on two player-kit players when the own role is audience.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IVideoSdk.h"
#include "MorvaPlayer.h"
#include "QuvsdkCallbacks.h"
#include "rtmp_guester.h"

namespace vantor {

struct _UserMediaUrl {
  std::string url;
  int weight = 0;
};

struct _UserMediaMember {
  std::string memberId;
  // In the server's order; five empty ones for a member without any.
  std::vector<_UserMediaUrl> urls;
  int urlIndex = 0;
  int roleId = -1;
  std::string videoSsrc;
  void* view = nullptr;
};

class CVideoSdkVantorImpl : public IVideoSdk, public vantor_live_kit::IVideoFrameObserver {
 public:
  enum _UserMediaValueType { kUserMediaView = 1, kUserMediaVideoSsrc = 3, kUserMediaUrl = 5 };
  union _UserValue {
    int64_t number;
    void* pointer;
    char text[256];
  };

  static CVideoSdkVantorImpl* GetSdkInstance();
  // Also stops the signalling SDK; nothing without a singleton.
  static void DestroySdkInstance();

  bool SetVideoEncoderConfiguration(const VideoEncoderConfiguration& config) override;
  bool JoinChannel(const char* channelName, unsigned int uid, const char* key) override;
  bool LeaveChannel() override;
  bool SetClientRole(CLIENT_ROLE_TYPE role, const char* key) override;
  CLIENT_ROLE_TYPE GetClientRole() override;
  int SetupLocalVideo(const VideoCanvas& canvas) override;
  int SetupRemoteVideo(const VideoCanvas& canvas) override;
  int registerVideoFrameObserver(vantor::IVideoFrameObserver* observer) override;
  int StartPreview() override;
  int StopPreview() override;
  bool EnableLocalVideo(bool enable) override;
  bool MuteLocalAudio(bool mute) override;
  bool MuteLocalVideo(bool mute) override;
  bool MuteRemoteAudio(unsigned int uid, bool mute) override;
  bool MuteRemoteVideo(unsigned int uid, bool mute) override;
  int SetUrl(unsigned int uid, int unused, int index) override;
  int SetEnableSyncTimeStamp(bool enable) override;
  void onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame& frame, void* userData) override;
  // The live kit's pictures (no guest is given this object here): false.
  bool onCaptureVideoFrame(vantor_live_kit::IVideoFrameObserver::VideoFrame& frame) override;
  // To the page's observer with userData as the uid; false without one.
  bool onRenderVideoFrame(vantor_live_kit::IVideoFrameObserver::VideoFrame& frame, int userData) override;
  // No CDN publishing here: logged, -1.
  int addPublishStreamUrl(const char* url, bool transcoding) override;
  int setLiveTranscoding(unsigned int uid, bool enable, const char* backgroundImageUrl) override;
  void Initialize(IVideoSdkEventHandler* handler) override;

  std::string GetChannelName();
  bool GetMuteLocalAudio();
  bool GetMuteLocalVideo();
  bool LocalVideoPreview(void* window, bool on);
  // Trace flag of the SDK and level of the live kit's log by the filter.
  bool SetLogFilter(unsigned int filter, const char* logPath);
  // "1.0.0.21#<date> <time> | <SDK version or "no version">"; the text is
  // overwritten by the next call.
  const char* GetSDKVersion();
  int OnRepeatedStall(int value);

  // The member media map; each operation holds m_mtxUserMedia for itself.
  int MediaUserMapInsert(const std::string& key, const _UserMediaMember& member);
  int MediaUserMapFind(const std::string& key, _UserMediaMember& member);
  int UpdateUserMediaMap(const std::string& key, _UserMediaValueType type, const _UserValue& value);
  bool MediaUserMapExist(const std::string& key);
  void MediaUserMapErase(const std::string& key);
  void MediaUserMapClear();
  std::map<std::string, _UserMediaMember> MediaUserMapCopy();

  static int ConfRoleToClientRole(int roleId);

  // The index whose weight takes a random draw below the total: each weight
  // in order takes a draw up to and including itself, else the draw goes on
  // less that weight. Empty: 0; a total of 0 or less: the first address; no
  // taker: -1.
  static int GetRandomIndexByWeight(const std::vector<int>& weights);
  // Tests: the generator's next value (empty restores the time-seeded one).
  static void SetRandomForTesting(std::function<uint32_t()> next);

  // Frame-observer mode start and stop of a member's video: 1 when started
  // (stopped) or requested (cancelled), else 0.
  int RequestMemberVideo(const std::string& memberId);
  int StopMemberVideo(const std::string& memberId);
  // The first player's state reports and stream sync time.
  void onMOrvaRtmpStatus(morva_media_kit::MorvaPlayerState state, int code, const char* message, void* userData);
  void onMorvaRtmpSyncTime(uint64_t timestamp);

  // The conference callbacks the back-end registers.
  static void onReceivedConferenceNotification(const _QuvConfNtyMsg* notification, const char* json);
  static void onMemberJoinConference(unsigned int matchKey, int reason, const _QuvConfInfo* info, const char* json);
  static void onMemberQuitConference(unsigned int matchKey, int reason, const char* json);
  // Exported beside the interfaces: the kit's page tests hand the back-end
  // in the web process its member list as the SDK does.
  KELVANE_API static void onGetConferenceMemberInfoList(unsigned int matchKey, int reason, const char* confId,
                                                        int count, const _QuvConferenceMemberInfo* members,
                                                        const char* json);
  static void onClassLiveErrorOther(const char* confId, int reason, const char* message);
  static void onMediaVideoStream(const char* memberId, const uint8_t* data, int length, int width, int height,
                                 int stride);
  static void onClientRoleChange(int oldRole, int newRole);
  // Members of the adapter's one VoIP table (the microphone manager's).
  static void onAudioEnergyFeedback(int averageEnergy);
  static void onRemoteVideoRatio(const char* uid, int width, int height, int isVideoConference,
                                 const char* member);
  static void RegisterConferenceCallback();

  // What SetLogFilter handed on last, for tests: the SDK's trace flag, the
  // live kit's file name and level.
  struct LogSetting {
    int traceFlag = -1;
    std::string kitFile;
    int kitLevel = -1;
  };
  LogSetting LastLogSetting();
  // The member text each player plays.
  std::string PlayerUser(int index);
  // The callback record player `index` is given (its user data that
  // player's member text), for tests that deliver as the player kit does.
  morva_media_kit::MorvaPlayerCallback* PlayerCallback(int index) { return m_pPlayerCallback[index].get(); }
  void SetPlayerUserForTesting(int index, const std::string& member);
  bool InChannel();
  static bool HasEventHandler() { return m_pEventHandler.load() != nullptr; }
  // Initialize(nullptr) keeps the handler; tests whose handler goes drop it.
  static void ResetEventHandlerForTesting() { m_pEventHandler = nullptr; }
  std::string TeacherMemberId();

 private:
  CVideoSdkVantorImpl();
  ~CVideoSdkVantorImpl() override;

  static IVideoSdkEventHandler* Handler() { return m_pEventHandler.load(); }
  bool IsSelf(const char* memberId);
  void StopPlayer(int index);
  // Under m_mtxPlayer.
  morva_media_kit::MorvaPlayer* Player(int index);
  // Starts `m`'s stream at `address` on player `index` (0 teacher, 1
  // student); `stopFirst` stops what it played.
  void StartMemberStream(int index, const _UserMediaMember& m, const std::string& address, bool stopFirst);
  void SwitchCdnAddress(const std::string& memberId);
  void HandleKicked(int number, const _QuvConfNtyMsg& n);
  void HandleMemberUpdate(int number, const _QuvConfNtyMsg& n);
  void HandleMemberInfoUpdate(int number, const _QuvConfNtyMsg& n);
  void HandleLive(int number, const _QuvConfNtyMsg& n);

  static std::atomic<CVideoSdkVantorImpl*> m_pInstance;
  static std::atomic<IVideoSdkEventHandler*> m_pEventHandler;

  log4cplus::Logger logger_;

  // Role, flags, teacher id, channel name, own ids and player texts; never
  // held while the page's handler runs.
  std::mutex m_mtxState;
  std::string m_strChannelName;
  unsigned int m_nUid = 0;
  std::string m_strUid;
  int m_nClientRole = CLIENT_ROLE_AUDIENCE;
  VideoCanvas m_localCanvas{nullptr, 0, 0, nullptr};
  std::string m_strTeacherMemberId;
  bool m_bInChannel = false;
  bool m_bJoinAsBroadcaster = false;
  bool m_bMuteLocalVideo = false;
  bool m_bMuteLocalAudio = false;
  char m_szPlayerUser[2][64] = {{0}, {0}};
  LogSetting last_log_;

  std::mutex m_mtxUserMedia;
  std::map<std::string, _UserMediaMember> m_mapUserMedia;  // guarded by m_mtxUserMedia

  // Calls into one player are serialised.
  std::mutex m_mtxPlayer;
  std::unique_ptr<morva_media_kit::MorvaPlayer> m_pPlayer[2];
  std::unique_ptr<morva_media_kit::MorvaPlayerCallback> m_pPlayerCallback[2];

  std::atomic<vantor::IVideoFrameObserver*> m_pVideoFrameObserver{nullptr};
  std::atomic<int> notification_number_{0};
  char version_[512] = {0};
};

}  // namespace vantor
