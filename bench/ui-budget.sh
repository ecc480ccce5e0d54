#!/usr/bin/env bash
# The UI's size and start-up budget in Chromium; see ui/e2e/budget.mjs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here/ui"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
# A build of its own, so ui/dist (which the program embeds and the tests serve) is left alone.
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
npx vite build --outDir "$out" --emptyOutDir >/dev/null
UI_BUDGET_DIST="$out" node e2e/budget.mjs
