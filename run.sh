#!/usr/bin/env bash
# Sets Paperlark up (first time: packages and build) and starts it on the
# given files.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
exec "$root/build/native/paperlark" "$@"
