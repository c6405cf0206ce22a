/*
 * Checks the V8-style script interface, which runs on JavaScriptCore, by passing values,
 * functions, accessors, interceptors and array buffers between native code and small scripts. The
 * fixture creates and enters a fresh context for each test, and handler classes record or answer
 * what the script does. Tests on buffer lifetime use a second context inside a block, release it,
 * and then collect garbage until the release callback has run. The count of live buffers is shared
 * by the whole process, so those tests compare it with a baseline taken after earlier leftovers
 * have settled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cef/cef_v8.h"

namespace {

// Records its calls and answers with a fixed value or a thrown message.
class EchoHandler : public CefV8Handler {
 public:
  // Returning true means the call was handled, even when it fails: a filled exception is what
  // makes the script throw, and retval then stays unset. Otherwise the result is the number of
  // arguments, so a call with three of them returns 3.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    names.push_back(name);
    receiver = object;
    args = arguments;
    if (!throw_text.empty()) {
      exception = throw_text;
      return true;
    }
    retval = CefV8Value::CreateInt(static_cast<int>(arguments.size()));
    return true;
  }
  std::vector<std::string> names;
  CefRefPtr<CefV8Value> receiver;
  CefV8ValueList args;
  std::string throw_text;
  IMPLEMENT_REFCOUNTING(EchoHandler);
};

// Serves "onEvent": stores functions only, as the script objects do.
class FunctionSlot : public CefV8Accessor {
 public:
  // An empty slot reads as null rather than undefined, so a script can compare it with null.
  bool Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval, CefString&) override {
    retval = stored ? stored : CefV8Value::CreateNull();
    return true;
  }
  // A refusal also returns true, because the exception text alone carries the error to the script.
  // The function stored earlier, if there is one, stays in place.
  bool Set(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value, CefString& exception) override {
    if (!value->IsFunction()) {
      exception = "Invalid attribute, must a function";
      return true;
    }
    stored = value;
    return true;
  }
  CefRefPtr<CefV8Value> stored;
  IMPLEMENT_REFCOUNTING(FunctionSlot);
};

class CefV8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    context = qor::cef::CreateV8Context(nullptr, nullptr);
    // Many value calls in the tests need a current context. If entering fails, the assertion keeps
    // the test body from running.
    ASSERT_TRUE(context->Enter());
  }
  void TearDown() override {
    // Exit comes first so that the context is no longer current when it is released.
    context->Exit();
    qor::cef::ReleaseV8Context(context);
  }
  // The live buffers once those of earlier tests that the engine lets go
  // are gone; one it still holds may go at any later collection.
  static size_t SettledArrayBuffers() {
    size_t live = qor::cef::LiveV8ArrayBuffers();
    // Stops at the first collection that frees nothing: counts of 3, 1, 1 give 1. The limit of 50
    // bounds the loop if the count keeps changing.
    for (int i = 0; i < 50 && live > 0; ++i) {
      qor::cef::CollectV8Garbage();
      const size_t now = qor::cef::LiveV8ArrayBuffers();
      if (now == live) break;
      live = now;
    }
    return live;
  }
  // Runs code that is expected to succeed. A throw marks the test as failed with its message, so
  // tests that expect an exception catch it in the script or call the context's own Eval.
  CefRefPtr<CefV8Value> Eval(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    EXPECT_TRUE(context->Eval(code, "", 1, result, exception)) << (exception ? exception->GetMessage() : "");
    return result;
  }
  CefRefPtr<CefV8Context> context;
};

TEST_F(CefV8Test, ValuesRoundTripThroughScript) {
  auto global = context->GetGlobal();
  auto object = CefV8Value::CreateObject(nullptr);
  object->SetValue("i", CefV8Value::CreateInt(-7), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("d", CefV8Value::CreateDouble(2.5), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("s", CefV8Value::CreateString("h\xC3\xA9llo"), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("b", CefV8Value::CreateBool(true), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("n", CefV8Value::CreateNull(), V8_PROPERTY_ATTRIBUTE_NONE);
  auto array = CefV8Value::CreateArray(2);
  // 4000000000 is above the largest signed 32-bit value, 2147483647, so it needs the unsigned form
  // to survive the trip.
  array->SetValue(0, CefV8Value::CreateUInt(4000000000u));
  array->SetValue(1, CefV8Value::CreateUndefined());
  object->SetValue("a", array, V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("o", object, V8_PROPERTY_ATTRIBUTE_READONLY);

  // JSON keeps the order in which the keys were added and writes an undefined array element as
  // null, hence [4000000000,null].
  EXPECT_EQ(Eval("JSON.stringify(o)")->GetStringValue(),
            "{\"i\":-7,\"d\":2.5,\"s\":\"h\xC3\xA9llo\",\"b\":true,\"n\":null,\"a\":[4000000000,null]}");
  // Outside strict mode a write to a read-only property is ignored without an exception, so Eval
  // succeeds and o is still the object.
  Eval("o = 1");  // read-only
  EXPECT_TRUE(global->GetValue("o")->IsObject());

  auto i = object->GetValue("i");
  EXPECT_TRUE(i->IsInt());
  // A negative whole number counts as Int but not as UInt.
  EXPECT_FALSE(i->IsUInt());
  EXPECT_EQ(i->GetIntValue(), -7);
  EXPECT_FALSE(object->GetValue("d")->IsInt());
  EXPECT_DOUBLE_EQ(object->GetValue("d")->GetDoubleValue(), 2.5);
  EXPECT_TRUE(array->IsArray());
  EXPECT_EQ(array->GetArrayLength(), 2);
  EXPECT_EQ(array->GetValue(0)->GetUIntValue(), 4000000000u);
  EXPECT_TRUE(object->GetValue("n")->IsNull());
  // A key that was never set reads as undefined, which is distinct from the stored null above.
  EXPECT_TRUE(object->GetValue("missing")->IsUndefined());
  std::vector<CefString> keys;
  object->GetKeys(keys);
  EXPECT_EQ(keys, (std::vector<CefString>{"i", "d", "s", "b", "n", "a"}));
  EXPECT_TRUE(object->DeleteValue("i"));
  EXPECT_FALSE(object->HasValue("i"));
  // Sameness is about the script object behind the values, so a value fetched anew through the
  // global still matches.
  EXPECT_TRUE(global->GetValue("o")->IsSame(object));
}

TEST_F(CefV8Test, NativeFunctionsSeeArgumentsReceiverAndThrow) {
  CefRefPtr<EchoHandler> handler = new EchoHandler;
  auto function = CefV8Value::CreateFunction("AcJs_get_func", handler.get());
  EXPECT_TRUE(function->IsFunction());
  EXPECT_EQ(function->GetFunctionName(), "AcJs_get_func");
  EXPECT_EQ(function->GetFunctionHandler().get(), handler.get());
  context->GetGlobal()->SetValue("AcJs_get_func", function, V8_PROPERTY_ATTRIBUTE_NONE);

  EXPECT_EQ(Eval("typeof AcJs_get_func")->GetStringValue(), "function");
  EXPECT_EQ(Eval("AcJs_get_func('x', 2, {k: [1]})")->GetIntValue(), 3);
  // Must hold before the elements are indexed below.
  ASSERT_EQ(handler->args.size(), 3u);
  EXPECT_EQ(handler->args[0]->GetStringValue(), "x");
  EXPECT_EQ(handler->args[2]->GetValue("k")->GetValue(0)->GetIntValue(), 1);
  // The script called the function without an object in front, so the receiver is the global
  // object.
  EXPECT_TRUE(handler->receiver->IsSame(context->GetGlobal()));

  handler->throw_text = "bad call";
  // The handler's text reaches the script as a thrown error whose message is that text.
  EXPECT_EQ(Eval("try { AcJs_get_func(); 'no' } catch (e) { e.message }")->GetStringValue(), "bad call");
}

TEST_F(CefV8Test, AccessorStoresOnlyFunctions) {
  CefRefPtr<FunctionSlot> slot = new FunctionSlot;
  auto module = CefV8Value::CreateObject(slot.get());
  ASSERT_TRUE(module->SetValue("onEvent", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE));
  // This form of SetValue routes the property through an accessor, so it fails on a value that was
  // created without one.
  EXPECT_FALSE(CefV8Value::CreateArray(0)->SetValue("x", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE));
  context->GetGlobal()->SetValue("qorSignalModule", module, V8_PROPERTY_ATTRIBUTE_NONE);

  EXPECT_EQ(Eval("try { qorSignalModule.onEvent = 5; 'stored' } catch (e) { e.message }")->GetStringValue(),
            "Invalid attribute, must a function");
  // The refused 5 was not stored, so the accessor still answers null.
  EXPECT_TRUE(Eval("qorSignalModule.onEvent === null")->GetBoolValue());
  Eval("var got = []; qorSignalModule.onEvent = function(a, b) { got.push(a + ':' + b); }");
  // The script's assignment went through Set, which kept the function for native code to call.
  ASSERT_TRUE(slot->stored);
  // Calls the script function from native code as a signal would be delivered; it joins its two
  // arguments into json:0 and appends that to got.
  auto result = slot->stored->ExecuteFunctionWithContext(
      context, nullptr, {CefV8Value::CreateString("json"), CefV8Value::CreateInt(0)});
  ASSERT_TRUE(result);
  EXPECT_EQ(Eval("got.join()")->GetStringValue(), "json:0");
  EXPECT_TRUE(Eval("typeof qorSignalModule.onEvent === 'function'")->GetBoolValue());

  // Native user data rides on the object.
  CefRefPtr<FunctionSlot> tag = new FunctionSlot;
  EXPECT_TRUE(module->SetUserData(tag.get()));
  // The getter returns the base type, so the tag is cast to it before the pointers are compared.
  EXPECT_EQ(module->GetUserData().get(), static_cast<CefBaseRefCounted*>(tag.get()));
}

TEST_F(CefV8Test, ExceptionsOfEvalAndCallsAreReported) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  EXPECT_FALSE(context->Eval("\n\nthrow new TypeError('boom')", "http://h/page.js", 1, result, exception));
  ASSERT_TRUE(exception);
  EXPECT_EQ(exception->GetMessage(), "boom");
  EXPECT_EQ(exception->GetLineNumber(), 3);
  EXPECT_EQ(exception->GetScriptResourceName(), "http://h/page.js");
  // Code that does not parse fails in the same way as code that throws.
  EXPECT_FALSE(context->Eval("(", "", 1, result, exception));

  // A thrown value need not be an Error: a plain string becomes the message itself. The exception
  // stays on the function value until ClearException removes it.
  auto thrower = Eval("(function() { throw 'plain'; })");
  EXPECT_FALSE(thrower->ExecuteFunction(nullptr, {}));
  ASSERT_TRUE(thrower->HasException());
  EXPECT_EQ(thrower->GetException()->GetMessage(), "plain");
  thrower->ClearException();
  EXPECT_FALSE(thrower->HasException());
}

TEST_F(CefV8Test, ContextsAreSeparateAndReleasedOnesStopRunning) {
  CefRefPtr<CefV8Context> frame = qor::cef::CreateV8Context(nullptr, nullptr);
  EXPECT_FALSE(frame->IsSame(context));
  // Creating a context does not enter it, so the fixture's context is still the current one.
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context));
  frame->Enter();
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(frame));
  // Made while frame is current, so this value belongs to frame and becomes invalid when frame is
  // released.
  auto value = CefV8Value::CreateString("made in frame");
  // Entering nests: leaving frame makes the fixture's context current again.
  frame->Exit();
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context));

  Eval("var name = 'main'");
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  // Eval runs in the context it is called on, without Enter. The variable set in the fixture's
  // context is not visible here, so the script answers own.
  ASSERT_TRUE(frame->Eval("typeof name === 'undefined' ? 'own' : name", "", 1, result, exception));
  EXPECT_EQ(result->GetStringValue(), "own");

  // A function of one frame runs inside another frame's context when asked.
  auto reader = Eval("(function() { return this === undefined ? 'strict' : typeof name; })");
  // The function is not strict, so this is not undefined and the second branch runs. The name is
  // looked up where the function was defined, where it holds a string, although the call runs in
  // frame.
  EXPECT_EQ(reader->ExecuteFunctionWithContext(frame, nullptr, {value})->GetStringValue(), "string");

  // Created before the release to show that it outlives frame: calling it in frame fails
  // afterwards, but it still runs in its own context.
  auto function = Eval("(function() { return 1; })");
  qor::cef::ReleaseV8Context(frame);
  EXPECT_FALSE(frame->IsValid());
  EXPECT_FALSE(value->IsValid());
  EXPECT_FALSE(frame->Eval("1", "", 1, result, exception));
  EXPECT_FALSE(function->ExecuteFunctionWithContext(frame, nullptr, {}));
  EXPECT_TRUE(function->ExecuteFunction(nullptr, {}));
}

// Counts the buffers it gets back and frees them.
class CountingRelease : public CefV8ArrayBufferReleaseCallback {
 public:
  // Keeps each pointer in order, so a second release of the same buffer would show up as an extra
  // entry. The bytes must come from malloc to match the free here.
  void ReleaseBuffer(void* buffer) override {
    released.push_back(buffer);
    std::free(buffer);
  }
  std::vector<void*> released;
  IMPLEMENT_REFCOUNTING(CountingRelease);
};

TEST_F(CefV8Test, ArrayBufferShowsTheBytesAndIsReleasedOnceWhenCollected) {
  CefRefPtr<CountingRelease> release = new CountingRelease;
  // Taken before the buffer exists; a leftover from an earlier test that vanished later would
  // upset the exact count of before + 1.
  const size_t before = SettledArrayBuffers();
  void* bytes = nullptr;
  {
    // The block drops the native handles to the page, buffer and result before collecting; any of
    // them could keep the buffer alive.
    CefRefPtr<CefV8Context> page = qor::cef::CreateV8Context(nullptr, nullptr);
    page->Enter();
    // From the creation of the buffer on, the bytes are freed by the release callback and not by
    // the test.
    bytes = std::malloc(4);
    std::memcpy(bytes, "\x01\x02\x03\xff", 4);
    CefRefPtr<CefV8Value> buffer = CefV8Value::CreateArrayBuffer(bytes, 4, release.get());
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->IsArrayBuffer());
    EXPECT_FALSE(CefV8Value::CreateObject(nullptr)->IsArrayBuffer());
    EXPECT_EQ(qor::cef::LiveV8ArrayBuffers(), before + 1);
    page->GetGlobal()->SetValue("buf", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    ASSERT_TRUE(page->Eval("Array.from(new Uint8Array(buf)).join(',') + '/' + buf.byteLength", "", 1, result,
                           exception));
    // Uint8Array reads bytes as unsigned, so 0xff shows as 255; the 4 after the slash is the byte
    // length.
    EXPECT_EQ(result->GetStringValue(), "1,2,3,255/4");
    // The page's global still refers to the buffer, so its bytes must not have come back yet.
    EXPECT_TRUE(release->released.empty());
    page->Exit();
    qor::cef::ReleaseV8Context(page);
  }
  // The engine scans native stacks conservatively: collect until it lets go.
  for (int i = 0; i < 50 && release->released.empty(); ++i) qor::cef::CollectV8Garbage();
  // Exactly one entry is required before the first is read; none would mean the buffer was never
  // collected.
  ASSERT_EQ(release->released.size(), 1u);
  EXPECT_EQ(release->released[0], bytes);
  // Not an exact match, because a buffer from an earlier test may have gone in the same
  // collections.
  EXPECT_LE(qor::cef::LiveV8ArrayBuffers(), before);
  // One more collection shows that the callback does not run again for a buffer already gone.
  qor::cef::CollectV8Garbage();
  EXPECT_EQ(release->released.size(), 1u);
}

TEST_F(CefV8Test, FilledArrayBufferHoldsWhatTheFillWroteAndIsReleasedOnce) {
  const size_t before = SettledArrayBuffers();
  // Declared outside the block because the release lambda refers to it and runs after the block
  // has ended.
  int released = 0;
  {
    CefRefPtr<CefV8Context> page = qor::cef::CreateV8Context(nullptr, nullptr);
    page->Enter();
    // The storage is provided by the call: the first lambda writes the five bytes into it, and the
    // second runs once the buffer has been collected.
    CefRefPtr<CefV8Value> buffer = qor::cef::CreateFilledArrayBuffer(
        5, [](void* bytes) { std::memcpy(bytes, "\x05\x04\x03\x02\x01", 5); }, [&] { ++released; });
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->IsArrayBuffer());
    EXPECT_EQ(qor::cef::LiveV8ArrayBuffers(), before + 1);
    page->GetGlobal()->SetValue("filled", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    ASSERT_TRUE(page->Eval("Array.from(new Uint8Array(filled)).join(',')", "", 1, result, exception));
    EXPECT_EQ(result->GetStringValue(), "5,4,3,2,1");
    // The count has to stay at zero while the page can still reach the buffer.
    EXPECT_EQ(released, 0);
    page->Exit();
    qor::cef::ReleaseV8Context(page);
  }
  for (int i = 0; i < 50 && released == 0; ++i) qor::cef::CollectV8Garbage();
  EXPECT_EQ(released, 1);
  EXPECT_LE(qor::cef::LiveV8ArrayBuffers(), before);
  qor::cef::CollectV8Garbage();
  EXPECT_EQ(released, 1);
}

// Counts the buffers it gets back and frees each the way it was made.
class TwoKindsRelease : public CefV8ArrayBufferReleaseCallback {
 public:
  // The pointer decides how to free: bytes from AllocateArrayBufferBytes go back through
  // FreeArrayBufferBytes, and bytes from malloc through free. Mixing the two would corrupt the
  // heap.
  void ReleaseBuffer(void* buffer) override {
    released.push_back(buffer);
    if (buffer == own) {
      qor::cef::FreeArrayBufferBytes(buffer);
    } else {
      std::free(buffer);
    }
  }
  // Has to be set before the buffers are handed over, or the release would take the wrong branch
  // for these bytes.
  void* own = nullptr;
  std::vector<void*> released;
  IMPLEMENT_REFCOUNTING(TwoKindsRelease);
};

// Bytes made for array buffers become the buffer's own, uncopied (a web
// process's engine takes them too, where it aborts on outside memory);
// other bytes are copied unless the engine would take them as they are.
// Either way the caller's bytes come back once, when the engine lets go.
TEST_F(CefV8Test, ArrayBufferTakesBytesMadeForItAsTheyAreAndCopiesOthersItWouldRefuse) {
  CefRefPtr<TwoKindsRelease> release = new TwoKindsRelease;
  const size_t before = SettledArrayBuffers();
  void* own = qor::cef::AllocateArrayBufferBytes(6);
  void* outside = std::malloc(6);
  ASSERT_TRUE(own && outside);
  release->own = own;
  std::memcpy(own, "\x01\x02\x03\x04\x05\x06", 6);
  std::memcpy(outside, "\x09\x08\x07\x06\x05\x04", 6);
  EXPECT_TRUE(qor::cef::ArrayBufferTakesBytes(own, 6));
  // The answer for malloc memory depends on the engine, so it is recorded here and compared below
  // instead of being fixed to true or false.
  const bool outsideTaken = qor::cef::ArrayBufferTakesBytes(outside, 6);
  {
    CefRefPtr<CefV8Context> page = qor::cef::CreateV8Context(nullptr, nullptr);
    page->Enter();
    CefRefPtr<CefV8Value> a = CefV8Value::CreateArrayBuffer(own, 6, release.get());
    CefRefPtr<CefV8Value> b = CefV8Value::CreateArrayBuffer(outside, 6, release.get());
    ASSERT_TRUE(a && b);
    // The same address means that no copy was made.
    EXPECT_EQ(qor::cef::ArrayBufferBytes(a), own);
    // Holds in both cases: the address matches when the engine takes the bytes, and differs when
    // they were copied.
    EXPECT_EQ(qor::cef::ArrayBufferBytes(b) == outside, outsideTaken);
    // A value that is not an array buffer has no bytes to show.
    EXPECT_EQ(qor::cef::ArrayBufferBytes(CefV8Value::CreateInt(1)), nullptr);
    EXPECT_EQ(qor::cef::LiveV8ArrayBuffers(), before + 2);
    page->GetGlobal()->SetValue("a", a, V8_PROPERTY_ATTRIBUTE_NONE);
    page->GetGlobal()->SetValue("b", b, V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    ASSERT_TRUE(page->Eval("new Uint8Array(a).join(',') + '/' + new Uint8Array(b).join(',')", "", 1, result,
                           exception));
    // The script sees the same contents whether the second buffer was copied or not.
    EXPECT_EQ(result->GetStringValue(), "1,2,3,4,5,6/9,8,7,6,5,4");
    // Even bytes that were copied are not given back early; the callback waits until the buffer
    // goes.
    EXPECT_TRUE(release->released.empty());
    page->Exit();
    qor::cef::ReleaseV8Context(page);
  }
  // The two buffers may go in different collections, so the loop waits for both.
  for (int i = 0; i < 50 && release->released.size() < 2; ++i) qor::cef::CollectV8Garbage();
  std::vector<void*> released = release->released;
  // The engine may release the buffers in either order, so both lists are sorted. The same pointer
  // released twice would still fail the comparison.
  std::sort(released.begin(), released.end());
  std::vector<void*> handed{own, outside};
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(released, handed);
  EXPECT_LE(qor::cef::LiveV8ArrayBuffers(), before);
  qor::cef::CollectV8Garbage();
  EXPECT_EQ(release->released.size(), 2u);
}

// Native code may keep writing into the bytes it was given: a page that
// transfers the buffer gets a copy, and the buffer keeps its bytes.
TEST_F(CefV8Test, FilledArrayBufferBytesStayPutWhenAPageTransfersIt) {
  CefRefPtr<CefV8Context> page = qor::cef::CreateV8Context(nullptr, nullptr);
  page->Enter();
  uint8_t* bytes = nullptr;
  // The fill has run by the time the call returns, so bytes already points at the buffer's
  // storage; the test keeps that address to write through later.
  CefRefPtr<CefV8Value> buffer =
      qor::cef::CreateFilledArrayBuffer(4, [&](void* b) { bytes = static_cast<uint8_t*>(b); }, [] {});
  ASSERT_TRUE(buffer && bytes);
  page->GetGlobal()->SetValue("pinned", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  // Where the engine lacks transfer, slice makes the copy instead. An ordinary transfer would
  // detach the source and leave its byteLength at 0.
  ASSERT_TRUE(page->Eval("var moved = pinned.transfer ? pinned.transfer() : pinned.slice(0); moved.byteLength", "", 1,
                         result, exception));
  EXPECT_EQ(result->GetIntValue(), 4);
  // Writes through the address from before the transfer. Reading 9,8,7,6 back from pinned shows
  // that this is still its storage.
  std::memcpy(bytes, "\x09\x08\x07\x06", 4);
  ASSERT_TRUE(page->Eval("pinned.byteLength + ':' + Array.from(new Uint8Array(pinned)).join(',')", "", 1, result,
                         exception));
  EXPECT_EQ(result->GetStringValue(), "4:9,8,7,6");
  page->Exit();
  qor::cef::ReleaseV8Context(page);
}

}  // namespace

// The script engine keeps some of its own allocations until the process
// ends; they are not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk-4.1.so\n"; }

namespace {

// Intercepts "live" (a count it serves), the event name "onEvent" (functions
// only) and every index (refused).
class LiveInterceptor : public CefV8Interceptor {
 public:
  // Returning false leaves the read to the object itself, and returning true makes retval the
  // answer.
  bool Get(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (name != "live") return false;
    retval = CefV8Value::CreateInt(count);
    return true;
  }
  // Claims each index and always throws, with the index in the message so that a test can tell
  // which one arrived.
  bool Get(int index, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString& exception) override {
    exception = "index " + std::to_string(index);
    return true;
  }
  // A claimed name is not stored on the object, whether the value is accepted or refused. The
  // function is checked but not kept, and other names, live included, fall through to ordinary
  // storage.
  bool Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value, CefString& exception) override {
    if (name != "onEvent") return false;
    if (!value->IsFunction()) exception = "Invalid attribute, must a function";
    return true;
  }
  bool Set(int index, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString& exception) override {
    exception = "index " + std::to_string(index);
    return true;
  }
  // Changed by the test between reads, so a result that was cached would show up as a stale
  // number.
  int count = 0;
  IMPLEMENT_REFCOUNTING(LiveInterceptor);
};

}  // namespace

TEST_F(CefV8Test, InterceptorSeesNamesAndIndexesBeforeTheObject) {
  CefRefPtr<LiveInterceptor> interceptor = new LiveInterceptor;
  auto module = CefV8Value::CreateObject(nullptr, interceptor.get());
  context->GetGlobal()->SetValue("m", module, V8_PROPERTY_ATTRIBUTE_NONE);

  Eval("m.live = 0");  // not claimed: stored as a property
  interceptor->count = 7;
  // The stored property holds 0, but the interceptor is asked first and answers 7.
  EXPECT_EQ(Eval("m.live")->GetIntValue(), 7);
  interceptor->count = 9;
  EXPECT_EQ(Eval("m.live")->GetIntValue(), 9);

  // A numeric key goes to the index overloads, whose exception text reaches the script as the
  // error message.
  EXPECT_EQ(Eval("try { m[0]; 'read' } catch (e) { e.message }")->GetStringValue(), "index 0");
  EXPECT_EQ(Eval("try { m[3] = 1; 'written' } catch (e) { e.message }")->GetStringValue(), "index 3");
  EXPECT_EQ(Eval("try { m.onEvent = 1; 'stored' } catch (e) { e.message }")->GetStringValue(),
            "Invalid attribute, must a function");
  Eval("m.onEvent = function() {}");  // claimed: never becomes a property
  // Set claimed the name without storing it and Get does not claim it, so the read finds nothing
  // and gives undefined.
  EXPECT_TRUE(Eval("m.onEvent === undefined")->GetBoolValue());
  // The key 01 is not a canonical array index, so it goes to the name overloads; neither name is
  // claimed and both become plain properties, giving xy.
  Eval("m.other = 'x'; m['01'] = 'y'");
  EXPECT_EQ(Eval("m.other + m['01']")->GetStringValue(), "xy");
}
