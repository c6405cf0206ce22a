#pragma once
// Base of the kit's process-wide singletons: the one instance of T is a
// function-local static, built on the first GetInstance under the
// compiler's one-time initialisation and destroyed by the exit handlers.
// T befriends QorSingletonT<T> so that only GetInstance builds it.

template <typename T>
class QorSingletonT {
 public:
  static T* GetInstance() {
    static T instance;
    return &instance;
  }

  QorSingletonT(const QorSingletonT&) = delete;
  QorSingletonT& operator=(const QorSingletonT&) = delete;

  // Called by nobody here; instances may prepare themselves in it.
  virtual void Initialize() {}

 protected:
  QorSingletonT() = default;
  virtual ~QorSingletonT() = default;
};
