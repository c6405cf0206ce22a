// Runs the signalling test server by hand:
//   signal_server [--no-echo] [--split] [--login] [--until-killed]
// Prints the port it listens on, then serves until standard input closes
// (with --until-killed, until it is killed). --login accepts every sign-in.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <unistd.h>

#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "login/UserAuthResp.pb.h"

int main(int argc, char** argv) {
  qorpeer::SignalServer server;
  bool until_killed = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-echo") == 0) {
      server.SetEchoKeepAlive(false);
    } else if (std::strcmp(argv[i], "--split") == 0) {
      server.SetSplitWrites(true);
    } else if (std::strcmp(argv[i], "--login") == 0) {
      auth::UserAuthRespInner answer;
      answer.set_authstate(0);
      answer.set_connectorid("c-1");
      qorpeer::AnswerRule login;
      login.payload = vantor::proto::EncodeDelimited(answer);
      server.SetRule(20, login);
    } else if (std::strcmp(argv[i], "--until-killed") == 0) {
      until_killed = true;
    } else {
      std::fprintf(stderr, "usage: %s [--no-echo] [--split] [--login] [--until-killed]\n", argv[0]);
      return 2;
    }
  }
  if (!server.Start()) {
    std::perror("signal_server");
    return 1;
  }
  std::printf("listening 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);
  while (until_killed) pause();
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Stop();
  return 0;
}
