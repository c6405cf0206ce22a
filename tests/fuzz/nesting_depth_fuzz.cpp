// The nesting counts that guard the recursive readers of peers' text,
// against the readers themselves: whatever the count lets through, TinyXML
// nests no deeper than the count, read byte by byte and, for UTF-8 text,
// as UTF-8 (also with its references written out as UTF-8 for the
// byte-wise reading), and jsoncpp no deeper and without throwing. A count below the
// reader's nesting would let a deeper text spend the stack.
#include <json/json.h>
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Utility/common/NestingDepth.h"

namespace {

// Below the readers' own limits, so that the readers' nesting is seen whole.
constexpr int kLimit = 200;

int XmlTreeDepth(const TiXmlNode* root) {
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> open{{root, 0}};
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    deepest = std::max(deepest, depth);
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
      if (child->ToElement() != nullptr) open.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

int JsonTreeDepth(const Json::Value& root) {
  int deepest = 0;
  std::vector<std::pair<const Json::Value*, int>> open{{&root, 0}};
  while (!open.empty()) {
    const auto [value, depth] = open.back();
    open.pop_back();
    if (!value->isArray() && !value->isObject()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json::Value& child : *value) open.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const int xml = vantor::XmlElementDepth(text, kLimit);
  if (xml <= kLimit) {
    const std::string body(vantor::WithoutUtf8Bom(text));
    for (TiXmlEncoding encoding : {TIXML_ENCODING_LEGACY, TIXML_ENCODING_UTF8}) {
      if (encoding == TIXML_ENCODING_UTF8 && !vantor::IsValidUtf8(body)) continue;
      TiXmlDocument document;
      document.Parse(body.c_str(), nullptr, encoding);
      // An empty element at the deepest level is read one level past the count.
      if (XmlTreeDepth(&document) > xml + 1) std::abort();
    }
    // References written out as UTF-8 for the byte-wise reading change no
    // nesting.
    TiXmlDocument rewritten;
    rewritten.Parse(vantor::XmlReferencesAsUtf8(body).c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (XmlTreeDepth(&rewritten) > xml + 1) std::abort();
  }

  // As the guard: below the limit the reader never throws.
  const int json = vantor::JsonNestingDepth(text, kLimit);
  if (json < kLimit) {
    for (bool single_quotes : {false, true}) {
      Json::CharReaderBuilder builder;
      builder["allowSingleQuotes"] = single_quotes;
      builder["stackLimit"] = kLimit;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      Json::Value root;
      std::string errors;
      try {
        reader->parse(text.data(), text.data() + text.size(), &root, &errors);
      } catch (const std::exception&) {
        std::abort();  // past its stack limit, which the count said it is not
      }
      if (JsonTreeDepth(root) > json) std::abort();
    }
  }
  return 0;
}
