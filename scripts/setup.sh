#!/usr/bin/env bash
# Installs the tools zolt needs to build and test, when they are missing.
# Debian or Ubuntu: uses apt-get, through sudo when not run as root.
set -euo pipefail

# command to look for -> Debian package that provides it
# (man and groff check the man page; dpkg-shlibdeps names the .deb's dependencies;
# pkg-config finds the line editor)
declare -A tool_pkg=(
  [cmake]=cmake [g++]=g++ [make]=make [flex]=flex [bison]=bison [python3]=python3
  [man]=man-db [groff]=groff-base [dpkg-shlibdeps]=dpkg-dev
  [pkg-config]=pkg-config
)
# header or CMake file to look for -> Debian package
declare -A file_pkg=(
  [/usr/include/gtest/gtest.h]=libgtest-dev
  [/usr/include/gmock/gmock.h]=libgmock-dev
  [/usr/include/benchmark/benchmark.h]=libbenchmark-dev
  [/usr/include/histedit.h]=libedit-dev
)

missing=()
for tool in "${!tool_pkg[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("${tool_pkg[$tool]}")
done
for file in "${!file_pkg[@]}"; do
  [ -e "$file" ] || missing+=("${file_pkg[$file]}")
done
# Extra packages a caller asks for (the benchmark peers, say), when absent.
for pkg in "$@"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done

[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "zolt setup: these packages are missing and neither root nor sudo is available:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "zolt setup: no apt-get on this system; install these packages (Debian names):" >&2
  echo "  ${missing[*]}" >&2
  exit 1
fi

echo "zolt setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! { "${as_root[@]}" apt-get update -qq &&
       "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
  echo "zolt setup: apt-get failed; install these packages by hand:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi
