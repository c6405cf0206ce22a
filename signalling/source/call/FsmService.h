// State tables and the service that dispatches messages to the objects that
// walk them. The tables are built once by InitStateTables and are read-only
// afterwards; a service dispatches on one thread and takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fsm {

// Action of a transition: (FSM object, message); may be null. Both are
// passed untyped so one table serves any object and message type.
using TransitionAction = bool (*)(void* object, void* message);

struct CFsmTransition {
  // Sub-id -1 matches every sub-id; low..high compare unsigned.
  CFsmTransition(int32_t message_id, int32_t sub_id, int32_t next_state_id, TransitionAction action = nullptr)
      : message_id(message_id),
        sub_id(sub_id),
        sub_id_low(static_cast<uint32_t>(sub_id)),
        sub_id_high(static_cast<uint32_t>(sub_id)),
        action(action),
        next_state_id(next_state_id) {}

  bool Matches(int32_t id, int32_t sub) const {
    if (id != message_id) return false;
    const uint32_t u = static_cast<uint32_t>(sub);
    return sub_id == -1 || sub_id == sub || (u >= sub_id_low && u <= sub_id_high);
  }

  int32_t message_id;
  int32_t sub_id;
  uint32_t sub_id_low;
  uint32_t sub_id_high;
  TransitionAction action;
  int32_t next_state_id;
};

struct CFsmState {
  CFsmState(int32_t id, std::string name) : id(id), name(std::move(name)) {}

  // The first transition in list order that matches, or null.
  const CFsmTransition* FindTransition(int32_t message_id, int32_t sub_id) const {
    for (const auto& t : transitions) {
      if (t->Matches(message_id, sub_id)) return t.get();
    }
    return nullptr;
  }

  int32_t id;
  std::string name;
  std::vector<std::unique_ptr<CFsmTransition>> transitions;
};

struct CFsmTable {
  CFsmTable(std::string name, int32_t initial_state_id, uint32_t last_state_id)
      : index(static_cast<size_t>(last_state_id) + 1, nullptr),
        last_state_id(last_state_id),
        initial_state_id(initial_state_id),
        name(std::move(name)) {}

  const CFsmState* GetState(uint32_t id) const { return id > last_state_id ? nullptr : index[id]; }
  std::string GetStateName(uint32_t id) const {
    const CFsmState* state = GetState(id);
    return state != nullptr ? state->name : std::string();
  }

  std::vector<std::unique_ptr<CFsmState>> states;
  std::vector<CFsmState*> index;
  uint32_t last_state_id;
  int32_t initial_state_id;
  std::string name;
};

// M: the message type (an fsm::CMessage); O: the object type (an
// fsm::CFsmObject<M>).
template <typename M, typename O>
class CFsmService {
 public:
  CFsmService() = default;
  virtual ~CFsmService() = default;
  CFsmService(const CFsmService&) = delete;
  CFsmService& operator=(const CFsmService&) = delete;

  // The object that is to handle the message, or null.
  virtual O* PrehandleMessage(M& message) = 0;
  // Runs after every message an object handled, accepted or not.
  virtual void HandleAfterEnterStateProcessed(O* object) = 0;
  // A message for which no object was found.
  virtual bool OnUnexpectedEvent(M& message) {
    (void)message;
    return true;
  }
  virtual void InitStateTables() {}

  // The builder: the service owns what it is handed. A state whose id is
  // above its table's last state id is refused and freed.
  CFsmService& AddTable(CFsmTable* table) {
    tables_.emplace_back(table);
    return *this;
  }
  CFsmService& AddState(CFsmState* state) {
    std::unique_ptr<CFsmState> owned(state);
    if (tables_.empty() || owned == nullptr) return *this;
    CFsmTable& table = *tables_.back();
    if (owned->id < 0 || static_cast<uint32_t>(owned->id) > table.last_state_id) return *this;
    table.index[static_cast<size_t>(owned->id)] = owned.get();
    table.states.push_back(std::move(owned));
    return *this;
  }
  CFsmService& AddTransition(CFsmTransition* transition) {
    std::unique_ptr<CFsmTransition> owned(transition);
    if (tables_.empty() || tables_.back()->states.empty() || owned == nullptr) return *this;
    tables_.back()->states.back()->transitions.push_back(std::move(owned));
    return *this;
  }

  const CFsmTable* GetStateTable(const std::string& name) const {
    for (const auto& table : tables_) {
      if (table->name == name) return table.get();
    }
    return nullptr;
  }

  bool DispatchMessage(M& message) {
    O* object = PrehandleMessage(message);
    if (object == nullptr) return OnUnexpectedEvent(message);
    const bool result = object->HandleMessage(message);
    HandleAfterEnterStateProcessed(object);
    return result;
  }

 private:
  std::vector<std::unique_ptr<CFsmTable>> tables_;
};

}  // namespace fsm
