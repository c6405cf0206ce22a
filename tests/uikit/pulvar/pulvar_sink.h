#pragma once
// Points the telemetry library's sink at a fresh file for one test and reads
// back the calls written to it.

#include <json/json.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "qortest_temp_dir.h"

namespace qortest {

class PulvarSink {
 public:
  PulvarSink() : path_(dir_ / "pulvar.jsonl") { setenv("QOR_PULVAR_SINK", path_.c_str(), 1); }
  ~PulvarSink() { unsetenv("QOR_PULVAR_SINK"); }

  const std::string& path() const { return path_; }

  // Every line as {"call", "args"}, in the order written.
  std::vector<Json::Value> Calls() const {
    std::vector<Json::Value> calls;
    std::ifstream in(path_);
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(in, line)) {
      Json::Value value;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      if (reader->parse(line.data(), line.data() + line.size(), &value, &errors)) calls.push_back(value);
    }
    return calls;
  }

  // The arguments of the calls named `call`.
  std::vector<Json::Value> Args(const std::string& call) const {
    std::vector<Json::Value> out;
    for (const Json::Value& c : Calls()) {
      if (c["call"].asString() == call) out.push_back(c["args"]);
    }
    return out;
  }
  std::vector<Json::Value> Events() const { return Args("KeyEvent::sendEvent"); }
  std::vector<Json::Value> Loggers() const { return Args("Logger::pulvar"); }

 private:
  TempDir dir_;
  std::string path_;
};

inline Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

}  // namespace qortest
