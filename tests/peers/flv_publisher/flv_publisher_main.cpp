// flv_publisher <file.flv> <rtmp-url> [sync_timestamp]: publishes the file
// in real time, with the sync time added to its metadata when given.
#include <cstdio>
#include <cstdlib>

#include "FlvPublisher.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <file.flv> <rtmp-url> [sync_timestamp]\n", argv[0]);
    return 2;
  }
  std::vector<qortest::FlvTag> tags;
  std::string error;
  if (!qortest::ReadFlvTags(argv[1], &tags, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (argc > 3 && !qortest::AddSyncTimestamp(&tags, std::strtod(argv[3], nullptr))) {
    std::fprintf(stderr, "no onMetaData in %s\n", argv[1]);
    return 1;
  }
  qortest::FlvPublisher publisher;
  if (!publisher.Connect(argv[2]) || !publisher.Send(tags, true)) {
    std::fprintf(stderr, "%s\n", publisher.error().c_str());
    return 1;
  }
  return 0;
}
