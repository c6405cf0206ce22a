#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the test peers need.
# The one list of packages; safe to run again.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # protobuf
  protobuf-compiler libprotobuf-dev python3-protobuf
  # signalling SDK
  uuid-dev zlib1g-dev libminizip-dev libevent-dev libspdlog-dev libfmt-dev libssl-dev
  unzip
  libcjson-dev  # callback JSON of the request families
  libtinyxml-dev libjsoncpp-dev  # server address and error-code files, access-server answer
  # whiteboard
  libclang-rt-dev  # libFuzzer, for scripts/fuzz-whiteboard.sh
  # images, glyphs and GL: Mesa's GLX under Xvfb, GLEW, and the fonts the tests use
  libpng-dev libjpeg62-turbo-dev libfreetype-dev libglew-dev libgl-dev libx11-dev
  libgl1-mesa-dri libglx-mesa0 xvfb fonts-dejavu-core fonts-wqy-zenhei
  # whiteboard engine: fallback glyphs of text found through fontconfig
  libfontconfig1-dev
  # PDF saves (and pdfinfo that reads them back in the tests), JSON of images sent
  libhpdf-dev poppler-utils libcjson-dev
  # UI kit, launchers and their platform layers
  libtinyxml-dev liblog4cplus-dev libjsoncpp-dev libcurl4-openssl-dev libminizip-dev zlib1g-dev
  libcpp-httplib-dev libssl-dev openssl unzip
  # launchers (QorClient, LiveQor)
  libuv1-dev libcxxopts-dev libjsoncpp-dev
  media-types  # MIME types of the browser layer
  # browser engine of the kit's browser layer: WebKitGTK (GTK 3), TLS for it, and the
  # pages' fonts; xdotool drives real mouse input in the browser tests
  libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev glib-networking xvfb xdotool
  libgdk-pixbuf-2.0-dev  # the screen-capture tests read saved pictures back
  # media
  # AMR-NB voice messages, and ffprobe that reads the files back in the tests
  libopencore-amrnb-dev ffmpeg
  # sdkcore
  libsqlite3-dev  # the signalling SDK's local database file
  # file-server client: proxies its tests tunnel through, and nginx serving downloads
  microsocks tinyproxy
  # call media proxy: the SOCKS5 UDP relay (danted) of its tests
  dante-server
  # STUN codec and P2P path: STUN servers of their tests (stund, coturn)
  stun-server coturn
  # file-server client: nginx serves the media downloads (200, 206, TLS) of its tests
  nginx
  # media engine: voice codecs (Opus, G.729)
  libopus-dev libbcg729-dev
  # media engine: H.264 encoder and decoder (x264, libavcodec)
  libx264-dev libavcodec-dev libavutil-dev
  # player kit: resampling (libswresample), demuxing (libavformat) and picture scaling (libswscale)
  libswresample-dev libavformat-dev libswscale-dev
  # media engine: the camera's watermark filter graph (libavfilter)
  libavfilter-dev
  # media engine: recording files (MP4 or FLV through libavformat, AAC audio
  # converted by libswresample)
  libavformat-dev libswresample-dev
  # media engine: the recorder's screen grabs (XShm, RandR monitors, XFixes cursor)
  libxext-dev libxrandr-dev libxfixes-dev
  # pages' plug-ins: their tool cursors over the element (ARGB X cursors)
  libxcursor-dev
  # media engine: desktop share's tests move the pointer through XTest
  libxtst-dev
  # media engine: SRTP of the voice and video channels
  libsrtp2-dev
  # media engine: the network estimate (libiperf) and its test server (iperf3)
  libiperf-dev iperf3
  # live engine: RTMP test peer (nginx's RTMP module), AAC decoding (FAAD2)
  libnginx-mod-rtmp libfaad-dev
  # live play: the test publisher that adds a sync time to an FLV (librtmp)
  librtmp-dev
  # live pusher: FFmpeg's capture devices (x11grab) under its own input formats
  libavdevice-dev
  # network-state tests: routes changed in a private network namespace (ip)
  iproute2
  # kit business bridge: the leave-step wait (APR condition and mutex)
  libapr1-dev

  # media engine: VP8 (libvpx), colour conversion and scaling (libyuv), JPEG snapshots
  libvpx-dev libyuv-dev libjpeg62-turbo-dev
  # course share: local database (SQLite) and its command-line shell for tests
  libsqlite3-dev sqlite3
  # media engine: the channels' voice changer (SoundTouch)
  libsoundtouch-dev
  # RTMP live kit: the streamer's H.264 encoder (OpenH264)
  libopenh264-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
