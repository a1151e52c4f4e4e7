#!/usr/bin/env bash
# Installs the Debian 12 packages the station needs to build, run and test.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins
    nlohmann-json3-dev libcpp-httplib-dev libserialport-dev libpcre2-dev
    libgtest-dev libgmock-dev libbenchmark-dev desktop-file-utils
    xvfb xauth trayer xdotool x11-utils imagemagick
    fonts-wqy-zenhei clang-format clang libclang-rt-14-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 nsis locales
    patch xz-utils wine32:i386
    python3 wrk nginx curl
    prometheus prometheus-node-exporter iproute2
)

ensure_locale() {
    # Wine takes the Windows ANSI code page from the locale: zh_CN.UTF-8 gives 936 (GBK).
    locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' && return 0
    "${sudo_cmd[@]}" sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo_cmd[@]}" locale-gen >/dev/null
}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# 32-bit Wine runs the x86 Windows tests; it comes from Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
# nginx is only the yardstick of bench/http_vs_nginx.sh, and Prometheus and its node exporter
# only serve the monitoring tests; each runs private instances of its own: the system service
# that installing the package starts is stopped and kept from starting again.
quiet_system_service() {
    local service=$1
    [[ " ${missing[*]} " == *" $service "* && -x /etc/init.d/$service ]] || return 0
    "${sudo_cmd[@]}" "/etc/init.d/$service" stop >/dev/null 2>&1 || true
    "${sudo_cmd[@]}" update-rc.d "$service" disable >/dev/null 2>&1 || true
    if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
        "${sudo_cmd[@]}" systemctl disable --now "$service" >/dev/null 2>&1 || true
    fi
}

ensure_locale
for service in nginx prometheus prometheus-node-exporter; do
    quiet_system_service "$service"
done
"$(dirname "$0")/install-cross-httplib.sh"
"$(dirname "$0")/install-cross-pcre2.sh"
