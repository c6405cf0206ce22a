// Any-typed message arguments as script values, in a page's context.
#include "cef/shared/renderer/qor_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IVantorSignalSdk.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/script/QorV8TaskRunner.h"

namespace {

using client::QorDictionary;
using client::QorList;
using client::QorValue;

class QorMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = new client::ClientAppRenderer;
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
    browser_ = qor::cef::RendererCreateBrowser(1, false);
    CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser_, "", "qorfile:///kit/index.html");
    context_ = qor::cef::RendererFrameContext(frame);
    context_->Enter();
  }
  void TearDown() override {
    context_->Exit();
    context_ = nullptr;
    browser_ = nullptr;
    while (qor::cef::RunRendererTasks(0) > 0) {
    }
    qor::cef::StopRenderer();
    app_ = nullptr;
    // The application started the signalling SDK: a later sign-in starts it
    // afresh, without the route modules registered meanwhile.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    QorV8TaskRunner::GetInstance()->StopRunner();
  }
  // Puts the value on the page as `v` and evaluates `code` to a text.
  std::string Eval(CefRefPtr<CefV8Value> value, const std::string& code) {
    context_->GetGlobal()->SetValue("v", value, V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context_->Eval(code, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    return result && result->IsString() ? result->GetStringValue() : "?";
  }

  CefRefPtr<client::ClientAppRenderer> app_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefV8Context> context_;
};

TEST_F(QorMessageTest, ArgumentsOfAnotherKindAreLeftOutAndLaterOnesMoveUp) {
  std::map<int, QorValue> args;
  args[0] = QorValue::Int(5);
  args[1] = QorValue{};
  args[2] = QorValue::Text("x");
  const CefV8ValueList values = client::AnyArgsToV8Values(args);
  ASSERT_EQ(2u, values.size());
  EXPECT_EQ(5, values[0]->GetIntValue());
  EXPECT_EQ("x", values[1]->GetStringValue());
}

TEST_F(QorMessageTest, NestedDictionariesAndListsKeepTheirShape) {
  QorDictionary inner{{"c", QorValue::Text("d")}};
  QorDictionary outer{{"a", QorValue::Double(1.5)}, {"b", QorValue::Dictionary(inner)}};
  EXPECT_EQ(R"({"a":1.5,"b":{"c":"d"}})", Eval(client::QorDictionaryToV8Object(outer), "JSON.stringify(v)"));

  QorDictionary odd{{"k", QorValue{}}, {"n", QorValue::Int(1)}};
  EXPECT_EQ(R"({"k":null,"n":1})", Eval(client::QorDictionaryToV8Object(odd), "JSON.stringify(v)"));

  QorList list{QorValue::Int(1), QorValue{}, QorValue::List({QorValue::Text("z")})};
  EXPECT_EQ("3 false true", Eval(client::QorListToV8Array(list),
                                 "v.length + ' ' + (1 in v) + ' ' + (v[2][0] === 'z')"));
  EXPECT_EQ("0", Eval(client::QorListToV8Array({}), "String(v.length)"));

  // The same shapes one level down, through a message argument.
  std::map<int, QorValue> args;
  args[0] = QorValue::Dictionary({{"l", QorValue::List(list)}, {"o", QorValue{}}});
  const CefV8ValueList values = client::AnyArgsToV8Values(args);
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ("3 false null", Eval(values[0], "v.l.length + ' ' + (1 in v.l) + ' ' + JSON.stringify(v.o)"));
}

TEST_F(QorMessageTest, ProcessMessageArgumentsReachThePageInShape) {
  // [1, [2, {k: [3]}]]
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 3);
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetList("k", inner);
  CefRefPtr<CefListValue> middle = CefListValue::Create();
  middle->SetInt(0, 2);
  middle->SetDictionary(1, dict);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetInt(0, 1);
  nested->SetList(1, middle);
  CefV8ValueList values = client::ListValueToV8Values(nested);
  ASSERT_EQ(2u, values.size());
  EXPECT_EQ("2,3", Eval(values[1], "String([v.length, v[1].k[0]])"));
  EXPECT_EQ("[2,{\"k\":[3]}]", Eval(values[1], "JSON.stringify(v)"));

  // Empty lists and raw bytes have no script form.
  CefRefPtr<CefDictionaryValue> holes = CefDictionaryValue::Create();
  holes->SetList("empty", CefListValue::Create());
  holes->SetBinary("bytes", std::vector<unsigned char>{1, 2});
  EXPECT_EQ(R"({"empty":null,"bytes":null})", Eval(client::DictionaryValueToV8Object(holes), "JSON.stringify(v)"));
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 1);
  list->SetList(1, CefListValue::Create());
  list->SetInt(2, 3);
  CefRefPtr<CefListValue> outer = CefListValue::Create();
  outer->SetList(0, list);
  values = client::ListValueToV8Values(outer);
  EXPECT_EQ("3,false,3", Eval(values[0], "String([v.length, 1 in v, v[2]])"));

  // At the top level a raw entry leaves its place empty; the rest keep theirs.
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 1);
  args->SetBinary(1, std::vector<unsigned char>{1, 2});
  args->SetInt(2, 3);
  values = client::ListValueToV8Values(args);
  ASSERT_EQ(3u, values.size());
  EXPECT_FALSE(values[1]);
  EXPECT_EQ(3, values[2]->GetIntValue());
  EXPECT_FALSE(client::ListValueToV8Array(CefListValue::Create()));
}

}  // namespace

