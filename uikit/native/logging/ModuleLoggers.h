#pragma once
// What the kit sets up when it is loaded, before any entry point runs:
// module logger names, built-in texts and a few process-wide objects.
// Nothing here touches the disk, the network or a thread at load.

#include <log4cplus/logger.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "helper/CEventBuffer.h"
#include "util/qorsharmem.h"

namespace client {

// One logger per module. A name ending in "." is completed with the owning
// object's address (InstanceLoggerName) when the object is made.
namespace logger_names {
// Named when the kit loads.
inline constexpr char kCourseList[] = "CourseList";
inline constexpr char kCourseCanvas[] = "CourseCanvers";
inline constexpr char kRecoveryMgr[] = "RecoveryMgr";
inline constexpr char kTavlaPdfMgr[] = "tavla_pdf_mgr";
// Named on first use.
inline constexpr char kCoursesMgr[] = "CoursesMgr.";
inline constexpr char kH5CourseMgr[] = "H5CourseMgr";
inline constexpr char kTransferManager[] = "TransferManager";
inline constexpr char kH5DelegateHandler[] = "H5Delegate.Handler";
inline constexpr char kH5TavlaSdk[] = "h5tavla_sdk";
inline constexpr char kTavlaLogInstance[] = "tavla_log_instance";
inline constexpr char kTavlaMgr[] = "tavlamgr.";
inline constexpr char kCTavlaMgr[] = "CTavlaMgr";
inline constexpr char kCTavlaMgrHandler[] = "CTavlaMgr.Handler";
inline constexpr char kBusiness[] = "business";
inline constexpr char kBusinessHeartBeat[] = "BusinessHeartBeat";
inline constexpr char kPulvarMgr[] = "pulvarmgr";
inline constexpr char kV8SignalSDK[] = "V8SignalSDK";
inline constexpr char kV8SignalSDKHandler[] = "V8SignalSDK.Handler";
inline constexpr char kV8SignalObserver[] = "V8SignalObserver";
inline constexpr char kUserCenter[] = "UserCenter";
inline constexpr char kUserClassStatusMgr[] = "UserClassStatusMgr";
inline constexpr char kV8IMSDK[] = "V8IMSDK";
inline constexpr char kV8IMSDKHandler[] = "V8IMSDK.Handler";
inline constexpr char kV8InteractionSDK[] = "V8InteractionSDK";
inline constexpr char kV8InteractionSDKHandler[] = "V8InteractionSDK.Handler";
inline constexpr char kV8AnswerCard[] = "V8AnswerCard";
inline constexpr char kV8AnswerCardHandler[] = "V8AnswerCard.Handler";
inline constexpr char kMediaManager[] = "MediaManager.";
inline constexpr char kMediaPlayer[] = "MediaPlayer.";
inline constexpr char kRecorder[] = "Recorder";
inline constexpr char kV8MediaSDK[] = "V8MediaSDK";
inline constexpr char kV8MediaSDKHandler[] = "V8MediaSDKHandler";
inline constexpr char kV8MediaSDKEventObserver[] = "V8MediaSDK.EventObserver";
inline constexpr char kV8MediaSDKFrameObserver[] = "V8MediaSDK.FrameObserver";
inline constexpr char kV8MediaSDKMicroManger[] = "V8MediaSDK.MicroManger";
inline constexpr char kV8MediaSDKMicroMangerHandler[] = "V8MediaSDK.MicroMangerHandler";
inline constexpr char kV8MediaSDKSpeakerManger[] = "V8MediaSDK.SpeakerManger";
inline constexpr char kV8MediaSDKSpeakerMangerHandler[] = "V8MediaSDK.SpeakerMangerHandler";
inline constexpr char kV8MediaSDKCameraManger[] = "V8MediaSDK.CameraManger";
inline constexpr char kV8MediaSDKCameraMangerHandler[] = "V8MediaSDK.CameraMangerHandler";
inline constexpr char kV8MediaSDKHardCheckMgr[] = "V8MediaSDK.HardCheckMgr";
inline constexpr char kV8MediaSDKHardCheckMgrHandler[] = "V8MediaSDK.HardCheckMgrHandler";
inline constexpr char kV8MorvaPlayer[] = "V8MorvaPlayer";
inline constexpr char kV8AISound[] = "V8AISound";
inline constexpr char kV8AISoundHandler[] = "V8AISound.Handler";
inline constexpr char kVantorAISound[] = "[VantorAISound]";
inline constexpr char kVantorAISoundEvaluation[] = "[VantorAISound][SoundEvaluation]";
inline constexpr char kV8CoursesMgr[] = "V8CoursesMgr";
inline constexpr char kV8CoursesMgrHandler[] = "V8CoursesMgr.Handler";
inline constexpr char kCoursePlayer[] = "CoursePlayer.";
inline constexpr char kCoursePlayerHandler[] = "CoursePlayer.Handler";
inline constexpr char kV8NativeControl[] = "V8NativeControl";
inline constexpr char kV8NativeControlHandler[] = "V8NativeControl.Handler";
inline constexpr char kV8TravinSDKHandler[] = "V8TravinSDK.Handler";
inline constexpr char kV8LoginSDK[] = "V8LoginSDK";
inline constexpr char kHttpDownLoadManager[] = "HttpDownLoadManager";
inline constexpr char kHttpUpLoadManager[] = "HttpUpLoadManager";
inline constexpr char kDownloadHelper[] = "DownloadHelper";
inline constexpr char kUploadUikitLogMgr[] = "UploadUikitLogMgr";
inline constexpr char kDeviceInfoUtil[] = "DeviceInfoUtil";
inline constexpr char kClientAppBrowser[] = "ClientAppBrowser.";
inline constexpr char kClientHandler[] = "ClientHandler.";
inline constexpr char kClientAppRenderer[] = "ClientAppRenderer.";
}  // namespace logger_names

// The four module loggers named at load.
extern log4cplus::Logger g_course_list_logger;
extern log4cplus::Logger g_course_canvas_logger;
extern log4cplus::Logger g_recovery_logger;
extern log4cplus::Logger g_tavla_pdf_logger;

// prefix + the object's address as a signed decimal number.
std::string InstanceLoggerName(const char* prefix, const void* object);
log4cplus::Logger InstanceLogger(const char* prefix, const void* object);

// The file-scope logger of a module whose every new object renames it
// (InstanceLogger), so that all its objects log under the name of the one
// made last. Before the first object it is the logger `unnamed`. Any
// thread.
class SharedModuleLogger {
 public:
  explicit SharedModuleLogger(const char* unnamed) : unnamed_(unnamed) {}
  void Rename(const char* prefix, const void* object);
  log4cplus::Logger Get() const;

 private:
  const char* const unnamed_;
  mutable std::mutex lock_;
  log4cplus::Logger logger_;
  bool named_ = false;
};

// The default HTML5 courseware entry of the course list and manager.
inline constexpr char kDefaultH5CourseEntry[] = "qor_h5_course";
// The built-in background picture of the live transcoding (setting
// CdnPush Background).
inline constexpr char kDefaultLiveBackgroundUrl[] = "http://127.0.0.1/pics/cdn/bk_ground.png";

// The "desc" texts of the recorder's "onRecordState" events.
enum RecordError : int {
  kRecordNoRemoteAddress = 0,
  kRecordStartFailed,
  kRecordNoAudioDevices,
  kRecordNetworkFailed,
  kRecordNetworkOrOther,
  kRecordDeviceError,
  kRecordDiskFull,
  kRecordErrorCount
};
extern const char* const kRecordErrorTexts[kRecordErrorCount];

// Recorder events wait here for the recorder's thread. Record states come a
// few a second; a thousand unread ones mean the thread is stuck, and a push
// beyond that throws rather than growing without end.
inline constexpr std::uint32_t kRecorderQueueLimit = 1024;
helper::CEventBuffer<unsigned>& RecorderEventQueue();

// The whiteboard's frame buffer, created with its first frame.
qor::_qor_course_mem& WhiteboardFrameMem();

}  // namespace client
