// Script values to browser values, for the script objects' parameter texts.
#include <gtest/gtest.h>

#include <string>

#include "cef/cef_v8.h"
#include "native/script/V8ValueConvert.h"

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

TEST_F(V8ValueConvertTest, ArgumentKindsTakeTheirNativeForm) {
  struct Case {
    const char* args;  // script array literal, spread as the call's arguments
    const char* json;
  } cases[] = {
      // An unsigned value past the int range stays a number: ids above 32
      // bits must pass whole.
      {"[true, 7, 4294967295, 2.5, null, 'a', undefined]", R"([true,7,4294967295.0,2.5,null,"a",null])"},
      {"[new Date(0)]", R"([""])"},
      {"[{d: new Date(0), u: undefined, n: null}]", R"([{"d":"","n":null}])"},
      {"[[undefined, 1]]", "[[null,1]]"},
      {"[{a: undefined}]", "[{}]"},
      {"[[]]", "[[]]"},
      // A function is an object like any other: its own enumerable keys.
      {"[function f() {}]", "[{}]"},
      {"[{g: Object.assign(function() {}, {k: 1})}]", R"([{"g":{"k":1}}])"},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefV8Value> array = Eval(std::string("(") + c.args + ")");
    CefV8ValueList args;
    for (int i = 0; i < array->GetArrayLength(); ++i) args.push_back(array->GetValue(i));
    EXPECT_EQ(c.json, V8ValuesToJson(args)) << c.args;
  }
  CefRefPtr<CefValue> none = V8ValuesToCefValue({});
  EXPECT_EQ(VTYPE_NULL, none->GetType());
  EXPECT_EQ(0u, V8ValuesToListValue({})->GetSize());
}

TEST_F(V8ValueConvertTest, ObjectsOfMoreThanAHundredKeysBecomeAMarker) {
  const std::string make = "(function(n) { var o = {}; for (var i = 0; i < n; ++i) o['k' + i] = i; return o; })";
  CefRefPtr<CefDictionaryValue> hundred = V8ObjectToDictionaryValue(Eval(make + "(100)"));
  EXPECT_EQ(100u, hundred->GetSize());
  EXPECT_EQ(99, hundred->GetInt("k99"));
  CefRefPtr<CefDictionaryValue> more = V8ObjectToDictionaryValue(Eval(make + "(101)"));
  ASSERT_EQ(1u, more->GetSize());
  EXPECT_EQ("[Object Object]", more->GetString("..."));
}

// A self-referencing argument would otherwise recurse without end, and an
// object held twice on every level would cost 2^64 steps at the depth bound.
TEST_F(V8ValueConvertTest, CyclesAndDeepNestingAreCutWhereTheyComeBack) {
  CefRefPtr<CefV8Value> shared = Eval("(function() { var o = {n: 1}; o.self = o; return {a: o, b: o}; })()");
  EXPECT_EQ(R"([{"a":{"n":1},"b":{"n":1}}])", V8ValuesToJson({shared}));

  CefRefPtr<CefV8Value> list = Eval("(function() { var a = [1]; a.push(a); return a; })()");
  EXPECT_EQ(R"([[1,null]])", V8ValuesToJson({list}));

  CefRefPtr<CefV8Value> deep = Eval("(function() { var a = []; for (var i = 0; i < 1000; ++i) a = [a]; return a; })()");
  const std::string json = V8ValuesToJson({deep});
  EXPECT_EQ(std::string(64, '['), json.substr(0, 64));
  EXPECT_EQ(std::string::npos, json.find(std::string(66, '[')));

  CefRefPtr<CefV8Value> doubled = Eval(
      "(function() { var o = {}; for (var i = 0; i < 64; ++i) o = {x: o, y: o}; return o; })()");
  const std::string big = V8ValuesToJson({doubled});
  EXPECT_LT(big.size(), 10u * 1000 * 1000);
}

}  // namespace
