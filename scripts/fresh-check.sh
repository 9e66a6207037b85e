#!/usr/bin/env bash
# Proves the README's two set-up commands the way a new user meets them: on a
# clean root of each Debian release that Quillaby supports, with nothing but
# make, git and ca-certificates in it.
#
# For each release, in one clean root:
#   1. `make run`, with an Xvfb display (run on this machine) to show the
#      window on; passes when a top-level window named "Quillaby" is mapped and
#      still there five seconds later;
#   2. then `make test`; passes when it exits 0. `make run` installed only the
#      build packages, which `make test` installs too, so `make test` still
#      proves that its own list is complete.
#
# The project is cloned into each root at the commit under test (HEAD; changes
# not committed are not part of it). A release's base root is made once with
# debootstrap from the mirror this machine's apt already uses, then kept as a
# tarball, so later runs start from a clean copy without downloading it again;
# the packages apt downloads into the roots are kept beside it for the same
# reason.
#
# Needs root (chroot and mounts). Usage: fresh-check.sh [SUITE...]
# SUITE is bookworm (Debian 12) or trixie (Debian 13); both when none is given.
# Environment: FRESH_CACHE (tarballs and packages, default
# /var/cache/quillaby-fresh), FRESH_WORK (the roots and logs, default
# /var/tmp/quillaby-fresh).
set -euo pipefail

project=$(cd "$(dirname "$0")/.." && pwd)
cache=${FRESH_CACHE:-/var/cache/quillaby-fresh}
work=${FRESH_WORK:-/var/tmp/quillaby-fresh}
supported=(bookworm trixie)
window_wait=${FRESH_WINDOW_WAIT:-2400} # seconds for `make run` to build and show the window

log() { printf 'fresh-check: %s\n' "$*" >&2; }
die() {
    log "$*"
    exit 2
}

suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=("${supported[@]}")
for suite in "${suites[@]}"; do
    case " ${supported[*]} " in
    *" $suite "*) ;;
    *) die "unknown release '$suite' (supported: ${supported[*]})" ;;
    esac
done

[ "$(id -u)" -eq 0 ] || die "needs root (it makes a chroot and mounts proc, sys and dev into it)"

# --- host tools ---------------------------------------------------------------

host_tools=()
command -v debootstrap >/dev/null || host_tools+=(debootstrap)
command -v xdotool >/dev/null || host_tools+=(xdotool)
command -v Xvfb >/dev/null || host_tools+=(xvfb)
if [ ${#host_tools[@]} -gt 0 ]; then
    log "installing on this machine: ${host_tools[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${host_tools[@]}" >/dev/null
fi

# The first Debian mirror in this machine's apt sources, one-line or deb822 form.
apt_mirror() {
    local f uri
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$f" ] || continue
        uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; exit } }' "$f")
        [ -n "$uri" ] && case "$uri" in *debian-security*) ;; *) echo "$uri" && return 0 ;; esac
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -r "$f" ] || continue
        uri=$(awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
        [ -n "$uri" ] && echo "$uri" && return 0
    done
    return 1
}

# --- roots: made, mounted, unmounted, removed ---------------------------------

mounted_under() { # prints the mount points at or below $1
    local dir
    dir=$(realpath -m "$1")
    awk -v d="$dir" '$2 == d || index($2, d "/") == 1 { print $2 }' /proc/mounts
}

# Ends every process whose root directory is inside $1 (Xvfb, the window, a
# test that outlived its runner): their open files would keep /dev busy.
end_processes_in() {
    local dir pid link signal
    dir=$(realpath -m "$1")
    for signal in TERM KILL; do
        for pid in /proc/[0-9]*; do
            link=$(readlink "$pid/root" 2>/dev/null) || continue
            if [ "$link" = "$dir" ] || [ "${link#"$dir"/}" != "$link" ]; then
                kill "-$signal" "${pid#/proc/}" 2>/dev/null || true
            fi
        done
        sleep 1
    done
}

# The root's apt keeps what it downloads in the release's package cache.
mount_root() {
    local root=$1 packages="$cache/$suite-packages"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    mkdir -p "$packages/partial"
    mount --bind "$packages" "$root/var/cache/apt/archives"
}

unmount_root() {
    local root=$1 point
    [ -d "$root" ] || return 0
    end_processes_in "$root"
    # Deepest first, so /dev/pts goes before /dev.
    for point in $(mounted_under "$root" | sort -r); do
        umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
    done
}

remove_root() {
    local root=$1
    [ -e "$root" ] || return 0
    if [ -n "$(mounted_under "$root")" ]; then
        log "refusing to delete $root: still mounted there:"
        mounted_under "$root" >&2
        return 1
    fi
    rm -rf --one-file-system "$root"
}

live_roots=()
cleanup() {
    local root
    for root in "${live_roots[@]}"; do
        unmount_root "$root"
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

make_pristine() {
    pristine="$cache/$suite-minbase.tar"
    [ -s "$pristine" ] && return 0
    local mirror base="$cache/debootstrap-$suite" blog="$cache/debootstrap-$suite.log"
    mirror=$(apt_mirror) || die "no Debian mirror found in /etc/apt/sources.list{,.d}"
    log "making a clean $suite root from $mirror (once; kept as $pristine)"
    mkdir -p "$cache"
    remove_root "$base"
    debootstrap --variant=minbase --include=make,git,ca-certificates \
        "$suite" "$base" "$mirror" >"$blog" 2>&1 ||
        { tail -n 20 "$blog" >&2; die "debootstrap of $suite failed"; }
    tar -C "$base" --numeric-owner -cf "$pristine.part" .
    mv "$pristine.part" "$pristine"
    remove_root "$base"
}

# A clean root at $1 with the project cloned into /root/quillaby.
new_root() {
    local root=$1
    remove_root "$root"
    mkdir -p "$root"
    tar -C "$root" --numeric-owner -xpf "$pristine"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    git clone --quiet --no-hardlinks "$project" "$root/root/quillaby"
    git -C "$root/root/quillaby" checkout --quiet --detach "$commit"
    live_roots+=("$root")
    mount_root "$root"
}

# Runs a command inside the root with a login-like, minimal environment.
in_root() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

free_display() {
    local n
    for n in $(seq 71 199); do
        grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix || { echo "$n" && return 0; }
    done
    return 1
}

# Polls the display for a mapped top-level window named exactly "Quillaby".
find_window() {
    DISPLAY=":$1" xdotool search --onlyvisible --name '^Quillaby$' 2>/dev/null | head -n 1
}

# --- the two checks ---------------------------------------------------------

# `make run` in $root: its window on a display of this machine (the root shares
# its network namespace, so the X server's abstract socket reaches it).
check_run() {
    local logf="$work/$suite-make-run.log" display xvfb_pid run_pid
    local id="" waited=0
    display=$(free_display) || { run_result="no free display number"; return 1; }
    setsid Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/$suite-xvfb.log" 2>&1 &
    xvfb_pid=$!
    until DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1; do
        kill -0 "$xvfb_pid" 2>/dev/null || { run_result="Xvfb did not start"; return 1; }
        sleep 0.5
    done

    log "$suite: make run in a clean root (display :$display; log $logf)"
    setsid chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DISPLAY=":$display" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c 'cd /root/quillaby && exec make run' >"$logf" 2>&1 </dev/null &
    run_pid=$!
    local started=$SECONDS
    while [ -z "$id" ]; do
        if ! kill -0 "$run_pid" 2>/dev/null; then
            wait "$run_pid" && true
            run_result="make run ended (status $?) without showing the window"
            kill -TERM "$xvfb_pid" 2>/dev/null || true
            return 1
        fi
        if [ $((SECONDS - started)) -gt "$window_wait" ]; then
            run_result="no window after ${window_wait}s"
            kill -TERM -- "-$run_pid" 2>/dev/null || true
            kill -TERM "$xvfb_pid" 2>/dev/null || true
            return 1
        fi
        sleep 2
        id=$(find_window "$display")
    done
    waited=$((SECONDS - started))
    sleep 5
    if [ "$(find_window "$display")" != "$id" ]; then
        run_result="the window appeared after ${waited}s but was gone 5 s later"
        kill -TERM -- "-$run_pid" 2>/dev/null || true
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        return 1
    fi
    run_result="make run showed the window after ${waited}s"
    # The program and make share the process group that setsid gave them.
    kill -TERM -- "-$run_pid" 2>/dev/null || true
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$run_pid" "$xvfb_pid" 2>/dev/null || true
    return 0
}

check_test() {
    local logf="$work/$suite-make-test.log" started=$SECONDS
    log "$suite: make test in the same root (log $logf)"
    if in_root "$root" bash -c 'cd /root/quillaby && make test' >"$logf" 2>&1 </dev/null; then
        test_result="make test passed in $((SECONDS - started))s"
        return 0
    fi
    test_result="make test failed after $((SECONDS - started))s"
    return 1
}

finish_root() {
    in_root "$1" apt-get autoclean -qq >/dev/null 2>&1 || true
    unmount_root "$1"
    remove_root "$1"
}

commit=$(git -C "$project" rev-parse HEAD)
mkdir -p "$work"
failed=0
summary=()
for suite in "${suites[@]}"; do
    make_pristine
    root="$work/$suite-root"
    run_result="" test_result=""
    new_root "$root"
    check_run || {
        failed=1
        log "$suite: $run_result; last lines of $work/$suite-make-run.log:"
        tail -n 40 "$work/$suite-make-run.log" >&2 || true
    }
    check_test || {
        failed=1
        log "$suite: $test_result; last lines of $work/$suite-make-test.log:"
        tail -n 60 "$work/$suite-make-test.log" >&2 || true
    }
    finish_root "$root"
    summary+=("fresh-check ($suite, ${commit:0:10}): $run_result; $test_result")
done

printf '%s\n' "${summary[@]}"
exit "$failed"
