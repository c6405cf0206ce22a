#pragma once
// The user's stored camera, microphone, volume and speaker put into effect
// on the adapter's device managers and the media kit's shared output; and
// the teacher's recording stopped when the audio device changes in class.

namespace client {
namespace business {

// Runs on its caller's thread (renderer start, class entry); device call
// results are ignored.
void applyCurMediaSetting();
void StopRecordOnDeviceChange();

}  // namespace business
}  // namespace client
