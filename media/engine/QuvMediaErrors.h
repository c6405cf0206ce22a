// Results of the media engine's exports, shared by every family.
#pragma once

constexpr int kQuvMediaOk = 0;
// QuvMedia_init_audio / QuvMedia_init_video: that engine already exists.
constexpr int kQuvMediaAlreadyCreated = 1;
// A null handle or pointer, a wrong channel id, a missing file or
// encryption sub-interface, a missing recorder; also the engine's failure.
constexpr int kQuvMediaRefused = -1;
// A sub-interface cannot be had, an engine cannot be made, no statistics
// collector, and several stubs.
constexpr int kQuvMediaNoPart = -99;
// An index out of range, or a DTMF key outside 0-9, '*', '#'.
constexpr int kQuvMediaIndexRange = -100;
// A zero width or height in a video send codec.
constexpr int kQuvMediaZeroVideoSize = -997;
// The engine the export needs has not been initialised.
constexpr int kQuvMediaNotInitialised = -998;
