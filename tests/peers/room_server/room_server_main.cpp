// Runs the whiteboard room test server by hand:
//   room_server [--version TEXT]
// Serves one room core on its TCP listener and, through the signalling test
// server's route hook, on module 32. Prints both ports, then serves until
// standard input closes.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "RoomCore.h"
#include "RoomRoute.h"
#include "RoomServer.h"
#include "SignalServer.h"

int main(int argc, char** argv) {
  qorpeer::RoomCore core;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
      core.SetVersion(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--version TEXT]\n", argv[0]);
      return 2;
    }
  }
  qorpeer::RoomServer tcp;
  qorpeer::SignalServer signal;
  qorpeer::RoomRoute route(signal, core);
  tcp.AttachCore(&core);
  if (!tcp.Start() || !signal.Start()) {
    std::perror("room_server");
    return 1;
  }
  std::printf("room 127.0.0.1:%u\nsignalling 127.0.0.1:%u\n", tcp.port(), signal.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  tcp.Stop();
  signal.Stop();
  return 0;
}
