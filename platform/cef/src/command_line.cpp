#include "cef/cef_command_line.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

std::size_t SwitchPrefixLength(const CefString& text) {
  if (text.compare(0, 2, "--") == 0) return 2;
  if (text.compare(0, 1, "-") == 0) return 1;
  return 0;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CefCommandLine; }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  static CefRefPtr<CefCommandLine> global = [] {
    CefRefPtr<CefCommandLine> line = new CefCommandLine;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\0') {
        words.push_back(raw.substr(start, i - start));
        start = i + 1;
      }
    }
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
    return line;
  }();
  return global;
}

void CefCommandLine::Reset() {
  program_.clear();
  switches_.clear();
  switch_texts_.clear();
  arguments_.clear();
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  Reset();
  if (argc <= 0 || !argv) return;
  program_ = argv[0] ? argv[0] : "";
  bool switches_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i] ? argv[i] : "";
    if (!switches_done && word == "--") {
      switches_done = true;
      continue;
    }
    if (!switches_done && SwitchPrefixLength(word) > 0 && word.size() > SwitchPrefixLength(word)) {
      AddSwitchText(word);
    } else {
      arguments_.push_back(word);
    }
  }
}

void CefCommandLine::InitFromString(const CefString& command_line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, has_word = false;
  for (char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      has_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (has_word) words.push_back(word);
      word.clear();
      has_word = false;
    } else {
      word += c;
      has_word = true;
    }
  }
  if (has_word) words.push_back(word);
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  InitFromArgv(static_cast<int>(argv.size()), argv.data());
}

CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
  CefRefPtr<CefCommandLine> copy = new CefCommandLine;
  copy->program_ = program_;
  copy->switches_ = switches_;
  copy->switch_texts_ = switch_texts_;
  copy->arguments_ = arguments_;
  return copy;
}

void CefCommandLine::AddSwitchText(const CefString& text) {
  const std::size_t prefix = SwitchPrefixLength(text);
  const std::size_t equals = text.find('=', prefix);
  std::string name = text.substr(prefix, equals == std::string::npos ? std::string::npos : equals - prefix);
  std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
  switches_[name] = value;
  switch_texts_.push_back(text);
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const {
  argv.clear();
  argv.push_back(program_);
  argv.insert(argv.end(), switch_texts_.begin(), switch_texts_.end());
  if (!arguments_.empty()) {
    argv.push_back("--");
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  }
}

CefString CefCommandLine::GetCommandLineString() const {
  std::vector<CefString> argv;
  GetArgv(argv);
  std::string text;
  for (const auto& word : argv) {
    if (!text.empty()) text += ' ';
    text += word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
  }
  return text;
}

bool CefCommandLine::HasSwitch(const CefString& name) const { return switches_.count(name) != 0; }

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto it = switches_.find(name);
  return it == switches_.end() ? CefString() : it->second;
}

void CefCommandLine::AppendSwitch(const CefString& name) {
  AddSwitchText(SwitchPrefixLength(name) ? name : "--" + name);
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  if (value.empty()) {
    AppendSwitch(name);
    return;
  }
  AddSwitchText((SwitchPrefixLength(name) ? name : "--" + name) + "=" + value);
}
