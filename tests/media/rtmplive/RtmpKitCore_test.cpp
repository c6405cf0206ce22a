// The kit's version, state observer and statistics records, and what the
// shared library exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "qortest_temp_dir.h"
#include "rtmp_kit_log.h"
#include "rtmp_kit_utils.h"
#include "rtmp_live_kit.h"

using namespace vantor_live_kit;
namespace utils = vantor_live_kit::rtmp_kit_utils;

namespace {

// Calls the kit through its public statics and its internal utils functions, then reads the
// results back from the statistics list, the log file or an observer. Find and Count walk the live
// list on each call, so they show its state at that moment. The list, the log target and the
// observer are process-wide, so each test undoes what it set: the record is removed, the log
// closed, the observer cleared. The last test instead loads the shared library at run time and
// looks its symbols up by mangled name.
const RtmpStatistics* Find(uint32_t id) {
  for (const RtmpStatistics* r : *RtmpLiveKitCore::GetLiveKitStatistics()) {
    if (r->streamId == id) return r;
  }
  return nullptr;
}

// Adds 1 for each match instead of stopping at the first as Find does, so a duplicate record shows
// up as 2.
size_t Count(uint32_t id) {
  size_t n = 0;
  for (const RtmpStatistics* r : *RtmpLiveKitCore::GetLiveKitStatistics()) n += r->streamId == id;
  return n;
}

TEST(RtmpKitCoreTest, Version) { EXPECT_EQ("v0.1.1.35", RtmpLiveKitCore::GetVersion()); }

TEST(RtmpKitCoreTest, StatisticsRecordsAndUpdaters) {
  qortest::TempDir dir;
  const std::string path = dir / "stats.log";
  // The updaters report through the log, so the target has to be set before the first of them
  // runs.
  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(path.c_str(), kRtmpLogInfo));

  utils::AddRtmpStatistics(7);
  utils::AddRtmpStatistics(7);
  ASSERT_EQ(1u, Count(7));
  // The pointer is taken once and read again after the updates, so the checks below also require
  // that updaters change the record in place.
  const RtmpStatistics* r = Find(7);
  EXPECT_EQ(0, r->audioBitrateBps);
  EXPECT_EQ(0, r->syncTimestamp);

  utils::RemoveRtmpStatistics(12345);  // unknown: nothing
  EXPECT_EQ(1u, Count(7));

  // The value comes first and the stream id second: 5 is the bit rate, 9 the stream.
  utils::UpdateVideoBitrate(5, 9);  // unknown key: logged, nothing stored
  EXPECT_EQ(nullptr, Find(9));

  utils::UpdateAudioBitrate(1, 7);
  utils::UpdateVideoBitrate(2, 7);
  utils::UpdateVideoWidth(3, 7);
  utils::UpdateVideoHeight(4, 7);
  utils::UpdateDecodeFrameRate(5, 7);
  utils::UpdateRenderFrameRate(6, 7);
  // Both timestamps need more than 32 bits: cut to 32, 1 << 40 would read 0 and (1 << 41) + 1
  // would read 1.
  utils::UpdateMetadataTimestamp(int64_t{1} << 40, 7);
  utils::UpdateSyncTimestamp((int64_t{1} << 41) + 1, 7);
  utils::UpdateAudioSampleRate(44100, 7);
  EXPECT_EQ(1, r->audioBitrateBps);
  EXPECT_EQ(2, r->videoBitrateBps);
  EXPECT_EQ(3, r->videoWidth);
  EXPECT_EQ(4, r->videoHeight);
  EXPECT_EQ(5, r->decodeFrameRate);
  EXPECT_EQ(6, r->renderFrameRate);
  EXPECT_EQ(int64_t{1} << 40, r->metadataTimestamp);
  EXPECT_EQ((int64_t{1} << 41) + 1, r->syncTimestamp);
  EXPECT_EQ(44100, r->audioSampleRate);
  RtmpLiveKitLog::Close();

  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* text :
       {"rtmp statistic: video bitrate bps: 5 stream id: 9\n", "rtmp statistic: audio bitrate bps: 1 stream id: 7\n",
        "rtmp statistic: video bitrate bps: 2 stream id: 7\n", "rtmp statistic: video frame width: 3 stream id: 7\n",
        "rtmp statistic: video frame height: 4 stream id: 7\n",
        "rtmp statistic: video decoder frame rate: 5 stream id: 7\n",
        "rtmp statistic: video render frame rate: 6 stream id: 7\n",
        "rtmp statistic: rtmp metadata timestamp: 1099511627776 stream id: 7\n",
        "rtmp statistic: rtmp sync timestamp: 2199023255553 stream id: 7\n",
        "rtmp statistic: audio stream sample rate: 44100 stream id: 7\n"}) {
    // The searched texts end in a newline, so an id such as 70 cannot pass for 7.
    EXPECT_NE(std::string::npos, all.find(text)) << text;
  }

  utils::RemoveRtmpStatistics(7);
  EXPECT_EQ(0u, Count(7));
}

// Copies each report, so the test can look at it after the callback has returned.
class RecordingObserver : public ILiveKitState {
 public:
  void OnLiveKitState(const LiveKitStateInfo& info) override { calls.push_back(info); }
  std::vector<LiveKitStateInfo> calls;
};

TEST(RtmpKitCoreTest, StateReportsReachTheObserverUntilRemoved) {
  RecordingObserver observer;
  RtmpLiveKitCore::SetLiveKitStateCallback(&observer);
  utils::ReportLiveKitState("rtmp_pull", "rtmp://127.0.0.1/live/a", 321, 2002003);
  // Checked right after the report with no wait: the observer has to be called before
  // ReportLiveKitState returns.
  ASSERT_EQ(1u, observer.calls.size());
  EXPECT_EQ("rtmp_live_kit", observer.calls[0].module);
  EXPECT_EQ("rtmp_pull", observer.calls[0].file);
  EXPECT_EQ(321, observer.calls[0].line);
  EXPECT_EQ(2002003, observer.calls[0].code);
  EXPECT_EQ("rtmp://127.0.0.1/live/a", observer.calls[0].message);
  // The kit holds the address of a local object, so it is cleared before the observer goes out of
  // scope.
  RtmpLiveKitCore::SetLiveKitStateCallback(nullptr);
  utils::ReportLiveKitState("rtmp_player", "x", 1, 0);
  EXPECT_EQ(1u, observer.calls.size());
}

TEST(RtmpKitCoreTest, SharedLibraryExportsTheKitClassesOnly) {
  void* lib = dlopen(QOR_OSTREL, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, lib) << dlerror();
  // A mangled name carries the parameters but not this function's return type, so the cast has to
  // supply it. The B5cxx11 part is the libstdc++ tag for the newer std::string.
  auto version = reinterpret_cast<std::string (*)()>(dlsym(lib, "_ZN15vantor_live_kit15RtmpLiveKitCore10GetVersionB5cxx11Ev"));
  ASSERT_NE(nullptr, version);
  EXPECT_EQ("v0.1.1.35", version());
  EXPECT_NE(nullptr, dlsym(lib, "_ZN15vantor_live_kit14RtmpLiveKitLog11SetTraceLogEPKcNS_19RtmpLiveKitLogLevelE"));
  // Internal functions stay hidden.
  EXPECT_EQ(nullptr, dlsym(lib, "_ZN15vantor_live_kit14rtmp_kit_utils17AddRtmpStatisticsEj"));
  // The version pointer is dead after this; the string it returned was already destroyed at the
  // end of its own statement.
  dlclose(lib);
}

}  // namespace
