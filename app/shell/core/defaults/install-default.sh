#!/bin/sh
# Writes one default INI file for the program's folder: the version filled in,
# Windows line ends, UTF-16LE with a byte-order mark (so that texts the program
# writes into the copy later keep every character).
# usage: install-default.sh <source> <target> <version>
set -eu
src=$1; dst=$2; ver=$3
tmp=$dst.tmp.$$
printf '\377\376' > "$tmp"
sed -e "s/@VELMORA_VERSION@/$ver/g" -e 's/\r$//' -e 's/$/\r/' "$src" | iconv -f UTF-8 -t UTF-16LE >> "$tmp"
mv -f "$tmp" "$dst"
