// Runs the signalling test server by hand:
//   signal_server [--no-echo] [--split]
// Prints the port it listens on, then serves until standard input closes.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "SignalServer.h"

int main(int argc, char** argv) {
  qorpeer::SignalServer server;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-echo") == 0) {
      server.SetEchoKeepAlive(false);
    } else if (std::strcmp(argv[i], "--split") == 0) {
      server.SetSplitWrites(true);
    } else {
      std::fprintf(stderr, "usage: %s [--no-echo] [--split]\n", argv[0]);
      return 2;
    }
  }
  if (!server.Start()) {
    std::perror("signal_server");
    return 1;
  }
  std::printf("listening 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Stop();
  return 0;
}
