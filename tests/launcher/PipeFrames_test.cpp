// Framing of the launcher's pipe: form-feed cuts across reads, pieces, the
// console's token redaction and where a pipe name lives.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "PipeFrames.h"
#include "PipePath.h"
#include "qortest_temp_dir.h"

namespace {

using liveqor::FormFeedCutter;

// One run of a fresh cutter: the nth entry of completes is what the nth read must hand out, so
// both lists need the same length.
struct CutCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> completes;  // one per read
  // Bytes still held after the last read, waiting for their form feed. In "rest waits" the first
  // read hands out "{a}\f" and holds "{b", the second completes "{b}\f" and holds "{c", which
  // leaves 2.
  std::size_t pending_after;
};

TEST(FormFeedCutterTest, CutsAfterTheLastFormFeedOfEachRead) {
  const CutCase cases[] = {
      {"two in one read", {"{a}\f{b}\f"}, {"{a}\f{b}\f"}, 0},
      {"split message is completed", {"{\"ty", "pe\":1}\f"}, {"", "{\"ty" "pe\":1}\f"}, 0},
      {"rest waits", {"{a}\f{b", "}\f{c"}, {"{a}\f", "{b}\f"}, 2},
      {"form feed alone", {"\f"}, {"\f"}, 0},
      {"leading form feed keeps what follows", {"\f{a}\f"}, {"\f{a}\f"}, 0},
      {"byte by byte", {"{", "}", "\f"}, {"", "", "{}\f"}, 0},
  };
  for (const CutCase& c : cases) {
    FormFeedCutter cutter;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      // Starts non-empty so that a read without a form feed passes only if Append clears the
      // output itself.
      std::string complete = "stale";
      ASSERT_TRUE(cutter.Append(c.reads[i].data(), c.reads[i].size(), complete)) << c.name;
      EXPECT_EQ(complete, c.completes[i]) << c.name << " read " << i;
    }
    EXPECT_EQ(cutter.pending(), c.pending_after) << c.name;
  }
}

TEST(FormFeedCutterTest, AnUnfinishedMessagePastTheLimitFails) {
  FormFeedCutter cutter(8);
  std::string complete;
  // Exactly 8 waiting bytes still fit the limit of 8; the ninth makes Append fail, and the held
  // bytes are dropped with it.
  ASSERT_TRUE(cutter.Append("12345678", 8, complete));
  EXPECT_FALSE(cutter.Append("9", 1, complete));
  EXPECT_EQ(cutter.pending(), 0u);
  // Finished messages do not count against the limit, only the rest does.
  FormFeedCutter roomy(8);
  // 100 letters and their form feed come out as 101 bytes, far over the limit, while only "ab"
  // stays behind and counts.
  const std::string long_message = std::string(100, 'x') + "\fab";
  ASSERT_TRUE(roomy.Append(long_message.data(), long_message.size(), complete));
  EXPECT_EQ(complete.size(), 101u);
  EXPECT_EQ(roomy.pending(), 2u);
}

TEST(SplitPiecesTest, SkipsEmptyPiecesAndDropsTheRest) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a\fb\f", {"a", "b"}},
      {"\fa\f\f\fb\f", {"a", "b"}},
      {"a\fno form feed", {"a"}},
      {"", {}},
      {"\f\f", {}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(liveqor::SplitPieces(text), pieces) << text;
}

TEST(RedactClassTokenTest, HidesTheTokenAtEveryLevel) {
  // The nested cases carry the key behind one and three backslashes per quote, and the escaping
  // must survive around the stars. A bare number is hidden too, and a value cut off before its
  // closing quote. The name inside an ordinary text value is no key, so that text stays whole.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"zudAppToken":"SECRET","a":1})", R"({"zudAppToken":"***","a":1})"},
      {R"({"zudAppToken" : "SECRET"})", R"({"zudAppToken" : "***"})"},
      {R"({"type":"openClassroom","data":"{\"zudAppToken\":\"SECRET\",\"x\":\"y\"}"})",
       R"({"type":"openClassroom","data":"{\"zudAppToken\":\"***\",\"x\":\"y\"}"})"},
      {R"("{\\\"zudAppToken\\\":\\\"SECRET\\\"}")", R"("{\\\"zudAppToken\\\":\\\"***\\\"}")"},
      {R"({"zudAppToken":12345,"b":2})", R"({"zudAppToken":***,"b":2})"},
      {R"({"zudAppToken":"SEC)", R"({"zudAppToken":"***)"},  // cut short
      {R"({"zudAppToken":"A","zudAppToken":"B"})", R"({"zudAppToken":"***","zudAppToken":"***"})"},
      {R"({"note":"zudAppToken is secret"})", R"({"note":"zudAppToken is secret"})"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(liveqor::RedactClassToken(text), shown) << text;
}

TEST(PipeSocketPathTest, NamesLiveInThePrivateRuntimeFolder) {
  qortest::TempDir dir;
  const char* saved_runtime = getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv calls below may invalidate the pointer getenv returned; afterwards
  // the pointer only tells whether the variable was set.
  const std::string saved = saved_runtime ? saved_runtime : "";
  const char* saved_tmp_env = getenv("TMPDIR");
  const std::string saved_tmp = saved_tmp_env ? saved_tmp_env : "";

  setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  EXPECT_EQ(liveqor::PipeSocketPath("classpipe"), dir / "run/classpipe");
  // A name with a slash, absolute or relative, is taken as a path and returned unchanged.
  EXPECT_EQ(liveqor::PipeSocketPath("/abs/sock"), "/abs/sock");
  EXPECT_EQ(liveqor::PipeSocketPath("rel/sock"), "rel/sock");

  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir.path().c_str(), 1);
  const std::string folder = dir / ("qor-" + std::to_string(getuid()));
  // Without a runtime folder the call falls back to a per-user folder under TMPDIR and creates it,
  // which the stat below relies on.
  EXPECT_EQ(liveqor::PipeSocketPath("p"), folder + "/p");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder that others may enter is not private any more.
  chmod(folder.c_str(), 0755);
  // The existing folder is checked again on each call, and an empty path reports the refusal.
  EXPECT_EQ(liveqor::PipeSocketPath("p"), "");

  // No else is needed here, since the variable is already unset at this point; TMPDIR still holds
  // the test's folder and must be removed if it was unset before.
  if (saved_runtime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  if (saved_tmp_env) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace
