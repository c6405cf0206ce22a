#include "message_codec.h"

#include <cstring>

namespace qor::cef {
namespace {

GVariant* EncodeDictionary(const CefRefPtr<CefDictionaryValue>& dictionary);

GVariant* EncodeEntry(const CefRefPtr<CefListValue>& list, size_t i) {
  switch (list->GetType(i)) {
    case VTYPE_BOOL: return g_variant_new_boolean(list->GetBool(i));
    case VTYPE_INT: return g_variant_new_int32(list->GetInt(i));
    case VTYPE_DOUBLE: return g_variant_new_double(list->GetDouble(i));
    case VTYPE_STRING: {
      const std::string text = list->GetString(i);
      // GVariant strings are valid UTF-8: bad sequences become U+FFFD, as
      // the framework's own string conversion has it.
      if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return g_variant_new_string(text.c_str());
      }
      gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      return g_variant_new_take_string(valid);
    }
    case VTYPE_BINARY: {
      const auto bytes = list->GetBinary(i);
      return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    }
    case VTYPE_DICTIONARY: return EncodeDictionary(list->GetDictionary(i));
    case VTYPE_LIST: return EncodeList(list->GetList(i));
    default: return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
  }
}

GVariant* EncodeDictionary(const CefRefPtr<CefDictionaryValue>& dictionary) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  CefRefPtr<CefListValue> values = dictionary->GetValues();
  for (size_t i = 0; i < keys.size(); ++i) {
    g_variant_builder_add(&builder, "{sv}", keys[i].c_str(), EncodeEntry(values, i));
  }
  return g_variant_builder_end(&builder);
}


bool DecodeListAt(GVariant* variant, int depth, CefRefPtr<CefListValue>& list);

bool DecodeDictionary(GVariant* variant, int depth, CefRefPtr<CefDictionaryValue>& dictionary) {
  if (depth > kMaxMessageDepth || !g_variant_is_of_type(variant, G_VARIANT_TYPE("a{sv}"))) return false;
  dictionary = CefDictionaryValue::Create();
  GVariantIter iter;
  g_variant_iter_init(&iter, variant);
  const char* key = nullptr;
  GVariant* value = nullptr;
  bool ok = true;
  while (ok && g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    const std::string name = key;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      dictionary->SetBool(name, g_variant_get_boolean(value));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
      dictionary->SetInt(name, g_variant_get_int32(value));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      dictionary->SetDouble(name, g_variant_get_double(value));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      dictionary->SetString(name, g_variant_get_string(value, nullptr));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
      gsize size = 0;
      auto* data = static_cast<const unsigned char*>(g_variant_get_fixed_array(value, &size, 1));
      dictionary->SetBinary(name, std::vector<unsigned char>(data, data + size));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("a{sv}"))) {
      CefRefPtr<CefDictionaryValue> inner;
      ok = DecodeDictionary(value, depth + 1, inner) && dictionary->SetDictionary(name, inner);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("av"))) {
      CefRefPtr<CefListValue> inner;
      ok = DecodeListAt(value, depth + 1, inner) && dictionary->SetList(name, inner);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("mv"))) {
      dictionary->SetNull(name);
    } else {
      ok = false;
    }
    g_variant_unref(value);
  }
  return ok;
}

bool DecodeListAt(GVariant* variant, int depth, CefRefPtr<CefListValue>& list) {
  if (depth > kMaxMessageDepth || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) return false;
  list = CefListValue::Create();
  const gsize count = g_variant_n_children(variant);
  for (gsize i = 0; i < count; ++i) {
    GVariant* boxed = g_variant_get_child_value(variant, i);
    GVariant* value = g_variant_get_variant(boxed);
    g_variant_unref(boxed);
    bool ok = true;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      list->SetBool(i, g_variant_get_boolean(value));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
      list->SetInt(i, g_variant_get_int32(value));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      list->SetDouble(i, g_variant_get_double(value));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      list->SetString(i, g_variant_get_string(value, nullptr));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
      gsize size = 0;
      auto* data = static_cast<const unsigned char*>(g_variant_get_fixed_array(value, &size, 1));
      list->SetBinary(i, std::vector<unsigned char>(data, data + size));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("a{sv}"))) {
      CefRefPtr<CefDictionaryValue> inner;
      ok = DecodeDictionary(value, depth + 1, inner) && list->SetDictionary(i, inner);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("av"))) {
      CefRefPtr<CefListValue> inner;
      ok = DecodeListAt(value, depth + 1, inner) && list->SetList(i, inner);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("mv"))) {
      list->SetNull(i);
    } else {
      ok = false;
    }
    g_variant_unref(value);
    if (!ok) {
      list = nullptr;
      return false;
    }
  }
  return true;
}

}  // namespace

GVariant* EncodeList(const CefRefPtr<CefListValue>& list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; list && i < list->GetSize(); ++i) g_variant_builder_add(&builder, "v", EncodeEntry(list, i));
  return g_variant_builder_end(&builder);
}

bool DecodeList(GVariant* variant, CefRefPtr<CefListValue>& list) {
  list = nullptr;
  return variant && DecodeListAt(variant, 0, list);
}

GVariant* EncodeMessage(const CefRefPtr<CefProcessMessage>& message) {
  GVariant* children[2] = {g_variant_new_string(message->GetName().c_str()),
                           EncodeList(message->GetArgumentList())};
  return g_variant_new_tuple(children, 2);
}

CefRefPtr<CefProcessMessage> DecodeMessage(GVariant* variant) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(sav)"))) return nullptr;
  GVariant* name = g_variant_get_child_value(variant, 0);
  GVariant* args = g_variant_get_child_value(variant, 1);
  CefRefPtr<CefListValue> list;
  CefRefPtr<CefProcessMessage> message;
  if (DecodeList(args, list)) {
    message = CefProcessMessage::Create(g_variant_get_string(name, nullptr));
    CefRefPtr<CefListValue> target = message->GetArgumentList();
    for (size_t i = 0; i < list->GetSize(); ++i) {
      switch (list->GetType(i)) {
        case VTYPE_BOOL: target->SetBool(i, list->GetBool(i)); break;
        case VTYPE_INT: target->SetInt(i, list->GetInt(i)); break;
        case VTYPE_DOUBLE: target->SetDouble(i, list->GetDouble(i)); break;
        case VTYPE_STRING: target->SetString(i, list->GetString(i)); break;
        case VTYPE_BINARY: target->SetBinary(i, list->GetBinary(i)); break;
        case VTYPE_DICTIONARY: target->SetDictionary(i, list->GetDictionary(i)); break;
        case VTYPE_LIST: target->SetList(i, list->GetList(i)); break;
        default: target->SetNull(i); break;
      }
    }
  }
  g_variant_unref(name);
  g_variant_unref(args);
  return message;
}

}  // namespace qor::cef
