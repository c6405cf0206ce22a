#pragma once
// The plug-ins a browser registers with "--register-pepper-plugins": entries
// separated by ",", each "PATH[#NAME#DESCRIPTION#VERSION];TYPE[;TYPE...]".
// A relative path is beside the program. The host finds the plug-in for an
// element by its MIME type, compared without regard to case.

#include <string>
#include <vector>

namespace qor::cef {

struct RegisteredPlugin {
  std::string path;
  std::vector<std::string> mime_types;  // lower case
};

// Entries without a path or a type are left out. `program_folder` ends
// with "/" or is empty.
std::vector<RegisteredPlugin> ParseRegisteredPlugins(const std::string& value, const std::string& program_folder);
// The first plug-in registered for `mime_type`; null when none is.
const RegisteredPlugin* FindPluginForType(const std::vector<RegisteredPlugin>& plugins, const std::string& mime_type);

}  // namespace qor::cef
