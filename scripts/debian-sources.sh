# Sourced by scripts/build-windows.sh and scripts/package-windows.sh, with
# $work set to the cache's work area and log() defined: fetch_source unpacks
# Debian's source package of a library in $work/src, through apt-get alone,
# from the Debian archive that the machine installs from (deb-src entries
# made from its own apt sources by scripts/debian-source-entries.py), with a
# private list and state directory in $work/apt; the machine's own apt
# sources are not touched. The caller holds the cache's lock.
# shellcheck shell=bash

apt_dir=$work/apt
src_dir=$work/src
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$src_dir"
apt_private() {
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State="$apt_dir/state" -o Dir::Cache="$apt_dir/cache" \
    -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User="$(id -un)" "$@"
}

apt_cache_private() {
  apt-cache -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State="$apt_dir/state" -o Dir::Cache="$apt_dir/cache" \
    -o Dir::State::status=/var/lib/dpkg/status "$@"
}
# Once per run of this script, and only when a source is fetched (fetch_source
# runs in a subshell, where a failed command does not end the script: each
# step is checked): the deb-src entries of the archive that the machine
# installs from, then the private index.
apt_update_once() {
  [ ! -f "$apt_dir/updated.$$" ] || return 0
  rm -f "$apt_dir"/updated.*
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME") &&
    python3 scripts/debian-source-entries.py "$codename" >"$apt_dir/sources.list.d/debian.sources.tmp" &&
    mv "$apt_dir/sources.list.d/debian.sources.tmp" "$apt_dir/sources.list.d/debian.sources" &&
    apt_private update -qq >&2 &&
    touch "$apt_dir/updated.$$"
}
# upstream_of VERSION: "2:6.2.1+dfsg1-1.1" -> "6.2.1+dfsg1"
upstream_of() {
  local upstream=${1#*:}
  echo "${upstream%-*}"
}

# fetch_source SOURCE-PACKAGE VERSION: unpacks the source (Debian's patches
# applied) in the cache's work area and prints "DIRECTORY VERSION". The
# version is the one asked for when Debian still publishes it. A security
# update replaces the previous version in the archive, so a machine that has
# not upgraded yet may have a version whose source is gone; then the newest
# published version of the same upstream series (same first two numbers)
# that can be fetched is taken instead, and the log says so.
fetch_source() {
  local name=$1 version=$2
  local candidates=$version
  local series
  series=$(upstream_of "$version" | sed -E 's/^([0-9]+\.[0-9]+)\..*/\1/')
  local dir=$src_dir/$name-$(upstream_of "$version") try
  if [ -f "$dir/.fetched-$version" ]; then
    echo "$dir $version"
    return 0
  fi
  apt_update_once || { log "could not read the index of Debian's source packages" >&2; return 1; }
  # Published versions of the same series, newest first, after the one asked for.
  candidates="$version $(apt_cache_private showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' |
    while read -r v; do
      if [[ "$(upstream_of "$v")" == "$series".* && "$v" != "$version" ]]; then echo "$v"; fi
    done | sort -V -r | tr '\n' ' ')"
  for try in $candidates; do
    dir=$src_dir/$name-$(upstream_of "$try")
    if [ -f "$dir/.fetched-$try" ]; then
      echo "$dir $try"
      return 0
    fi
    rm -rf "$dir"
    if (cd "$src_dir" && apt_private source -qq "$name=$try" >&2) 2>/dev/null && [ -d "$dir" ]; then
      touch "$dir/.fetched-$try"
      [ "$try" = "$version" ] ||
        log "$name $version is no longer published; using $try, the newest of its series that could be fetched" >&2
      echo "$dir $try"
      return 0
    fi
  done
  log "could not fetch the source of $name $version (tried: $candidates)" >&2
  return 1
}

