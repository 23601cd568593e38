#!/usr/bin/env bash
# Installs the Debian packages Kivora needs when any is missing, and packages named as arguments.
# With --programs only what building and running the programs takes; without it the test tools too.
set -euo pipefail

PROGRAMS_ONLY=0
if [ "${1:-}" = "--programs" ]; then
  PROGRAMS_ONLY=1
  shift
fi

# Building and running kivora and kivora-cli.
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libxml2-dev libicu-dev zlib1g-dev libzip-dev libsqlite3-dev mdbtools-dev
  # the client library of the shared plan and case databases
  libpq-dev
  libfmt-dev libcli11-dev nlohmann-json3-dev
  qt6-base-dev qt6-translations-l10n
  # the manual viewer: page view, contents and search of the PDF manual
  qt6-pdf-dev
  # the Japanese font of the windows and of the manual the build lays out
  fonts-noto-cjk
  # mail: the SMTP client and the desktop's secret store for the password
  libcurl4-openssl-dev qtkeychain-qt6-dev
)
# Building and running the tests, benchmarks and fuzz targets.
TEST_PACKAGES=(
  clang libclang-rt-14-dev libxml2-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  # the PostgreSQL server the database tests start
  postgresql
  # independent readers of the workbooks and PDF files the tests write
  python3-openpyxl gnumeric libreoffice-calc-nogui poppler-utils
  # the loopback SMTP server of the mail tests and the command that makes its test certificate
  python3-aiosmtpd openssl
)
[ "$PROGRAMS_ONLY" -eq 1 ] || PACKAGES+=("${TEST_PACKAGES[@]}")
# Callers may ask for more (the screenshots ask for a virtual X server).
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
