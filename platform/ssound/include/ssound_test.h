#pragma once
// Test controls of the speech-evaluation engine, process-wide: how the next
// requests behave, and what the engines saw.

#include <chrono>

namespace ssound_test {

struct Controls {
  std::chrono::milliseconds delay{0};  // between the stop and the result
  bool withhold = false;     // results wait for ReleaseWithheld
  bool duplicate = false;    // every result comes twice
  bool foreign_id = false;   // results carry another request's id
  bool early_result = false; // the first feed of a request brings a result
  bool refuse_start = false;
  bool fail_stop = false;
};

void SetControls(const Controls& controls);
// Back to the defaults.
void Reset();
// Gives every withheld result now.
void ReleaseWithheld();
// Engines made and not yet deleted.
int LiveEngines();
// Stops seen since the last Reset, and waiting for a count of them.
int Stops();
bool WaitForStops(int count, std::chrono::milliseconds limit);
// Results handed to a result function, and returned from it, since the
// last Reset.
int ResultsGiven();

}  // namespace ssound_test
