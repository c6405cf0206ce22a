// The RTMP client layer: the chunk stream and AMF0 on bytes (golden and
// hostile), and the client against nginx's RTMP module: publishing raw
// H.264 and AAC with the writer's notices, reading it back as a player,
// and the failures of connecting.
#include "srs_librtmp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "LiveSupport.h"
#include "NginxRtmpServer.h"
#include "SilentListener.h"
#include "amf0.h"
#include "rtmp_chunk.h"

namespace {

using srs_internal::ChunkReader;
using srs_internal::RtmpMessage;

// A chunk reader over fixed bytes; running out is a closed socket.
struct ByteSource {
  explicit ByteSource(std::string bytes) : data(std::move(bytes)) {}
  int Read(uint8_t* out, size_t size) {
    if (data.size() - pos < size) return ERROR_SOCKET_CLOSED;
    std::memcpy(out, data.data() + pos, size);
    pos += size;
    return SRS_SUCCESS;
  }
  std::string data;
  size_t pos = 0;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(RtmpChunk, EncodesTheGoldenHeaderAndContinuationChunks) {
  RtmpMessage message;
  message.type = 20;
  message.timestamp = 0x10;
  message.streamId = 1;
  message.payload = "abc";
  EXPECT_EQ(Bytes({0x03, 0, 0, 0x10, 0, 0, 3, 0x14, 1, 0, 0, 0, 'a', 'b', 'c'}),
            srs_internal::EncodeMessage(3, message, 128));

  // 300 bytes in chunks of 128: two type-3 headers; an extended time stamp
  // is repeated in each.
  message.payload.assign(300, 'x');
  message.timestamp = 0x01000000;
  const std::string bytes = srs_internal::EncodeMessage(6, message, 128);
  ASSERT_EQ(1 + 11 + 4 + 300 + 2 * (1 + 4), bytes.size());
  EXPECT_EQ(Bytes({0x06, 0xFF, 0xFF, 0xFF}), bytes.substr(0, 4));
  EXPECT_EQ(Bytes({0xC6, 0x01, 0, 0, 0}), bytes.substr(16 + 128, 5));
}

TEST(RtmpChunk, ReadsInterleavedStreamsAndHeaderTypes) {
  RtmpMessage a;
  a.type = 9;
  a.timestamp = 0x01000001;  // extended
  a.streamId = 1;
  a.payload.assign(200, 'v');
  RtmpMessage b;
  b.type = 8;
  b.timestamp = 100;
  b.streamId = 1;
  b.payload.assign(150, 'a');
  const std::string ea = srs_internal::EncodeMessage(6, a, 128);
  const std::string eb = srs_internal::EncodeMessage(4, b, 128);
  // a's first chunk, b's first chunk, a's rest, b's rest.
  const size_t aFirst = 1 + 11 + 4 + 128, bFirst = 1 + 11 + 128;
  std::string wire = ea.substr(0, aFirst) + eb.substr(0, bFirst) + ea.substr(aFirst) + eb.substr(bFirst);
  // Then on b's stream: type 1 (delta 20, one byte) and type 3 (the same
  // delta and length again), each a new message.
  wire += Bytes({0x44, 0, 0, 20, 0, 0, 1, 8}) + "x" + Bytes({0xC4}) + "y";
  ByteSource source(wire);
  ChunkReader reader([&](uint8_t* out, size_t size) { return source.Read(out, size); });
  RtmpMessage m;
  ASSERT_EQ(SRS_SUCCESS, reader.ReadMessage(&m));
  EXPECT_EQ(a.payload, m.payload);
  EXPECT_EQ(a.timestamp, m.timestamp);
  ASSERT_EQ(SRS_SUCCESS, reader.ReadMessage(&m));
  EXPECT_EQ(b.payload, m.payload);
  EXPECT_EQ(100u, m.timestamp);
  ASSERT_EQ(SRS_SUCCESS, reader.ReadMessage(&m));
  EXPECT_EQ("x", m.payload);
  EXPECT_EQ(120u, m.timestamp);
  EXPECT_EQ(8, m.type);
  ASSERT_EQ(SRS_SUCCESS, reader.ReadMessage(&m));
  EXPECT_EQ("y", m.payload);
  EXPECT_EQ(140u, m.timestamp);
  EXPECT_EQ(ERROR_SOCKET_CLOSED, reader.ReadMessage(&m));
}

TEST(RtmpChunk, HostileInputFailsTheRead) {
  auto setChunkSize = [](uint32_t size) {
    return Bytes({0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0}) +
           Bytes({static_cast<int>(size >> 24), static_cast<int>((size >> 16) & 0xFF),
                  static_cast<int>((size >> 8) & 0xFF), static_cast<int>(size & 0xFF)});
  };
  std::string manyStreams;
  for (uint32_t csid = 3; csid < 3 + 70; ++csid) {
    RtmpMessage m;
    m.type = 9;
    m.payload = "x";
    manyStreams += srs_internal::EncodeMessage(csid, m, 128);
  }
  struct Case {
    const char* name;
    std::string wire;
    int expected;
  };
  const Case cases[] = {
      {"truncated header", Bytes({0x03, 0, 0}), ERROR_SOCKET_CLOSED},
      {"truncated body", Bytes({0x03, 0, 0, 0, 0, 0, 10, 20, 0, 0, 0, 0}) + "abc", ERROR_SOCKET_CLOSED},
      {"chunk size 0", setChunkSize(0), ERROR_RTMP_CHUNK_SIZE},
      {"chunk size past the limit", setChunkSize(srs_internal::kMaxChunkSize + 1), ERROR_RTMP_CHUNK_SIZE},
      {"short chunk size message", Bytes({0x02, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 1}), ERROR_RTMP_CHUNK_SIZE},
      {"message past the limit", Bytes({0x03, 0, 0, 0, 0x80, 0, 0x01, 9, 0, 0, 0, 0}), ERROR_RTMP_MESSAGE_SIZE},
      {"type 1 on an unknown stream", Bytes({0x43, 0, 0, 0, 0, 0, 1, 9}) + "x", ERROR_RTMP_CHUNK_SIZE},
      {"type 3 on an unknown stream", Bytes({0xC3}) + "x", ERROR_RTMP_CHUNK_SIZE},
      {"too many chunk streams", manyStreams, ERROR_RTMP_MESSAGE_SIZE},
  };
  for (const Case& c : cases) {
    ByteSource source(c.wire);
    ChunkReader reader([&](uint8_t* out, size_t size) { return source.Read(out, size); });
    RtmpMessage m;
    int ret = SRS_SUCCESS;
    for (int i = 0; i < 100 && ret == SRS_SUCCESS; ++i) ret = reader.ReadMessage(&m);
    EXPECT_EQ(c.expected, ret) << c.name;
  }
}

// Messages begun on several chunk streams claim their lengths until they
// end: one more than the bound allows fails the read, however little of
// each has come; a finished message gives its claim back.
TEST(RtmpChunk, UnfinishedMessagesAreBoundedInBytes) {
  const uint32_t big = srs_internal::kMaxMessageSize;
  auto begin = [](uint32_t csid, uint32_t length) {
    return Bytes({static_cast<int>(csid), 0, 0, 0, static_cast<int>(length >> 16), static_cast<int>((length >> 8) & 0xFF),
                  static_cast<int>(length & 0xFF), 9, 1, 0, 0, 0}) +
           std::string(128, 'v');
  };
  RtmpMessage small;
  small.type = 8;
  small.payload = "a";
  // Two 8 MiB messages begun: the second is past the bound.
  {
    ByteSource source(begin(4, big) + begin(5, big));
    ChunkReader reader([&](uint8_t* out, size_t size) { return source.Read(out, size); });
    RtmpMessage m;
    EXPECT_EQ(ERROR_RTMP_MESSAGE_SIZE, reader.ReadMessage(&m));
    EXPECT_EQ(big, reader.unfinishedBytes());
  }
  // One begun, then a small one begun and finished on another stream, then
  // the first finished: nothing is claimed at the end.
  {
    RtmpMessage whole;
    whole.type = 9;
    whole.payload.assign(4 * 1024 * 1024, 'w');
    const std::string encoded = srs_internal::EncodeMessage(6, whole, 128);
    const size_t first = 1 + 11 + 128;
    ByteSource source(encoded.substr(0, first) + srs_internal::EncodeMessage(4, small, 128) + encoded.substr(first));
    ChunkReader reader([&](uint8_t* out, size_t size) { return source.Read(out, size); });
    RtmpMessage m;
    ASSERT_EQ(SRS_SUCCESS, reader.ReadMessage(&m));
    EXPECT_EQ("a", m.payload);
    EXPECT_EQ(whole.payload.size(), reader.unfinishedBytes());
    ASSERT_EQ(SRS_SUCCESS, reader.ReadMessage(&m));
    EXPECT_EQ(whole.payload, m.payload);
    EXPECT_EQ(0u, reader.unfinishedBytes());
  }
}

TEST(Amf0, DecodesCommandsAndRefusesMalformedValues) {
  srs_internal::Amf0Writer w;
  w.String("onStatus");
  w.Number(0);
  w.Null();
  w.ObjectStart();
  w.Property("level");
  w.String("status");
  w.Property("code");
  w.String("NetStream.Play.Start");
  w.ObjectEnd();
  std::vector<srs_internal::Amf0Value> values;
  ASSERT_TRUE(srs_internal::Amf0DecodeAll(reinterpret_cast<const uint8_t*>(w.bytes().data()), w.bytes().size(),
                                          &values));
  ASSERT_EQ(4u, values.size());
  ASSERT_NE(nullptr, values[3].Get("code"));
  EXPECT_EQ("NetStream.Play.Start", values[3].Get("code")->text);

  std::string deep;
  for (int i = 0; i < 40; ++i) deep += Bytes({3, 0, 1, 'a'});
  // An ECMA array of one-byte values: 4 bytes a value on the wire.
  std::string many = Bytes({8, 0, 0, 0, 0});
  for (size_t i = 0; i < srs_internal::kAmf0MaxValues; ++i) many += Bytes({0, 1, 'k', 5});
  many += Bytes({0, 0, 9});
  const std::string bad[] = {
      Bytes({0}),                               // number without its 8 bytes
      Bytes({2, 0, 10, 'a'}),                   // string past the end
      Bytes({3, 0, 1, 'a', 0}),                 // object without end marker
      Bytes({10, 0x7F, 0xFF, 0xFF, 0xFF, 5}),   // strict array count past the data
      Bytes({12, 0xFF, 0xFF, 0xFF, 0xFF}),      // long string past the end
      Bytes({0x11}),                            // unknown type
      deep,                                     // nesting past the limit
      many,                                     // more values than any command or metadata
  };
  for (const std::string& b : bad) {
    values.clear();
    EXPECT_FALSE(srs_internal::Amf0DecodeAll(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &values));
  }
  // Fewer values decode.
  std::string enough = Bytes({8, 0, 0, 0, 0});
  for (int i = 0; i < 100; ++i) enough += Bytes({0, 1, 'k', 5});
  enough += Bytes({0, 0, 9});
  values.clear();
  EXPECT_TRUE(srs_internal::Amf0DecodeAll(reinterpret_cast<const uint8_t*>(enough.data()), enough.size(), &values));
  // Metadata names.
  srs_internal::Amf0Writer meta;
  meta.String("onMetaData");
  meta.Null();
  EXPECT_TRUE(srs_rtmp_is_onMetaData(18, meta.bytes().data(), static_cast<int>(meta.bytes().size())));
  EXPECT_FALSE(srs_rtmp_is_onMetaData(20, meta.bytes().data(), static_cast<int>(meta.bytes().size())));
  srs_internal::Amf0Writer other;
  other.String("onCuePoint");
  EXPECT_FALSE(srs_rtmp_is_onMetaData(18, other.bytes().data(), static_cast<int>(other.bytes().size())));
}

// A configuration the stream cannot have is refused and the last good one
// stays, for AAC (what an ADTS header can carry) and AVC (an SPS and a PPS).
TEST(SrsCodec, BadConfigurationsLeaveTheLastGoodOne) {
  SrsAvcAacCodec codec;
  auto aac = [&](int object, int index, int channels) {
    std::string tag = Bytes({0xAF, 0x00, (object << 3) | (index >> 1), ((index & 1) << 7) | (channels << 3)});
    SrsCodecSample sample;
    return codec.audio_aac_demux(tag.data(), static_cast<int>(tag.size()), &sample);
  };
  ASSERT_EQ(SRS_SUCCESS, aac(2, 4, 2));
  struct Case {
    const char* name;
    int object, index, channels;
  };
  const Case bad[] = {{"object 31", 31, 4, 2}, {"object 6", 6, 4, 2}, {"frequency 13", 2, 13, 2},
                      {"frequency 15", 2, 15, 2}, {"no channels", 2, 4, 0}, {"8 channels", 2, 4, 8}};
  for (const Case& c : bad) {
    EXPECT_EQ(ERROR_CODEC_DEMUX, aac(c.object, c.index, c.channels)) << c.name;
    EXPECT_EQ(SrsAacObjectTypeAacLC, codec.aac_object) << c.name;
    EXPECT_EQ(4, codec.aac_sample_rate) << c.name;
    EXPECT_EQ(2, codec.aac_channels) << c.name;
  }
  EXPECT_EQ(SRS_SUCCESS, aac(5, 3, 1));
  EXPECT_EQ(SrsAacObjectTypeAacHE, codec.aac_object);

  const std::string sps = Bytes({0x67, 0x42, 0, 0x1E, 0xAB}), pps = Bytes({0x68, 0xCE, 0x38});
  auto avc = [&](const std::string& s, const std::string& p) {
    std::string tag = Bytes({0x17, 0, 0, 0, 0, 1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, static_cast<int>(s.size())}) + s +
                      Bytes({1, 0, static_cast<int>(p.size())}) + p;
    SrsCodecSample sample;
    return codec.video_avc_demux(tag.data(), static_cast<int>(tag.size()), &sample);
  };
  ASSERT_EQ(SRS_SUCCESS, avc(sps, pps));
  EXPECT_EQ(ERROR_CODEC_DEMUX, avc(Bytes({0x65, 1, 2, 3}), pps));   // not an SPS
  EXPECT_EQ(ERROR_CODEC_DEMUX, avc(sps, Bytes({0x65, 1})));         // not a PPS
  EXPECT_EQ(ERROR_CODEC_DEMUX, avc(Bytes({0x67, 1}), pps));         // too short for an SPS
  EXPECT_EQ(sps, codec.sequenceParameterSetNALUnit);
  EXPECT_EQ(pps, codec.pictureParameterSetNALUnit);
}

TEST(SrsRtmpUrl, TakesOnlyRtmpUrlsWithAppAndStream) {
  for (const char* bad : {"http://127.0.0.1/live/t", "rtmp://127.0.0.1/live", "rtmp://127.0.0.1/live/",
                          "rtmp:///live/t", "rtmp://host:99999/live/t", "rtmp://host:/live/t"}) {
    EXPECT_EQ(nullptr, srs_rtmp_create(bad)) << bad;
  }
  srs_rtmp_t r = srs_rtmp_create("rtmp://localhost:1/live/t");
  EXPECT_NE(nullptr, r);
  // Out of order.
  EXPECT_EQ(ERROR_RTMP_STATE, srs_rtmp_publish_stream(r));
  EXPECT_EQ(ERROR_RTMP_STATE, srs_h264_write_raw_frames(r, "\0\0\0\1\x67", 5, 0, 0));
  srs_rtmp_destroy(r);
}

class SrsRtmp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(nginx_.ok()) << nginx_.error(); }

  srs_rtmp_t Connect(const std::string& url, bool publish) {
    srs_rtmp_t r = srs_rtmp_create(url.c_str());
    EXPECT_NE(nullptr, r);
    EXPECT_EQ(0, srs_rtmp_set_timeout(r, 10000, 10000));
    EXPECT_EQ(0, srs_rtmp_handshake(r));
    EXPECT_EQ(0, srs_rtmp_connect_app(r));
    EXPECT_EQ(0, publish ? srs_rtmp_publish_stream(r) : srs_rtmp_play_stream(r));
    return r;
  }
  qortest::NginxRtmpServer nginx_;
};

TEST_F(SrsRtmp, PublishedH264AndAacArePlayedBackWithTheWritersNotices) {
  srs_rtmp_t pub = Connect(nginx_.Url("s"), true);
  livetest::VideoSource video(320, 240);
  const std::string key = video.Next(true);
  std::vector<std::pair<const uint8_t*, size_t>> units;
  // SPS, PPS, the rest (x264 adds an SEI, then slices).
  size_t sps = 4, pps = key.find(std::string("\0\0\0\1", 4), sps);
  size_t rest = key.find(std::string("\0\0\0\1", 4), pps + 4);
  ASSERT_NE(std::string::npos, rest);
  const std::string spsUnit = key.substr(0, pps), ppsUnit = key.substr(pps, rest - pps), picture = key.substr(rest);

  // A picture before SPS and PPS is dropped with 3043.
  EXPECT_EQ(ERROR_H264_DROP_BEFORE_SPS_PPS,
            srs_h264_write_raw_frames(pub, picture.data(), static_cast<int>(picture.size()), 0, 0));
  EXPECT_TRUE(srs_h264_is_dvbsp_error(ERROR_H264_DROP_BEFORE_SPS_PPS));
  EXPECT_EQ(0, srs_h264_write_raw_frames(pub, spsUnit.data(), static_cast<int>(spsUnit.size()), 0, 0));
  EXPECT_EQ(0, srs_h264_write_raw_frames(pub, ppsUnit.data(), static_cast<int>(ppsUnit.size()), 0, 0));
  EXPECT_EQ(0, srs_h264_write_raw_frames(pub, picture.data(), static_cast<int>(picture.size()), 0, 0));
  // The same SPS and PPS again: notices; the picture with them still goes.
  EXPECT_EQ(ERROR_H264_DUPLICATED_SPS, srs_h264_write_raw_frames(pub, spsUnit.data(), static_cast<int>(spsUnit.size()), 66, 66));
  EXPECT_TRUE(srs_h264_is_duplicated_sps_error(ERROR_H264_DUPLICATED_SPS));
  EXPECT_EQ(ERROR_H264_DUPLICATED_PPS, srs_h264_write_raw_frames(pub, key.data(), static_cast<int>(key.size()), 66, 66));
  EXPECT_TRUE(srs_h264_is_duplicated_pps_error(ERROR_H264_DUPLICATED_PPS));
  // 3-byte start codes work the same.
  std::string shortCodes = video.Next();
  shortCodes.erase(0, 1);
  EXPECT_EQ(0, srs_h264_write_raw_frames(pub, shortCodes.data(), static_cast<int>(shortCodes.size()), 132, 132));
  EXPECT_EQ(ERROR_H264_FRAME, srs_h264_write_raw_frames(pub, "\x67\x42", 2, 0, 0));

  livetest::ToneSource tone;
  int audioFrames = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string frame = tone.Next10Ms();
    if (frame.empty()) continue;
    ++audioFrames;
    ASSERT_EQ(0, srs_audio_write_raw_frame(pub, 10, 3, 1, 0, frame.data(), static_cast<int>(frame.size()),
                                           static_cast<uint32_t>(i * 10)));
  }
  EXPECT_EQ(ERROR_AAC_ADTS_HEADER, srs_audio_write_raw_frame(pub, 10, 3, 1, 0, "\x01\x02\x03\x04\x05\x06\x07\x08", 8, 0));
  srs_rtmp_destroy(pub);

  // nginx recorded what it received: AVC sequence header, key frame,
  // pictures; the AAC sequence header once, then raw frames.
  ASSERT_TRUE(livetest::WaitFor([&] { return nginx_.AccessLog().find("PUBLISH") != std::string::npos; }));
  const auto tags = livetest::ReadFlv(nginx_.RecordedFile("s"));
  std::vector<std::string> video_tags, audio_tags;
  for (const auto& t : tags) (t.type == 9 ? video_tags : t.type == 8 ? audio_tags : video_tags).push_back(t.data);
  ASSERT_GE(video_tags.size(), 4u);
  EXPECT_EQ(Bytes({0x17, 0x00}), video_tags[0].substr(0, 2));
  EXPECT_EQ(spsUnit.substr(4), video_tags[0].substr(13, spsUnit.size() - 4));
  EXPECT_EQ(Bytes({0x17, 0x01}), video_tags[1].substr(0, 2));
  EXPECT_EQ(Bytes({0x27, 0x01}), video_tags[3].substr(0, 2));
  // nginx's recorder writes the AAC sequence header at the file's start
  // as well as where it came.
  int raw = 0;
  for (const auto& t : audio_tags) {
    if (t[1] == 0) {
      EXPECT_EQ(Bytes({0xAE, 0x00, 0x12, 0x08}), t);  // LC, 44.1 kHz, mono
    } else {
      EXPECT_EQ(Bytes({0xAE, 0x01}), t.substr(0, 2));
      EXPECT_NE(0xFF, static_cast<uint8_t>(t[2]));  // no ADTS header left
      ++raw;
    }
  }
  EXPECT_EQ(audioFrames, raw);
  const std::string probe = livetest::Probe(nginx_.RecordedFile("s"));
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
  EXPECT_NE(std::string::npos, probe.find("width=320|height=240")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;
}

TEST_F(SrsRtmp, PlayerReadsWhatFfmpegPublishes) {
  const std::string url = nginx_.Url("f");
  // nginx accepts the play at once and sends the stream once it is published.
  srs_rtmp_t player = Connect(url, false);
  std::thread publisher([&] {
    livetest::Run("ffmpeg -v error -re -f lavfi -i testsrc2=size=160x120:rate=15 -f lavfi -i sine=f=440:r=44100 "
                  "-t 30 -c:v libx264 -g 15 -c:a aac -f flv '" + url + "' >/dev/null 2>&1");
  });
  int audio = 0, video = 0, meta = 0;
  while (audio < 10 || video < 10) {
    char type = 0;
    uint32_t timestamp = 0;
    char* data = nullptr;
    int size = 0;
    ASSERT_EQ(0, srs_rtmp_read_packet(player, &type, &timestamp, &data, &size));
    if (type == SRS_RTMP_TYPE_AUDIO) ++audio;
    if (type == SRS_RTMP_TYPE_VIDEO) ++video;
    if (srs_rtmp_is_onMetaData(type, data, size)) ++meta;
    free(data);
  }
  EXPECT_EQ(1, meta);

  // Closing the socket from another thread ends the reads: what was read
  // ahead of the close may still come (a loaded machine leaves more of it),
  // then a read fails instead of waiting for the peer.
  std::thread closer([&] { srs_rtmp_close_socket(player); });
  closer.join();
  int status = 0;
  for (int reads = 0; status == 0 && reads < 100000; ++reads) {
    char type;
    uint32_t timestamp;
    char* data = nullptr;
    int size;
    status = srs_rtmp_read_packet(player, &type, &timestamp, &data, &size);
    free(data);
  }
  EXPECT_NE(0, status);
  srs_rtmp_destroy(player);
  nginx_.Stop();
  publisher.join();
}

TEST(SrsRtmpFailures, ClosedPortAndSilentPeer) {
  const int port = livetest::ClosedTcpPort();
  srs_rtmp_t r = srs_rtmp_create(("rtmp://127.0.0.1:" + std::to_string(port) + "/live/t").c_str());
  srs_rtmp_set_timeout(r, 3000, 3000);
  EXPECT_EQ(ERROR_SOCKET_CONNECT, srs_rtmp_handshake(r));
  srs_rtmp_destroy(r);

  qortest::SilentListener silent;
  r = srs_rtmp_create(("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/t").c_str());
  srs_rtmp_set_timeout(r, 300, 300);
  EXPECT_EQ(ERROR_SOCKET_TIMEOUT, srs_rtmp_handshake(r));
  srs_rtmp_destroy(r);

  // A close from another thread ends a handshake that waits for an answer.
  r = srs_rtmp_create(("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/t").c_str());
  srs_rtmp_set_timeout(r, 600000, 600000);
  std::atomic<int> result{-1};
  std::thread shaker([&] { result = srs_rtmp_handshake(r); });
  ASSERT_TRUE(livetest::WaitFor([&] { return silent.accepted() >= 2; }));
  srs_rtmp_close_socket(r);
  shaker.join();
  EXPECT_EQ(ERROR_SOCKET_CLOSED, result.load());
  srs_rtmp_destroy(r);
}

}  // namespace
