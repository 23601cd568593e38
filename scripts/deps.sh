#!/usr/bin/env bash
# Installs the Debian packages Kivora needs to build and test, when any is missing; packages
# named as arguments too.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libxml2-dev libxml2-utils libicu-dev zlib1g-dev libzip-dev libsqlite3-dev mdbtools-dev
  # the shared plan and case databases: the client library, and the server the tests start
  libpq-dev postgresql
  libfmt-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n
  # mail: the SMTP client and the desktop's secret store for the password
  libcurl4-openssl-dev qtkeychain-qt6-dev
  # independent readers of the workbooks and PDF files the tests write
  python3-openpyxl gnumeric libreoffice-calc-nogui poppler-utils
  # a font with the Japanese texts that the PDF tests read back from the pages
  fonts-noto-cjk
  # the loopback SMTP server of the mail tests and the command that makes its test certificate
  python3-aiosmtpd openssl
)
# Callers may ask for more (the editor asks for a Japanese font).
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
