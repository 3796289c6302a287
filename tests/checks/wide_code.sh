#!/usr/bin/env bash
# Fails when a function of the program outside the code it runs only after checking the processor
# holds a VEX-encoded instruction (AVX and later). The program targets plain x86-64; a template
# instantiated in a file built for AVX2 could otherwise be the copy the linker keeps for everyone.
set -euo pipefail
program=${1:?program file}
case "$(uname -m)" in x86_64|amd64) ;; *) echo "not an x86-64 build: nothing to check"; exit 0 ;; esac
command -v objdump >/dev/null || { echo "objdump is missing (binutils)"; exit 1; }
# The code chosen at run time, by mangled name: the language model's kernels, the cosine kernel,
# the sprite blend's AVX2 row, and dlib's AVX2 build with the two functions that call it.
allowed='^_ZZ?NK?(9LmKernels|12CosineKernel7dotAvx2|16plivet_wide_dlib|16FaceDetectorWide6search|16FaceDetectorWide7resized|11SpriteBlend12_GLOBAL__N_17rowAvx2)'
found=$(objdump -d --no-show-raw-insn "$program" | awk -v allowed="$allowed" '
  /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
  /\tv[a-z0-9]+[ \t]/ || /%ymm/ {
    if (name != "" && !(name in seen)) { seen[name] = 1; if (name !~ allowed) print name }
  }')
if [ -n "$found" ]; then
  echo "VEX-encoded code outside the run-time-chosen functions of $program:"
  echo "$found" | c++filt | head -50
  exit 1
fi
echo "only run-time-chosen functions of $program use AVX instructions"
