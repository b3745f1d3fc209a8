#!/usr/bin/env bash
# Runs real_sink_check (RealSinkCheck.cpp) against a private sound server of its own with a null
# sink, the way a sound card plays: the sink suspends after a second idle and wakes for a play.
# The server is PulseAudio, or with --server pipewire PipeWire with its PulseAudio server and its
# session manager (WirePlumber) under a D-Bus session of their own, as a default Debian desktop
# runs them.
# Usage: tests/playback/real-sink-check.sh [build folder (build/check)] [--server pulseaudio|pipewire]
#        [real_sink_check options]
# Needs the Debian packages pulseaudio, pulseaudio-utils and gstreamer1.0-pulseaudio, and for
# PipeWire pipewire, pipewire-pulse, wireplumber and dbus-daemon (root installs them here).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/check
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build=$1
  shift
fi
server_kind=pulseaudio
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = --server ] && [ $# -gt 1 ]; then
    server_kind=$2
    shift 2
  else
    args+=("$1")
    shift
  fi
done
case $server_kind in
  pulseaudio) needed=(pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio gstreamer1.0-tools) ;;
  pipewire) needed=(pipewire pipewire-pulse wireplumber dbus-daemon pulseaudio-utils gstreamer1.0-pulseaudio gstreamer1.0-tools) ;;
  *) echo "--server: pulseaudio or pipewire" >&2; exit 2 ;;
esac
check="$build/bin/real_sink_check"
[ -x "$check" ] || { echo "build $check first: ninja -C $build real_sink_check" >&2; exit 2; }

missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "install ${missing[*]} first" >&2
    exit 2
  fi
fi

dir=$(mktemp -d /tmp/korvantel-sound-XXXXXX)
mkdir -m 700 "$dir/runtime"
if [ "$server_kind" = pulseaudio ]; then
  socket=$dir/native
  cat > "$dir/default.pa" <<PA
load-module module-null-sink sink_name=null rate=48000 channels=2
set-default-sink null
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-suspend-on-idle timeout=1
PA
  HOME=$dir XDG_RUNTIME_DIR=$dir/runtime setsid pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disallow-exit --log-target=file:"$dir/server.log" &
else
  socket=$dir/runtime/pulse/native
  mkdir -p "$dir/config/pipewire/pipewire.conf.d"
  # The null sink suspends after a second idle.
  sed 's/@SUSPEND_SECONDS@/1/' tests/support/pipewire-null-sink.conf > "$dir/config/pipewire/pipewire.conf.d/null-sink.conf"
  env -i HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" PATH=/usr/bin:/bin \
    setsid dbus-run-session -- pipewire > "$dir/server.log" 2>&1 &
fi
server=$!
stop() {
  # The server's whole process group (PipeWire's are several).
  kill -- -"$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap stop EXIT
for _ in $(seq 100); do
  [ -S "$socket" ] && break
  sleep 0.1
done
[ -S "$socket" ] || { echo "the $server_kind server did not start" >&2; cat "$dir/server.log" >&2; exit 2; }
# PipeWire links streams once its session manager runs, which then makes the null sink the default.
for _ in $(seq 100); do
  PULSE_SERVER="unix:$socket" pactl get-default-sink 2>/dev/null | grep -qx null && break
  sleep 0.1
done

PULSE_SERVER="unix:$socket" "$check" "${args[@]}"
