#!/usr/bin/env bash
# Builds the media engine's fuzz targets with clang (libFuzzer, ASan and
# UBSan) and runs each for a bounded time over a copy of its seed corpus:
# the video RTP payload readers, the channels' RTCP and RTP header readers,
# a voice channel's receive path (plain and SRTP, RTCP and NACKs) and the
# live engine's AV cache decoding AAC frames a peer chose. Not part of the
# test suite.
#   scripts/fuzz-media.sh [seconds per target]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" vantor_rtp_video vantor_rtcp vantor_voice_receive aac_frames
