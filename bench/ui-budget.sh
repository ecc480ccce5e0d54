#!/usr/bin/env bash
# The UI's size and start-up budget in Chromium; see ui/e2e/budget.mjs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here/ui"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
npm run --silent build >/dev/null
node e2e/budget.mjs
