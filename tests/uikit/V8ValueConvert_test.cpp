// Script values to browser values, for the script objects' parameter texts.
#include <gtest/gtest.h>

#include <string>

#include "cef/cef_v8.h"
#include "native/V8ValueConvert.h"

namespace {

class V8ValueConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = qor::cef::CreateV8Context(nullptr, nullptr);
    ASSERT_TRUE(context_->Enter());
  }
  void TearDown() override {
    context_->Exit();
    qor::cef::ReleaseV8Context(context_);
  }
  CefRefPtr<CefV8Value> Eval(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    EXPECT_TRUE(context_->Eval(code, "", 1, result, exception)) << (exception ? exception->GetMessage() : "");
    return result;
  }
  CefRefPtr<CefV8Context> context_;
};

TEST_F(V8ValueConvertTest, ArgumentsBecomeCompactJson) {
  const CefV8ValueList args = {Eval("({a: [1, 2.5, 'x', null, true], b: {c: -3}})"), Eval("'t'")};
  EXPECT_EQ(R"([{"a":[1,2.5,"x",null,true],"b":{"c":-3}},"t"])", V8ValuesToJson(args));
  EXPECT_EQ("null", V8ValuesToJson({}));
}

// An object that names itself under many keys: a walk bounded only by depth
// would meet 20^64 values and never end.
TEST_F(V8ValueConvertTest, AnObjectHeldManyTimesOverEndsTheWalkAtItsBound) {
  const CefV8ValueList args = {
      Eval("(function() { var o = {}, a = []; for (var i = 0; i < 20; ++i) { o['k' + i] = o; a.push(o); }"
           " o.list = a; return o; })()")};
  const std::string json = V8ValuesToJson(args);
  EXPECT_EQ(0u, json.find("[{\"k0\":{\"k0\":"));
  // What the walk kept is bounded too.
  EXPECT_LT(json.size(), 10u * 1000 * 1000);

  CefRefPtr<CefV8Value> same = Eval("(function() { var o = {}; for (var i = 0; i < 20; ++i) o['k' + i] = o;"
                                    " return [o, o, o]; })()");
  EXPECT_EQ(3u, V8ArrayToListValue(same)->GetSize());
  EXPECT_TRUE(V8ObjectToDictionaryValue(Eval("(function() { var o = {}; o.self = o; o.n = 7; return o; })()"))
                  ->HasKey("self"));
}

}  // namespace
