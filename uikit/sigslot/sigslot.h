#pragma once
// Typed signals and slots: a signal calls the member functions of the
// receivers connected to it, in connection order, on the emitting thread.
//
// Each signal and each receiver has a lock of its own (re-entrant for the
// thread that holds it). A receiver derives from has_slots; when it is
// destroyed every signal forgets it, and when it is copied the copy is
// connected wherever the original was. A receiver may disconnect itself
// while it is being called. A receiver that may be destroyed while another
// thread emits calls disconnect_all() first thing in its own destructor:
// by the time the base's runs, the derived part is gone. Destroying a signal
// and a receiver of it at the same time is the caller's race to avoid.

#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace sigslot {

// One re-entrant lock per object.
class multi_threaded_local {
 public:
  multi_threaded_local() = default;
  multi_threaded_local(const multi_threaded_local&) {}
  multi_threaded_local& operator=(const multi_threaded_local&) { return *this; }
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

template <class mt_policy>
class has_slots;

template <class mt_policy>
class _signal_base : public mt_policy {
 public:
  virtual ~_signal_base() = default;
  virtual void slot_disconnect(has_slots<mt_policy>* receiver) = 0;
  virtual void slot_duplicate(const has_slots<mt_policy>* original, has_slots<mt_policy>* copy) = 0;
};

template <class mt_policy = multi_threaded_local>
class has_slots : public mt_policy {
 public:
  has_slots() = default;
  has_slots(const has_slots& other) : mt_policy() {
    for (_signal_base<mt_policy>* sender : other.senders_copy()) sender->slot_duplicate(&other, this);
  }
  has_slots& operator=(const has_slots&) = delete;
  virtual ~has_slots() { disconnect_all(); }

  void signal_connect(_signal_base<mt_policy>* sender) {
    std::lock_guard<mt_policy> guard(*this);
    senders_.insert(sender);
  }
  void signal_disconnect(_signal_base<mt_policy>* sender) {
    std::lock_guard<mt_policy> guard(*this);
    senders_.erase(sender);
  }
  void disconnect_all() {
    // Signals are told outside our lock: they take theirs first when they
    // connect, and the order must not be reversed here.
    std::set<_signal_base<mt_policy>*> senders;
    {
      std::lock_guard<mt_policy> guard(*this);
      senders.swap(senders_);
    }
    for (_signal_base<mt_policy>* sender : senders) sender->slot_disconnect(this);
  }

 private:
  std::set<_signal_base<mt_policy>*> senders_copy() const {
    std::lock_guard<mt_policy> guard(const_cast<has_slots&>(*this));
    return senders_;
  }

  std::set<_signal_base<mt_policy>*> senders_;
};

template <class mt_policy, class... Args>
class _connection_base {
 public:
  virtual ~_connection_base() = default;
  virtual has_slots<mt_policy>* getdest() const = 0;
  virtual void emit(Args... args) = 0;
  virtual std::unique_ptr<_connection_base> duplicate(has_slots<mt_policy>* new_dest) const = 0;
};

// Holds the receiver as its base: a copy is connected while it is still being
// built, and only becomes a dest_type by the time anything is emitted to it.
template <class dest_type, class mt_policy, class... Args>
class _connection : public _connection_base<mt_policy, Args...> {
 public:
  using method = void (dest_type::*)(Args...);
  _connection(has_slots<mt_policy>* object, method fn) : object_(object), fn_(fn) {}
  has_slots<mt_policy>* getdest() const override { return object_; }
  void emit(Args... args) override { (static_cast<dest_type*>(object_)->*fn_)(args...); }
  std::unique_ptr<_connection_base<mt_policy, Args...>> duplicate(has_slots<mt_policy>* new_dest) const override {
    return std::make_unique<_connection>(new_dest, fn_);
  }

 private:
  has_slots<mt_policy>* object_;
  method fn_;
};

template <class mt_policy, class... Args>
class signal : public _signal_base<mt_policy> {
 public:
  signal() = default;
  signal(const signal&) = delete;
  signal& operator=(const signal&) = delete;
  ~signal() override { disconnect_all(); }

  template <class dest_type>
  void connect(dest_type* receiver, void (dest_type::*fn)(Args...)) {
    std::lock_guard<mt_policy> guard(*this);
    connections_.push_back(std::make_unique<_connection<dest_type, mt_policy, Args...>>(receiver, fn));
    receiver->signal_connect(this);
  }

  // Removes every connection to the receiver.
  void disconnect(has_slots<mt_policy>* receiver) {
    std::lock_guard<mt_policy> guard(*this);
    bool found = false;
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->getdest() == receiver) {
        it = connections_.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    if (found) receiver->signal_disconnect(this);
  }

  void disconnect_all() {
    std::lock_guard<mt_policy> guard(*this);
    std::set<has_slots<mt_policy>*> receivers;
    for (const auto& connection : connections_) receivers.insert(connection->getdest());
    for (has_slots<mt_policy>* receiver : receivers) receiver->signal_disconnect(this);
    connections_.clear();
  }

  bool empty() {
    std::lock_guard<mt_policy> guard(*this);
    return connections_.empty();
  }

  void emit(Args... args) {
    std::lock_guard<mt_policy> guard(*this);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      (*it)->emit(args...);
      it = next;
    }
  }
  void operator()(Args... args) { emit(args...); }

  void slot_disconnect(has_slots<mt_policy>* receiver) override {
    std::lock_guard<mt_policy> guard(*this);
    for (auto it = connections_.begin(); it != connections_.end();) {
      it = (*it)->getdest() == receiver ? connections_.erase(it) : std::next(it);
    }
  }

  void slot_duplicate(const has_slots<mt_policy>* original, has_slots<mt_policy>* copy) override {
    std::lock_guard<mt_policy> guard(*this);
    std::vector<std::unique_ptr<_connection_base<mt_policy, Args...>>> added;
    for (const auto& connection : connections_) {
      if (connection->getdest() == original) added.push_back(connection->duplicate(copy));
    }
    for (auto& connection : added) connections_.push_back(std::move(connection));
    if (!added.empty()) copy->signal_connect(this);
  }

 private:
  std::list<std::unique_ptr<_connection_base<mt_policy, Args...>>> connections_;
};

template <class A1, class A2, class mt_policy = multi_threaded_local>
using signal2 = signal<mt_policy, A1, A2>;
template <class A1, class A2, class A3, class mt_policy = multi_threaded_local>
using signal3 = signal<mt_policy, A1, A2, A3>;

}  // namespace sigslot
