#pragma once
// Library error numbers as event codes: FFmpeg's own tagged errors get the
// pusher's codes, any other value below -1999 becomes -1999, and system
// error numbers pass as their negative values.

namespace nimboLivePusher {

int MapError(int avError);

}  // namespace nimboLivePusher
