// Read-aloud in a real page: the page starts an evaluation, the web
// process records (a tone) into the speech engine, and the engine's score
// reaches the page's onAISoundResult after the stop.

#include <gtest/gtest.h>

#include "room_page_fixture.h"

namespace {

class AISoundPageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage("<script>var results = [];</script>"));
    ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorAISound") == "\"object\""; }));
    Run("qortest.toneRecorder(); qorAISound.onAISoundResult = function(r) { results.push(r); }");
  }
};

TEST_F(AISoundPageTest, AnEvaluationStartedByThePageEndsInItsResultFunction) {
  ASSERT_EQ("true", Eval("qorAISound.RealTimeSoundStart('{\"mode_type\":0,\"mode_func_type\":1,\"param\":\"hello\"}')"));
  ASSERT_TRUE(PumpUntil([&] { return Eval("results.length") == "1"; }));
  EXPECT_EQ("\"{\\\"error_code\\\":1001,\\\"mode_type\\\":1}\\n\"", Eval("results[0]"));
  // A fifth of a second of speech, then the stop.
  ASSERT_TRUE(PumpUntil([&] { return Eval("qortest.toneBlocks() >= 20") == "true"; }));
  EXPECT_EQ("true", Eval("qorAISound.RealTimeSoundStop()"));
  ASSERT_TRUE(PumpUntil([&] { return Eval("results.length") == "2"; }));
  EXPECT_EQ("[0,\"hello\",true]",
            Eval("(function() { var r = JSON.parse(results[1]); "
                 "return [r.error_code, r.data.refText, r.data.result.overall > 0]; })()"));
}

}  // namespace
