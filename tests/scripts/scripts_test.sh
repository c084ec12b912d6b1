#!/usr/bin/env bash
# The set-up scripts themselves (run by CTest directly, not under Wine): scripts/run's exit
# status, the prefix template's recipe stamp and the main INI of a customer's device.
# Packages, the build and Wine are stood in for by commands early on PATH, so nothing is
# installed, built or booted; the virtual display is real.
# usage: scripts_test.sh <build tree>
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # <what> <command...>: passes when the command succeeds
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}

# Stand-ins: every package is installed, the build does nothing, wineboot leaves a registry.
stubs=$work/stubs
mkdir -p "$stubs"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$stubs/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$stubs/cmake"
printf '#!/bin/sh\nexit 0\n' >"$stubs/wine"
printf '#!/bin/sh\nexit 0\n' >"$stubs/wineserver"
printf '#!/bin/sh\ntouch "$WINEPREFIX/system.reg"\n' >"$stubs/wineboot"
chmod +x "$stubs"/*
export PATH=$stubs:$PATH
unset DISPLAY

# scripts/run with no program to start fails.
empty=$work/build
env VELMORA_BUILD="$empty" "$root/scripts/run" </dev/null >"$work/run.out" 2>&1
rc=$?
check "scripts/run without Velmora.exe exits non-zero (got $rc)" test "$rc" -ne 0
check "scripts/run says why" grep -q "Velmora.exe is not built" "$work/run.out"

# The template is prepared again when its recipe changed, and kept while it is the same.
template=$empty/wine/template
prepare() { (VELMORA_BUILD=$empty; source "$root/scripts/lib.sh"; velmora_prefix_template) >/dev/null 2>&1; }
check "run prepared a template" test -f "$template/.velmora-ready"
touch "$template/kept"
prepare
check "a template of the current recipe is kept" test -f "$template/kept"
: >"$template/.velmora-ready"  # as trees prepared by an earlier recipe have it
prepare
check "a template of an earlier recipe is prepared again" test ! -e "$template/kept"
check "... and is ready" test -s "$template/.velmora-ready"

# A customer's main INI: the model's default with CUSTOM_CODE set, UTF-16 with its mark.
default=$build/bin/LP5120_default.INI
check "the model's default INI is built" test -f "$default"
for code in QZ JW '&1' '\1' '_D'; do
  ini=$work/Velmora.INI
  rm -f "$ini"
  (source "$root/scripts/lib.sh"; velmora_customer_ini "$default" "$ini" "$code")
  check "customer $code: written" test -f "$ini"
  check "customer $code: byte-order mark" test "$(head -c2 "$ini" | od -An -tx1 | tr -d ' ')" = fffe
  iconv -f UTF-16 -t UTF-8 "$default" >"$work/default.txt"
  iconv -f UTF-16 -t UTF-8 "$ini" >"$work/customer.txt" 2>/dev/null
  check "customer $code: only the code differs" test \
    "$(diff "$work/default.txt" "$work/customer.txt" | grep '^[<>]' | tr -d '\r')" = \
    "$(printf '< CUSTOM_CODE=\n> CUSTOM_CODE=%s' "$code")"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
