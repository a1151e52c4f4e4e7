# Shared by the scripts that build a Windows copy of a Debian library: fetches the Debian source
# package of the version installed here, unpacks it and applies Debian's patches, so the Windows
# build runs the same code as the Linux one.
# Usage (after sourcing): fetch_debian_source SOURCE_PACKAGE VERSION WORK_DIR, which unpacks
# into WORK_DIR/source and sets source_version to the version it found.

fetch_debian_source() {
    local package=$1 version=$2 work=$3
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    local source_list=/etc/apt/sources.list.d/vesk-deb-src.sources
    if [ ! -f "$source_list" ]; then
        "${sudo_cmd[@]}" tee "$source_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    fi
    "${sudo_cmd[@]}" apt-get update -qq -o Dir::Etc::sourcelist="$source_list" \
        -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0 >&2
    chmod 755 "$work"
    # A stable update may be missing from the source mirror while its binaries are installed;
    # the release it updates is then the closest source there is.
    source_version=$version
    if ! (cd "$work" && apt-get source --download-only "$package=$version" >/dev/null 2>&1); then
        source_version=${version%%+deb*}
        echo "warning: no source of $package $version, using $source_version" >&2
        rm -f "$work"/*
        (cd "$work" && apt-get source --download-only "$package=$source_version" >/dev/null)
    fi
    # dpkg-source unpacks both source formats and applies Debian's changes to the upstream files.
    local upstream="$work/source"
    dpkg-source --no-check -x "$work/${package}_"*.dsc "$upstream" >/dev/null
}
