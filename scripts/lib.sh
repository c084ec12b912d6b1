# Shared set-up of scripts/test and scripts/run: packages, build, Wine prefix template.
# Sourced, not run.

VELMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELMORA_BUILD=${VELMORA_BUILD:-$VELMORA_ROOT/build}
VELMORA_JOBS=${VELMORA_JOBS:-$(nproc)}

velmora_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev cmake make googletest
  wine wine64 xvfb xauth x11-utils imagemagick python3 fonts-dejavu-core fonts-liberation2
)

say() { printf '==> %s\n' "$*" >&2; }

# Installs from Debian's archive whatever of the above is missing.
velmora_install() {
  local missing=() p
  for p in "${velmora_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing: ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

velmora_build() {
  say "configuring and building in $VELMORA_BUILD"
  cmake -S "$VELMORA_ROOT" -B "$VELMORA_BUILD" \
        -DCMAKE_TOOLCHAIN_FILE="$VELMORA_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$VELMORA_BUILD" -j "$VELMORA_JOBS"
}

# The main INI of a device of customer <code>: the model's shipped default (UTF-16 with
# its byte-order mark, as the program keeps it) with [PROJECT] CUSTOM_CODE=<code>.
# usage: velmora_customer_ini <model's default INI> <target> <code>
velmora_customer_ini() {
  python3 - "$@" <<'EOF'
import re, sys
source, target, code = sys.argv[1:]
with open(source, encoding="utf-16", newline="") as f:
    text = f.read()
text, n = re.subn(r"(?m)^CUSTOM_CODE=[^\r\n]*", lambda m: "CUSTOM_CODE=" + code, text)
if n != 1:
    sys.exit("%s: no single CUSTOM_CODE line" % source)
with open(target, "w", encoding="utf-16", newline="") as f:
    f.write(text)
EOF
}

# Wine's environment for everything the scripts start: our prefix, never the user's.
velmora_wine_env() {
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;powrprof,wlanapi=n,b"
  export WINEARCH=win64
}

# A prepared prefix that every run clones (tests/wine-run); made once per build tree and
# made again when this recipe changes (its stamp in .velmora-ready is the recipe's hash).
velmora_prefix_template() {
  local template=$VELMORA_BUILD/wine/template
  local stamp
  stamp=$(declare -f velmora_prefix_template | sha1sum | cut -d' ' -f1)
  if [ -f "$template/.velmora-ready" ] && [ "$(cat "$template/.velmora-ready")" = "$stamp" ]; then
    return 0
  fi
  say "preparing the Wine prefix template"
  rm -rf "$template"
  mkdir -p "$template"
  velmora_wine_env
  (
    export WINEPREFIX=$template
    "$VELMORA_ROOT/tests/with-display" sh -c '
      wineboot -u </dev/null >/dev/null 2>&1
      wineserver -w
      # Every program runs in a virtual desktop: windows raise and keys follow the foreground.
      wine reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null 2>&1
      wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null 2>&1
      # The pages are laid out for Arial, which Wine lacks: Liberation Sans has its widths
      # (regular and bold) and answers to the name "Arial" (without it GDI falls back on a
      # face chosen by the pitch family, and DejaVu Sans where that is all there is).
      # What it lacks (the degree Celsius sign) comes from DejaVu Sans.
      wine reg add "HKCU\\Software\\Wine\\Fonts\\Replacements" /v Arial /d "Liberation Sans" /f >/dev/null 2>&1
      wine reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink" \
        /v "Liberation Sans" /t REG_MULTI_SZ /d "DejaVuSans.ttf,DejaVu Sans" /f >/dev/null 2>&1
      wineserver -w' </dev/null >/dev/null 2>&1
  )
  [ -f "$template/system.reg" ] || { say "wineboot did not create a prefix"; return 1; }
  echo "$stamp" >"$template/.velmora-ready"
}
