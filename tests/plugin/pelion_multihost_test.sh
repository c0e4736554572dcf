#!/usr/bin/env bash
# Multi-host chat test: the development server with its chat service, and
# three hosts each running a headless client that starts the chat plugin
# from its Plugin folder; every host is a network namespace of its own (its
# own 127.0.0.1:6918 plugin port), linked by a bridge in a hub namespace.
# The plugins join the chat network and link to each other; a chat post
# typed into one plugin (its standard input, which it shares with its
# client) must show in the output of the two others.
#
#   pelion_multihost_test.sh PROGRAM_DIR SOURCE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (not root, or no namespaces).
set -uo pipefail
program="${1:?program folder}"
source="${2:?source folder}"

# shellcheck source=../support/netns_test_lib.sh
. "$(dirname "$0")/../support/netns_test_lib.sh"
tag="pm$$"
netns_require "$tag"
netns_start
netns_star "${tag}h" "${tag}s=10.214.0.1" "${tag}c1=10.214.0.11" "${tag}c2=10.214.0.12" "${tag}c3=10.214.0.13"

ip netns exec "${tag}s" "$program/orva_server" --bind 10.214.0.1 --admin-port 0 --region-interval 0 \
  --chat-port 5910 --keys "$source/devnet/keys" >"$work/server.log" 2>&1 &
pids+=($!)
sleep 1

chat_joins() { grep -c 'chat: .*joined (area' "$work/server.log"; }
# Each host: a client folder with the plugin in Plugin/, a region of its
# own; no router asked for a port mapping (--no-upnp, handed on to the
# plugin). The standard input of the pair is a pipe the test writes to.
areas=([1]=250 [2]=460 [3]=600)
declare -A input
for n in 1 2 3; do
  folder="$work/client$n"
  mkdir -p "$folder/Plugin"
  cp "$program/Pelion_Client" "$folder/Plugin/"
  printf '[Connection/接続]\r\nUse_UPnP=0\r\n[Area/地域]\r\nArea_Code=%s\r\n' "${areas[n]}" |
    iconv -f UTF-8 -t CP932 >"$folder/Orva_Client.ini"
  mkfifo "$work/input$n"
  ip netns exec "${tag}c$n" "$program/Orva_Client" --headless --log-stdout --no-upnp --folder "$folder" \
    --servers 10.214.0.1 <"$work/input$n" >"$work/client$n.log" 2>&1 &
  pids+=($!)
  exec {fd}>"$work/input$n"
  input[$n]=$fd
  # One after the other, so that later plugins find earlier ones.
  for _ in $(seq 1 100); do
    [ "$(chat_joins)" -ge "$n" ] && break
    sleep 0.2
  done
  [ "$(chat_joins)" -ge "$n" ] || fail "plugin $n did not join the chat network"
  grep -q "プラグイン Pelion情報共有プラグイン と接続しました。" "$work/client$n.log" ||
    fail "plugin $n is not attached to its client"
done
linked=$(grep -c 'chat: .*joined (area [0-9]*, [1-9][0-9]* linked)' "$work/server.log")
[ "$linked" -ge 2 ] || fail "the later plugins joined without links to the earlier ones"
sleep 2

# post FROM TEXT: typed into plugin FROM; every other plugin must show it.
post() {
  echo "$2" >&"${input[$1]}"
  for n in 1 2 3; do
    [ "$n" = "$1" ] && continue
    for _ in $(seq 1 50); do
      grep -q "^チャット 地震津波 .*: $2\$" "$work/client$n.log" && break
      sleep 0.2
    done
    grep -q "^チャット 地震津波 .*: $2\$" "$work/client$n.log" || fail "plugin $n did not show \"$2\" from plugin $1"
  done
}
post 1 "揺れを感じました(1-$$)"
post 3 "こちらも揺れました(3-$$)"
# Each post is shown once, with its sender's region.
for n in 2 3; do
  [ "$(grep -c "揺れを感じました(1-$$)" "$work/client$n.log")" = 1 ] || fail "plugin $n showed the post more than once"
done
grep -q "^チャット 地震津波 福岡.*: こちらも揺れました(3-$$)\$" "$work/client1.log" ||
  fail "the region of plugin 3 is not shown: $(grep こちらも "$work/client1.log")"
echo "PASS: three client + plugin hosts; posts from one plugin showed once in the two others"
