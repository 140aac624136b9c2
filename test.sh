#!/usr/bin/env bash
# Sets Paperlark up and runs every test layer: host unit tests, interface
# unit tests, browser tests in Chromium and desktop tests of the real
# program under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
scripts/setup.sh
. scripts/node-env.sh  # the Node.js set-up uses, when the system's is too old

echo "== host unit tests"
ctest --test-dir build/native --output-on-failure -j2 --timeout 300

cd web
echo "== interface lint"
npm run --silent lint
echo "== interface unit tests"
npm test --silent
echo "== browser tests"
npm run --silent test:browser
echo "== desktop tests"
npm run --silent test:desktop
