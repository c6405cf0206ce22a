#include "native/V8IMSDKEvents.h"

namespace client {

// The group-event translations come with their own change; until then the
// SDK finds the slots filled and the events go nowhere.
void sonSendGroupMessage(unsigned int, int, const _QuvMessage*) {}
void sonReceiveMessage(const _QuvMessage*) {}
void sonCreateGroup(unsigned int, int, const _QuvGroupDetailInfo*) {}
void sonDismissGroup(unsigned int, int, const char*) {}
void sonQuitGroup(unsigned int, int, const char*) {}
void sonJoinGroup(unsigned int, int, const char*) {}
void sonQueryOwnGroup(unsigned int, int, int, const _QuvGroupSimpleInfo*) {}
void sonQueryGroupDetail(unsigned int, int, const _QuvGroupDetailInfo*) {}
void sonQueryGroupMemberDetail(unsigned int, int, const _QuvGroupMemberDetail*) {}
void sonQueryGroupMember(unsigned int, int, const char*, int, const _GroupMember*) {}
void sonDeleteGroupMember(unsigned int, int, const char*, const char*) {}
void sonForbidMemberSpeakGroup(unsigned int, int, const char*, const char*, int, const char*) {}
void sonReceiveGroupNoticeMessage(const _GroupNoticeMessage*) {}
void sonSetGroupMemberRole(unsigned int, int) {}

}  // namespace client
