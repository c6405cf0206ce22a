// Helpers shared by the business-message wire tests.
#pragma once

#include "decode_raw.h"

#include <google/protobuf/message_lite.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Quvprotobuf/MessageFraming.h"

namespace qortest::biz {

// Serialises without checking required fields, as the SDK's encoder does.
inline std::string Bare(const google::protobuf::MessageLite& m) { return m.SerializePartialAsString(); }

// Decodes into a fresh message of m's type the way the SDK's decoder does:
// false when the bytes do not parse or a required field is missing anywhere.
inline bool Decodes(const google::protobuf::MessageLite& m, const std::string& bytes,
                    std::unique_ptr<google::protobuf::MessageLite>* out = nullptr) {
  std::unique_ptr<google::protobuf::MessageLite> fresh(m.New());
  const bool ok = vantor::proto::DecodeBare(bytes.data(), bytes.size(), fresh.get());
  if (out) *out = std::move(fresh);
  return ok;
}

template <typename T>
T Parsed(const std::string& bytes) {
  T m;
  EXPECT_TRUE(vantor::proto::DecodeBare(bytes.data(), bytes.size(), &m)) << m.GetTypeName();
  return m;
}

// Returns a copy of m changed by f; keeps the failure tables one line per case.
template <typename T, typename F>
T Edit(T m, F f) {
  f(m);
  return m;
}

using qortest::DecodeRaw;

}  // namespace qortest::biz
