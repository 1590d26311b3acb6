#!/usr/bin/env bash
# Installs with apt-get what a fresh Debian 12 machine lacks to build and test Galley.
set -euo pipefail
packages=(build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld  # lld links the tests
          libgtest-dev libbenchmark-dev zlib1g-dev libpixman-1-dev libcairo2-dev libpng-dev
          libpolyclipping-dev liblcms2-dev libtiff-dev libfreetype-dev libharfbuzz-dev
          fonts-dejavu-core fonts-liberation2 fonts-urw-base35 libhyphen-dev hyphen-en-us libicu-dev python3
          netpbm imagemagick libwmf-bin  # the PICT and metafile tests compare with these
          libtiff-tools  # tiffcp writes the raster reader's test files and fuzz seeds
          libharfbuzz-bin pango1.0-tools  # hb-shape and pango-view
          libpango1.0-dev  # Pango in process, the composition benchmark's peer
          libxml2-dev libxml2-utils  # the XML documents of output-setting sets; xmllint checks them
          ghostscript  # runs the PostScript that printing writes, in the tests
          potrace libpotrace-dev epstool  # the mask tracer's peer and its test pictures
          psutils  # psselect takes one page of a printed job by its comments, in the tests
          libx11-dev libxtst-dev  # the program's real windows; XTEST drives them in the tests
          xvfb  # the real-window tests start their own X server
          libcups2-dev  # the system's printers are CUPS destinations
          locales)  # de_DE.UTF-8 (below): the PostScript writer's numbers are tested under it
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  # sudo resets the environment: the setting goes through env so that no package asks.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
# A locale that writes decimal commas, under which the PostScript writer must still write
# decimal points.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
