#!/usr/bin/env bash
# Runs the scenario under a virtual X server; the screenshots of every step go to the artifacts
# folder given.
set -euo pipefail
scenario=${1:?scenario binary}
out=${2:?artifacts folder}
mkdir -p "$out"
export PLIVET_SCENARIO_ARTIFACTS=$out
exec xvfb-run -a -s "-screen 0 1440x900x24" "$scenario"
