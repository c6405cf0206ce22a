// The page's signalling object in the kit's renderer application inside
// WebKit's web processes: a classroom page and its same-origin frame, each
// with its own object, results from an SDK thread, the sign-in methods over
// a recording signal adapter and the adapter's events to every context.

#include <gtest/gtest.h>

#include "room_page_fixture.h"

namespace {

class SignalModuleTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<script>var got = []; qorSignalModule.onEnterClassRsp = function() {"
        " got.push([].slice.call(arguments)); }; qorSignalModule.onLoginConnect = function(c, u) {"
        " got.push(['login', c, u]); }; qorSignalModule.onLogout = function() { got.push(['out']); };</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof got") == "\"object\""; }));
  }
};

TEST_F(SignalModuleTest, ResultsFromAnSdkThreadReachThePageInOrder) {
  Run("qortest.notify('onEnterClassRsp', '{\"r\":1}', 200, -1); qortest.notify('onEnterClassRsp', '{}', 5, 0);"
      " qortest.notify('onEnterClassRsp', null, 2, 42); qortest.notify('', '{}', 0, -1)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "3"; }));
  EXPECT_EQ(Eval("got"), "[[\"{\\\"r\\\":1}\",200],[\"{}\",5,0],[\"\",2,42]]");
  EXPECT_EQ(Eval(1, "got.length"), "0");  // the frame's own object got nothing

  Run("got = []; for (var i = 0; i < 1000; ++i) qortest.notify('onEnterClassRsp', '', i, -1)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1000"; }));
  EXPECT_EQ(Eval("got.every(function(g, i) { return g[1] === i; })"), "true");
}

TEST_F(SignalModuleTest, SignInThroughTheAdapterAndItsEventsInEveryContext) {
  Run("qortest.recordAdapter()");
  EXPECT_EQ(Eval("(function() { try { qorSignalModule.Login(-1, 't'); } catch (e) { return e.message; } })()"),
            "\"Invalid arguments; first expecting int\"");
  EXPECT_EQ(Eval("[qorSignalModule.SetAppId('app', 'tok'), qorSignalModule.Login(42, 't'),"
                 " qorSignalModule.SetLogFilter(12, '../x/a.log'), qorSignalModule.Logout()]"),
            "[true,true,true,true]");
  EXPECT_EQ(Eval("qortest.adapterCalls()"),
            "[\"SetAppInfo(app,tok)\",\"Login(42,t,)\",\"SetLogFilter(12,a.log)\",\"Logout()\"]");

  // 2^32 + 1: the page gets the low 32 bits.
  Run("qortest.loginConnect(200, 1, 1); qortest.logout()");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2" && Eval(1, "got.length") == "2"; }));
  EXPECT_EQ(Eval("got"), "[[\"login\",200,1],[\"out\"]]");
  EXPECT_EQ(Eval(1, "got"), "[[\"login\",200,1],[\"out\"]]");
}

}  // namespace
