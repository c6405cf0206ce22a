// The generated schema against a table of every field written out by hand,
// so a slip in any message of rpc_interface.proto fails here.
#include <gtest/gtest.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rpc_interface.pb.h"

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

namespace {

// One field line of the table, its members in column order after the message name. The type text
// must be spelled the way TypeOf spells it, since the two are compared as strings.
struct FieldRow {
  int number;
  std::string name, label, type;
};

// The maps sort by name, so order separately keeps the message names as they first appear in the
// text file. The rows of a message stay in file order, which lets a row be found by its field's
// index. Enums are keyed by full name, such as GetRoomListReq.CondType.
struct Table {
  std::vector<std::string> order;
  std::map<std::string, std::vector<FieldRow>> fields;
  std::map<std::string, std::vector<std::pair<std::string, int>>> enums;
};

Table LoadTable() {
  Table t;
  std::ifstream in(QOR_TEST_DATA_DIR "/rpc_interface_fields.txt");
  // A fatal assertion needs a function returning void, so this one only records the failure. An
  // unreadable file yields an empty table, and the callers' own ASSERTs then stop them before they
  // index into it.
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string first;
    row >> first;
    // The first word decides the kind of row: "enum" is followed by the enum's full name, a value
    // name and its number, while any other word is taken as a message name.
    if (first == "enum") {
      std::string enumName, value;
      int number = 0;
      row >> enumName >> value >> number;
      t.enums[enumName].emplace_back(value, number);
      continue;
    }
    FieldRow f;
    row >> f.number >> f.name >> f.label >> f.type;
    // The lookup has to come before the insertion below, because operator[] creates the entry. The
    // other way round, no message would ever look new and order would stay empty.
    if (t.fields.find(first) == t.fields.end()) t.order.push_back(first);
    t.fields[first].push_back(f);
  }
  return t;
}

std::string LabelOf(const FieldDescriptor* f) {
  switch (f->label()) {
    case FieldDescriptor::LABEL_REQUIRED: return "required";
    case FieldDescriptor::LABEL_REPEATED: return "repeated";
    default: return "optional";
  }
}

// Type as the table writes it: scalar name, message name, or Message.Enum.
std::string TypeOf(const FieldDescriptor* f) {
  // type_name() would give only the words "message" or "enum" for these two kinds, so the full
  // name of the referred type is taken instead. With an empty package that name has no prefix.
  if (f->type() == FieldDescriptor::TYPE_MESSAGE) return f->message_type()->full_name();
  if (f->type() == FieldDescriptor::TYPE_ENUM) return f->enum_type()->full_name();
  return f->type_name();
}

// Any generated message leads to the descriptor of the file that declares it. The descriptors
// belong to protobuf's pool, so callers never free them.
const FileDescriptor* Schema() { return ReqHeader::descriptor()->file(); }

TEST(RpcSchema, FileConventions) {
  const FileDescriptor* file = Schema();
  EXPECT_EQ(file->name(), "rpc_interface.proto");
  EXPECT_EQ(file->package(), "");
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
  EXPECT_EQ(file->dependency_count(), 0);
  EXPECT_EQ(file->service_count(), 0);
  EXPECT_EQ(file->extension_count(), 0);
  // NestedEnums walks only the enums inside messages, so one declared at file level would slip
  // past it; this keeps there from being any.
  EXPECT_EQ(file->enum_type_count(), 0);
  // options() returns a default instance when nothing was set, which hides whether the file
  // declares options. In the copied proto, presence can be asked directly.
  google::protobuf::FileDescriptorProto proto;
  file->CopyTo(&proto);
  EXPECT_FALSE(proto.has_options());
  for (int i = 0; i < file->message_type_count(); ++i) {
    const Descriptor* m = file->message_type(i);
    SCOPED_TRACE(m->name());
    EXPECT_EQ(m->nested_type_count(), 0);
    EXPECT_EQ(m->oneof_decl_count(), 0);
    for (int k = 0; k < m->field_count(); ++k) {
      EXPECT_FALSE(m->field(k)->has_default_value());
      // Asks whether packed was written at all, so an explicit packed=false fails too.
      EXPECT_FALSE(m->field(k)->options().has_packed());
    }
  }
}

TEST(RpcSchema, MatchesTheFieldTable) {
  const Table table = LoadTable();
  const FileDescriptor* file = Schema();
  // Both counts are fatal because the loop uses one index for the schema's messages and the
  // table's order.
  ASSERT_EQ(table.order.size(), 79u);
  ASSERT_EQ(file->message_type_count(), 79);
  for (int i = 0; i < file->message_type_count(); ++i) {
    const Descriptor* m = file->message_type(i);
    SCOPED_TRACE(m->name());
    EXPECT_EQ(m->name(), table.order[static_cast<size_t>(i)]) << "declaration order";
    const auto it = table.fields.find(m->name());
    ASSERT_NE(it, table.fields.end());
    const std::vector<FieldRow>& rows = it->second;
    // Must hold before the inner loop, which indexes rows by the schema's field position.
    ASSERT_EQ(m->field_count(), static_cast<int>(rows.size()));
    for (int k = 0; k < m->field_count(); ++k) {
      const FieldDescriptor* f = m->field(k);  // declaration order
      const FieldRow& row = rows[static_cast<size_t>(k)];
      EXPECT_EQ(f->number(), row.number) << row.name;
      EXPECT_EQ(f->name(), row.name);
      EXPECT_EQ(LabelOf(f), row.label) << row.name;
      EXPECT_EQ(TypeOf(f), row.type) << row.name;
      if (k > 0) {
        // Only the step between neighbours is checked here, so a message may start above 1: a
        // first field numbered 2 must be followed by 3, then 4. The checks after the loops pin
        // three such starting numbers.
        EXPECT_EQ(f->number(), m->field(k - 1)->number() + 1) << "numbered without gaps";
      }
    }
  }
  EXPECT_EQ(DrawData::descriptor()->field(0)->number(), 2);
  EXPECT_EQ(NotifyHeader::descriptor()->field(0)->number(), 3);
  EXPECT_EQ(DocData::descriptor()->field(0)->number(), 2);
}

TEST(RpcSchema, NestedEnums) {
  const Table table = LoadTable();
  int enums = 0;
  for (int i = 0; i < Schema()->message_type_count(); ++i) {
    const Descriptor* m = Schema()->message_type(i);
    for (int e = 0; e < m->enum_type_count(); ++e, ++enums) {
      const auto* type = m->enum_type(e);
      SCOPED_TRACE(type->full_name());
      const auto it = table.enums.find(type->full_name());
      ASSERT_NE(it, table.enums.end());
      ASSERT_EQ(type->value_count(), static_cast<int>(it->second.size()));
      for (int v = 0; v < type->value_count(); ++v) {
        EXPECT_EQ(type->value(v)->name(), it->second[static_cast<size_t>(v)].first);
        EXPECT_EQ(type->value(v)->number(), it->second[static_cast<size_t>(v)].second);
        // Proto2 enums need no zero value, and here none may have one, so 0 is never a declared
        // value.
        EXPECT_GE(type->value(v)->number(), 1);
      }
    }
  }
  // The walk goes from schema to table, so an enum that vanished from the schema would go
  // unnoticed without this total.
  EXPECT_EQ(enums, 4);
  EXPECT_TRUE(GetRoomListReq_CondType_IsValid(5));
  EXPECT_FALSE(GetRoomListReq_CondType_IsValid(0));
}

// Which header each message carries, listed by header rather than by message.
TEST(RpcSchema, HeadersByMessage) {
  // The name's ending does not settle the header: RoomSetStateNotify stands under RespHeader, not
  // NotifyHeader.
  const std::map<std::string, std::vector<std::string>> byHeader = {
      {"ReqHeader",
       {"AssignMemberAuthReq", "AssignRoleReq", "BroadcastMsgReq", "ClearRoomReq", "CreateRoomReq",
        "DeleteRoomReq", "DocImageMoveReq", "DrawMoveReq", "DrawScaleReq", "DrawUndoReq", "GetDocListReq",
        "GetRoomListReq", "GetRoomMemberReq", "GotoPageReq", "JoinRoomReq", "KickoutReq", "LeaveRoomReq",
        "RemoveShareDocReq", "RemoveWbPageReq", "RoomSetStateReq", "ShareApplyHandleReq", "ShareApplyReq",
        "ShareDocReq", "ShareForbiddenReq", "StopMemberShareReq", "StopSelfShareReq", "SyncRoomDataReq",
        "WbControlReq", "TavlaDeleteDrawReq", "TavlaDrawReq"}},
      {"RespHeader",
       {"AssignMemberAuthResp", "AssignRoleResp", "BroadcastMsgResp", "ClearRoomResp", "CreateRoomResp",
        "DeleteRoomResp", "DrawMoveResp", "DrawScaleResp", "DrawUndoResp", "GetDocListResp", "GetRoomListResp",
        "GetRoomMemberResp", "GotoPageResp", "JoinRoomResp", "KickoutResp", "LeaveRoomResp", "RemoveShareDocResp",
        "RemoveWbPageResp", "RoomSetStateResp", "ShareApplyHandleResp", "ShareApplyResp", "ShareDocResp",
        "ShareForbiddenResp", "StopMemberShareResp", "StopSelfShareResp", "SyncRoomDataResp",
        "TavlaDeleteDrawResp", "TavlaDrawResp", "RoomSetStateNotify"}},
      {"NotifyHeader",
       {"AssignMemberAuthNotify", "ClearRoomNotify", "DeleteRoomNotify", "DocConvertNotify", "JoinApplyNotify",
        "KickoutNotify", "MemberJoinNotify", "MemberLeaveNotify", "RemoveShareDocNotify", "RoleChangeNotify"}},
  };
  for (const auto& [header, messages] : byHeader) {
    for (const std::string& name : messages) {
      SCOPED_TRACE(name);
      const Descriptor* m = Schema()->FindMessageTypeByName(name);
      ASSERT_NE(m, nullptr);
      // Finding the field by number and then checking its name pins both. The type check further
      // down is fatal because message_type() is null for a field that is not a message.
      const FieldDescriptor* head = m->FindFieldByNumber(1);
      ASSERT_NE(head, nullptr);
      EXPECT_EQ(head->name(), "head");
      EXPECT_EQ(head->label(), FieldDescriptor::LABEL_REQUIRED);
      ASSERT_EQ(head->type(), FieldDescriptor::TYPE_MESSAGE);
      EXPECT_EQ(head->message_type()->name(), header);
    }
  }
  const FieldDescriptor* generalHead = GeneralMessage::descriptor()->FindFieldByName("head");
  EXPECT_EQ(generalHead->label(), FieldDescriptor::LABEL_OPTIONAL);
  // Pointers can be compared because a message type has a single descriptor within its pool.
  EXPECT_EQ(generalHead->message_type(), ReqHeader::descriptor());
}

// The log handler is a plain function pointer and can carry no state, so the lines are gathered in
// a global, which the test clears before use.
std::vector<std::string> g_protobufErrors;
void KeepProtobufLine(google::protobuf::LogLevel level, const char*, int, const std::string& message) {
  if (level >= google::protobuf::LOGLEVEL_ERROR) g_protobufErrors.push_back(message);
}

// A string field holding bytes that are no UTF-8 parses and serializes, and
// each time the library logs one error naming the field, in the optimised
// build too.
TEST(RpcSchema, AStringFieldWithoutUtf8IsKeptWithOneErrorEachWay) {
  ReqHeader header;
  header.set_userid(std::string("u\xff\xfe", 3));
  g_protobufErrors.clear();
  // SetLogHandler returns the handler it replaces. That one is put back before the first
  // assertion, so a fatal failure cannot leave this one installed for later tests.
  google::protobuf::LogHandler* before = google::protobuf::SetLogHandler(&KeepProtobufLine);
  const std::string bytes = header.SerializeAsString();
  ReqHeader back;
  const bool parsed = back.ParseFromString(bytes);
  google::protobuf::SetLogHandler(before);
  EXPECT_TRUE(parsed);
  EXPECT_EQ(back.userid(), header.userid());
  // One line comes from serializing and one from parsing. The count is fatal, so an empty list
  // cannot pass the loop below unchecked.
  ASSERT_EQ(g_protobufErrors.size(), 2u);
  for (const std::string& line : g_protobufErrors) {
    // The log spells the field as the .proto does, userID, while the generated accessors are lower
    // case.
    EXPECT_NE(line.find("ReqHeader.userID"), std::string::npos) << line;
    EXPECT_NE(line.find("invalid UTF-8"), std::string::npos) << line;
  }
}

}  // namespace
