// Reference counting shared by the voice and video engines and their
// sub-interfaces.
#pragma once

#include <atomic>

namespace vantor_rtc {

class EngineRefs {
 public:
  virtual ~EngineRefs() = default;
  void AddRef() { refs_.fetch_add(1); }
  // Deletes the engine at the last reference; returns what is left.
  int ReleaseRef() {
    const int left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  int References() const { return refs_.load(); }

 private:
  std::atomic<int> refs_{1};
};

// One sub-interface of an engine; `Interface` is the public class.
template <class Interface>
class SubInterface : public Interface {
 public:
  explicit SubInterface(EngineRefs* engine) : engine_(engine) {}
  void Acquire() {
    refs_.fetch_add(1);
    engine_->AddRef();
  }
  int Release() override {
    int held = refs_.load();
    do {
      if (held <= 0) return -1;
    } while (!refs_.compare_exchange_weak(held, held - 1));
    // The engine may end here, and this object with it.
    engine_->ReleaseRef();
    return held - 1;
  }

 protected:
  EngineRefs* engine_;

 private:
  std::atomic<int> refs_{0};
};

}  // namespace vantor_rtc
