#pragma once
// The pipe protocol's framing: JSON messages, each followed by a form feed,
// on a byte stream whose reads keep no message boundaries.

#include <cstddef>
#include <string>
#include <vector>

namespace liveqor {

inline constexpr char kFormFeed = '\f';
// The longest unfinished message one connection may hold; past it the
// connection is closed.
inline constexpr std::size_t kMaxPendingBytes = 1024 * 1024;

// One connection's reads, cut after their last form feed. What follows the
// last form feed waits for the reads that complete it.
class FormFeedCutter {
 public:
  explicit FormFeedCutter(std::size_t max_pending = kMaxPendingBytes) : max_pending_(max_pending) {}

  // Adds a read. `complete` receives every finished message, each still
  // followed by its form feed (empty when none finished). False when the
  // unfinished rest has grown past the limit; the cutter is then empty.
  bool Append(const char* data, std::size_t size, std::string& complete);
  std::size_t pending() const { return pending_.size(); }

 private:
  std::size_t max_pending_;
  std::string pending_;
};

// The non-empty pieces before each form feed, in order; text after the last
// form feed is not a piece.
std::vector<std::string> SplitPieces(const std::string& text);

// The text with the value of every "zudAppToken" key replaced by ***, at
// any level of JSON-in-a-JSON-string escaping, for the console.
std::string RedactClassToken(const std::string& text);

}  // namespace liveqor
