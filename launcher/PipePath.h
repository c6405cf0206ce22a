#pragma once
// Where a pipe name lives: pipes are Unix domain sockets here.

#include <string>

namespace liveqor {

// A name holding "/" is the socket's path as it stands; any other name is a
// socket of that name in the user's runtime folder. Empty when there is no
// usable runtime folder.
std::string PipeSocketPath(const std::string& name);

}  // namespace liveqor
