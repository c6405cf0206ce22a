// The object side of the state-machine framework: a message with an id and a
// sub-id, and an object that walks the transitions of one state table.
#pragma once

#include <cstdint>
#include <string>

#include "call/FsmService.h"

namespace fsm {

class CMessage {
 public:
  CMessage(int32_t id, int32_t sub_id) : id_(id), sub_id_(sub_id) {}
  virtual ~CMessage() = default;
  int32_t GetId() const { return id_; }
  int32_t GetSubId() const { return sub_id_; }
  void SetId(int32_t id) { id_ = id; }
  void SetSubId(int32_t sub_id) { sub_id_ = sub_id; }

 private:
  int32_t id_;
  int32_t sub_id_;
};

template <typename M>
class CObject {
 public:
  explicit CObject(int object_id) : object_id_(object_id) {}
  virtual ~CObject() = default;
  virtual bool HandleMessage(M& message) {
    (void)message;
    return true;
  }
  int GetObjectId() const { return object_id_; }

 private:
  int object_id_;
};

// Starts in the table's initial state. The table must outlive the object.
template <typename M>
class CFsmObject : public CObject<M> {
 public:
  CFsmObject(int object_id, const CFsmTable* table)
      : CObject<M>(object_id),
        table_(table),
        cur_state_(table != nullptr ? table->initial_state_id : 0),
        prev_state_(cur_state_) {}

  // Exit, transition hook, action, previous := current, enter; a message the
  // current state does not accept goes to OnUnexpectedEvent, state unchanged.
  bool HandleMessage(M& message) override {
    const CFsmState* state = table_ != nullptr ? table_->GetState(static_cast<uint32_t>(cur_state_)) : nullptr;
    const CFsmTransition* transition =
        state != nullptr ? state->FindTransition(message.GetId(), message.GetSubId()) : nullptr;
    if (transition == nullptr) return OnUnexpectedEvent(message);
    OnStateExit(message);
    OnTransition(message.GetId(), message.GetSubId(), table_->GetStateName(static_cast<uint32_t>(cur_state_)),
                 table_->GetStateName(static_cast<uint32_t>(transition->next_state_id)));
    if (transition->action != nullptr) transition->action(this, &message);
    prev_state_ = cur_state_;
    cur_state_ = transition->next_state_id;
    OnStateEnter(message);
    return true;
  }
  virtual bool OnUnexpectedEvent(M& message) {
    (void)message;
    return true;
  }
  virtual bool OnStateExit(M& message) {
    (void)message;
    return false;
  }
  virtual bool OnStateEnter(M& message) {
    (void)message;
    return false;
  }
  virtual void OnTransition(int32_t message_id, int32_t sub_id, const std::string& from, const std::string& to) {
    (void)message_id;
    (void)sub_id;
    (void)from;
    (void)to;
  }
  virtual void Idle() {}

  int32_t GetCurState() const { return cur_state_; }
  int32_t GetPrevState() const { return prev_state_; }

 protected:
  const CFsmTable* table_;
  int32_t cur_state_;
  int32_t prev_state_;
};

}  // namespace fsm
