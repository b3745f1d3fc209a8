#!/usr/bin/env bash
# Runs real_sink_check (RealSinkCheck.cpp) against a private PulseAudio server of its own with a
# null sink, the way a sound card plays: the sink suspends after a second idle and wakes for a play.
# Usage: tests/playback/real-sink-check.sh [build folder (build/check)] [real_sink_check options]
# Needs the Debian packages pulseaudio, pulseaudio-utils and gstreamer1.0-pulseaudio (root installs
# them here).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/check}
[ $# -gt 0 ] && shift
check="$build/bin/real_sink_check"
[ -x "$check" ] || { echo "build $check first: ninja -C $build real_sink_check" >&2; exit 2; }

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null || ! gst-inspect-1.0 pulsesink >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio gstreamer1.0-tools >/dev/null
  else
    echo "install pulseaudio, pulseaudio-utils and gstreamer1.0-pulseaudio first" >&2
    exit 2
  fi
fi

dir=$(mktemp -d /tmp/korvantel-pulse-XXXXXX)
mkdir -m 700 "$dir/runtime"
cat > "$dir/default.pa" <<PA
load-module module-null-sink sink_name=null rate=48000 channels=2
set-default-sink null
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-suspend-on-idle timeout=1
PA
HOME=$dir XDG_RUNTIME_DIR=$dir/runtime pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --disallow-exit --log-target=file:"$dir/pulseaudio.log" &
server=$!
stop() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap stop EXIT
for _ in $(seq 100); do
  [ -S "$dir/native" ] && break
  sleep 0.1
done
[ -S "$dir/native" ] || { echo "the PulseAudio server did not start" >&2; cat "$dir/pulseaudio.log" >&2; exit 2; }

PULSE_SERVER="unix:$dir/native" "$check" "$@"
