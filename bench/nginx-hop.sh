#!/usr/bin/env bash
# Requests per second through the shipped nginx site to two instances against one instance
# reached directly, and an instance's memory under that load (bench/nginx-hop.mjs).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: nginx-hop.sh BUILD}" && pwd)"
VELMORA_SERVICE_BIN="$build/bin/velmora-service" node "$here/bench/nginx-hop.mjs"
