// Path helpers, the thread starter and the signalling coder as the
// whiteboard library links them.
#include "utility/FileUtil.h"

#include <google/protobuf/util/delimited_message_util.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include "ProtobufCoder.h"
#include "Utility/common/Utility.h"
#include "qortest_temp_dir.h"
#include "rpc_interface.pb.h"
#include "utility/KubThread.h"

namespace {

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileUtil, NamesOfPaths) {
  struct Case {
    const char* path;
    const char* base;
    const char* extension;  // null: none
    int absolute;
  } const cases[] = {
      {"a/b\\c", "c", nullptr, 0},
      {"dir.x/name", "name", nullptr, 0},
      {"a.b.c", "a.b.c", "c", 0},
      {"/abs/file.png", "file.png", "png", 1},
      {"C:\\docs\\x.pdf", "x.pdf", "pdf", 1},
      {"plain", "plain", nullptr, 0},
      {"trailing/", "", nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.base, tavla::BaseName(c.path)) << c.path;
    EXPECT_STREQ(c.extension, tavla::FileExtension(c.path)) << c.path;
    EXPECT_EQ(c.absolute, tavla::IsAbsolutePath(c.path)) << c.path;
  }
  EXPECT_EQ(nullptr, tavla::BaseName(nullptr));
  EXPECT_EQ(nullptr, tavla::FileExtension(nullptr));
  EXPECT_EQ(0, tavla::IsAbsolutePath(nullptr));
  EXPECT_EQ("h\xC3\xA9llo", tavla::Utf8ToAnsiString("h\xC3\xA9llo"));
  EXPECT_EQ("", tavla::Utf8ToAnsiString(""));
}

TEST(FileUtil, MakeDirsCreatesMissingLevelsOnce) {
  qortest::TempDir dir;
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  EXPECT_EQ(1, tavla::MakeDirs("one/two/"));
  EXPECT_TRUE(IsDir(dir / "one/two"));
  EXPECT_EQ(1, tavla::MakeDirs("one/two/"));
  EXPECT_EQ(1, tavla::MakeDirs("back\\slash\\path"));
  EXPECT_TRUE(IsDir(dir / "back/slash/path"));
  EXPECT_EQ(1, tavla::MakeDirs(""));
  EXPECT_EQ(0, tavla::MakeDirs(nullptr));

  const std::string tooLong = "long/" + std::string(251, 'x');
  ASSERT_EQ(256u, tooLong.size());
  EXPECT_EQ(0, tavla::MakeDirs(tooLong.c_str()));
  EXPECT_FALSE(IsDir(dir / "long"));

  // A file in the way fails the level below it.
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(0, tavla::MakeDirs("file/sub"));
  ASSERT_EQ(0, chdir("/"));
}

TEST(FileUtil, SizesExistenceAndRemoval) {
  qortest::TempDir dir;
  const std::string file = dir / "seven.bin";
  std::ofstream(file, std::ios::binary) << "1234567";
  EXPECT_EQ(7, tavla::GetFileSize(file.c_str()));
  EXPECT_EQ(1, tavla::IsFileExist(file.c_str()));
  EXPECT_EQ(0, tavla::IsFileExist(dir.path().c_str()));
  EXPECT_EQ(0, tavla::GetFileSize((dir / "missing").c_str()));
  EXPECT_EQ(1, tavla::RemoveFile(file.c_str()));
  EXPECT_EQ(0, tavla::IsFileExist(file.c_str()));
  EXPECT_EQ(0, tavla::RemoveFile(file.c_str()));
}

unsigned CountUp(void* argument) {
  static_cast<std::atomic<int>*>(argument)->fetch_add(1);
  return 0;
}

TEST(KubThread, RunsTheProcedureWithItsArgument) {
  std::atomic<int> runs{0};
  auto thread = CreateKubThread(&runs, &CountUp, kThreadPriorityTimeCritical, "DoReqProc_ServiceManage");
  ASSERT_NE(nullptr, thread);
  thread->join();
  EXPECT_EQ(1, runs.load());
  EXPECT_EQ(nullptr, CreateKubThread(&runs, nullptr, kThreadPriorityNormal, nullptr));
}

// The library's coder is the signalling SDK's: its frames are protobuf's own
// length-delimited form, and its errors are the SDK's codes.
TEST(SignallingCoder, FramesAreProtobufsDelimitedForm) {
  GotoPageReq goTo;
  goTo.mutable_head()->set_userid("u2");
  goTo.mutable_head()->set_roomid(1000);
  goTo.mutable_head()->set_reqid(7);
  goTo.set_docid(1001);
  goTo.set_pageindex(3);
  DrawData big;
  big.set_drawid(std::string(300, 'd'));  // a two-byte length
  big.set_rawstring("{\"k\":1}");
  for (const google::protobuf::Message* msg : {static_cast<const google::protobuf::Message*>(&goTo),
                                                static_cast<const google::protobuf::Message*>(&big)}) {
    vantor::TProtobufCoder coder;
    ASSERT_EQ(0, coder.EncodeMessage(msg));
    std::string expected;
    {
      google::protobuf::io::StringOutputStream out(&expected);
      ASSERT_TRUE(google::protobuf::util::SerializeDelimitedToZeroCopyStream(*msg, &out));
    }
    EXPECT_EQ(expected, std::string(coder.data(), coder.size()));

    std::unique_ptr<google::protobuf::Message> back(msg->New());
    ASSERT_EQ(0, vantor::TProtobufCoder::DecodeMessage(back.get(), coder.data(), static_cast<int>(coder.size())));
    EXPECT_EQ(msg->SerializeAsString(), back->SerializeAsString());
  }

  vantor::TProtobufCoder coder;
  ASSERT_EQ(0, coder.EncodeMessage(&goTo));
  const std::string frame(coder.data(), coder.size());
  GotoPageReq out;
  EXPECT_EQ(171100, coder.EncodeMessage(nullptr));
  EXPECT_EQ(171100, vantor::TProtobufCoder::DecodeMessage(&out, frame.data(), 0));
  EXPECT_EQ(171102, vantor::TProtobufCoder::DecodeMessage(&out, "\xff\xff", 2));
  // The head is required.
  GotoPageReq headless;
  headless.set_docid(1);
  ASSERT_EQ(0, coder.EncodeMessage(&headless));
  EXPECT_EQ(171103, vantor::TProtobufCoder::DecodeMessage(&out, coder.data(), static_cast<int>(coder.size())));

  char text[16];
  EXPECT_EQ(5, AnsiToUtf8("h\xC3\xA9ll", text, sizeof text));
  EXPECT_STREQ("h\xC3\xA9ll", text);
  EXPECT_EQ(-1, Utf8ToAnsi("h\xC3\xA9ll", text, 5));
  EXPECT_EQ(L"h\u00e9", vantor::Utf8ToWString("h\xC3\xA9"));
}

}  // namespace
