/*
 * Pins the exact text CefWriteJSON produces for nested values, and the empty text it returns for
 * values JSON cannot hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cef/cef_parser.h"

namespace {

TEST(CefWriteJSONTest, WritesCompactJsonLikeTheBrowser) {
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetString("z", "a\"b\\c\n<\x01\xE2\x80\xA8");
  inner->SetDouble("a", 2.0);
  inner->SetDouble("m", 0.1);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, -7);
  list->SetBool(1, true);
  list->SetNull(2);
  list->SetDictionary(3, inner);
  list->SetList(4, CefListValue::Create());
  list->SetDouble(5, 1e300);
  CefRefPtr<CefValue> value = CefValue::Create();
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT), "null");
  value->SetList(list);
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT),
            "[-7,true,null,{\"a\":2.0,\"m\":0.1,\"z\":\"a\\\"b\\\\c\\n\\u003C\\u0001\\u2028\"},[],1e+300]");
}

TEST(CefWriteJSONTest, UnwritableValuesGiveAnEmptyText) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // One binary item is enough to empty the whole text, not just its own place in the list.
  list->SetBinary(0, {1, 2});
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetList(list);
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT), "");
  value->SetDouble(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT), "");
  EXPECT_EQ(CefWriteJSON(nullptr, JSON_WRITER_DEFAULT), "");
}

}  // namespace
