#!/usr/bin/env bash
# Checks scripts/setup: every package it names is reported installed by dpkg-query (the suite
# runs after the set-up installed them, so a name that dpkg-query never reports would make
# every run ask apt again), and with a package missing and apt unusable it names the missing
# packages and the command to install them, and builds nothing.
set -uo pipefail
setup="$1"
fail=0

# 1. The names. The base group is installed by the set-up that ran before the suite; every
# other group's names must at least be real packages (not names that only apt resolves, which
# dpkg-query would never report), and installed ones must be reported installed.
mapfile -t names < <("$setup" --packages base)
mapfile -t all < <("$setup" --packages all)
if ((${#names[@]} == 0)); then
    echo "FAIL: scripts/setup --packages printed no package" >&2
    exit 1
fi
for p in "${all[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
    if [ "$status" = "install ok installed" ]; then
        continue
    fi
    if printf '%s\n' "${names[@]}" | grep -q -x -F "$p"; then
        echo "FAIL: '$p' is not a package dpkg-query reports as installed (got '$status')" >&2
        fail=1
    # The record is read whole before it is searched: grep -q leaves at its first match, and
    # apt-cache writing into the closed pipe would then fail the pipeline.
    elif ! grep -q -x -F "Package: $p" <<<"$(apt-cache show --no-all-versions "$p" 2>/dev/null)"; then
        echo "FAIL: '$p' is not the name of a Debian package" >&2
        fail=1
    fi
done

# 2. Missing packages while apt cannot be used: a dpkg-query that knows nothing, an apt-get
# that fails as it does when another program holds its lock, and a sudo that just runs it.
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$fake/apt-get" <<'FAKE'
#!/bin/sh
echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
exit 100
FAKE
cat >"$fake/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
cat >"$fake/cmake" <<'FAKE'
#!/bin/sh
echo "cmake ran" >&2
exit 0
FAKE
chmod +x "$fake"/*
out="$(PATH="$fake:$PATH" "$setup" "$fake/build" 2>&1)"
rc=$?
if [ "$rc" -ne 1 ]; then
    echo "FAIL: with apt unusable scripts/setup exited $rc, expected 1" >&2
    fail=1
fi
if ! grep -q "Missing Debian packages: ${names[*]}" <<<"$out"; then
    echo "FAIL: the missing packages are not named:" >&2
    echo "$out" >&2
    fail=1
fi
if ! grep -q "apt-get install --no-install-recommends ${names[*]}" <<<"$out"; then
    echo "FAIL: the install command is not given:" >&2
    echo "$out" >&2
    fail=1
fi
if grep -q "cmake ran" <<<"$out"; then
    echo "FAIL: scripts/setup went on to build without its packages" >&2
    fail=1
fi

[ "$fail" -eq 0 ] && echo "PASS: ${#names[@]} package names; missing packages reported"
exit "$fail"
