// Any-typed message arguments as script values, in a page's context.
#include "cef/shared/renderer/qor_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/QorV8TaskRunner.h"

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

}  // namespace
