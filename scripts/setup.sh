#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need.
# Idempotent: returns at once when everything is present.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ lld pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6svg6
    qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
    libsqlite3-dev libzip-dev zlib1g-dev libssl-dev libcurl4-openssl-dev
    libburn-dev libisofs-dev libisoburn-dev
    clang libclang-rt-14-dev
    libacl1-dev libsystemd-dev
    # tests: runners and real peers
    libgtest-dev libgmock-dev
    dbus dbus-x11
    python3 python3-pyftpdlib python3-aiosmtpd python3-openssl openssl
    7zip unzip zip xorriso acl sqlite3 rsync
    time
    locales
    poppler-utils fonts-dejavu-core desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests pin the German and the US number formats.
need_locales=()
for l in de_DE.UTF-8 en_US.UTF-8; do
    locale -a 2>/dev/null | grep -qi "^${l%%.*}.utf8$" || need_locales+=("$l")
done
if ((${#need_locales[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    for l in "${need_locales[@]}"; do
        $SUDO sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
    done
    $SUDO locale-gen >/dev/null
fi
echo "setup: all packages present"
