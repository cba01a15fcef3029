#!/usr/bin/env bash
# Builds the Debian packages (debian/) from a copy of this tree in
# build-deb/src, with warnings as errors, and checks them with lintian:
#   scripts/build-deb.sh
# The .deb files land in build-deb/. The build runs every test that needs no
# server (DEB_BUILD_OPTIONS=nocheck leaves them out: CI does, after its
# normal test run). lintian's errors fail the script; its warnings are
# printed. tests/install/package_test.sh installs and checks the result.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-deb
scripts/install-deps.sh --package
rm -rf "$out"
mkdir -p "$out/src"
# The tree as it is (changes not yet committed included), without what git
# ignores: build directories, earlier package builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar --null --files-from=- --ignore-failed-read -cf - \
    | tar -xf - -C "$out/src"
else
  tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$out/src"
fi
(cd "$out/src" && TALLOWMERE_WERROR=ON dpkg-buildpackage -us -uc -b -j"$(nproc)")
changes="$(ls "$out"/*.changes)"
echo "== lintian $changes"
lintian --fail-on error --display-info "$changes"
ls -l "$out"/*.deb
