/*
 * Turns the switch value into a list of plug-in paths with their types, cutting at commas, then
 * semicolons, then the first "#", and searches that list by type; both sides are trimmed and
 * lower-cased, so the search is a plain string comparison.
 */
#include "plugin_registry.h"

#include <cctype>

namespace qor::cef {
namespace {

// Empty parts are kept and empty text gives one empty part, so the result has at least one element
// and fields[0] below exists.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<RegisteredPlugin> ParseRegisteredPlugins(const std::string& value, const std::string& program_folder) {
  std::vector<RegisteredPlugin> plugins;
  for (const std::string& entry : Split(value, ',')) {
    const std::vector<std::string> fields = Split(entry, ';');
    // The name, description and version after the path are not needed here.
    RegisteredPlugin plugin;
    // "a.so#A#B#1" gives "a.so"; without a "#", find returns npos and the whole field is the path.
    plugin.path = Trimmed(fields[0].substr(0, fields[0].find('#')));
    for (size_t i = 1; i < fields.size(); ++i) {
      const std::string type = Lower(Trimmed(fields[i]));
      if (!type.empty()) plugin.mime_types.push_back(type);
    }
    // Must come before the path[0] test, which needs a non-empty path.
    if (plugin.path.empty() || plugin.mime_types.empty()) continue;
    if (plugin.path[0] != '/') plugin.path = program_folder + plugin.path;
    plugins.push_back(std::move(plugin));
  }
  return plugins;
}

// The result points into `plugins`, so it lasts only while that vector lives unchanged.
const RegisteredPlugin* FindPluginForType(const std::vector<RegisteredPlugin>& plugins, const std::string& mime_type) {
  const std::string wanted = Lower(Trimmed(mime_type));
  for (const RegisteredPlugin& plugin : plugins) {
    for (const std::string& type : plugin.mime_types) {
      if (type == wanted) return &plugin;
    }
  }
  return nullptr;
}

}  // namespace qor::cef
