// protoTypes under which the server pushes (envelopes without a client
// number). Auth state and conference notifications keep their own road;
// the others are agreed with the server here.
#pragma once

namespace vantor::push {

constexpr int kAuthState = 6;
constexpr int kConferenceNotification = 31;
constexpr int kIpTransfer = 2;
constexpr int kIpUpdate = 3;
constexpr int kIpSpeedTest = 4;
constexpr int kLogUpload = 7;
constexpr int kMultiDeviceState = 11;
constexpr int kPublishPresence = 12;
constexpr int kSipCommand = 59;
constexpr int kPublishPresenceRx = 70;
constexpr int kMcmMessage = 126;
constexpr int kChatroomFirst = 159;
constexpr int kChatroomLast = 169;
constexpr int kMessageVersion = 1127;
constexpr int kMessage = 1129;

}  // namespace vantor::push
