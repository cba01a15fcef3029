#!/usr/bin/env bash
# Installs the Debian packages that scripts/build-deb.sh built on this
# machine (as root; apt brings their dependencies) and checks them as they
# are installed: first the three runtime packages and tallowmere alone (the
# program must work without the development files), then libtallowmere-dev
# too (hosts build against it with pkg-config and CMake). The packages stay
# installed; remove them with
#   apt-get purge tallowmere libtallowmere-dev 'libtallowmere-*1'
#   package_test.sh [DEB_DIR]      (default build-deb)
set -euo pipefail
source="$(cd "$(dirname "$0")/../.." && pwd)"
debs="$(cd "${1:-$source/build-deb}" && pwd)"
fail() { echo "package_test: $*" >&2; exit 1; }
for package in libtallowmere-listprov1 libtallowmere-smtpprov1 libtallowmere-statslog1 libtallowmere-dev tallowmere; do
  compgen -G "$debs/${package}_*.deb" >/dev/null || fail "no $package package in $debs (scripts/build-deb.sh)"
done
deb() { compgen -G "$debs/$1_*.deb" | head -1; }
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
install_packages() {
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    --allow-downgrades --reinstall "$@" >/dev/null
}

# A previous run's development package would hide a missing runtime file.
$SUDO apt-get purge -y -qq libtallowmere-dev >/dev/null 2>&1 || true
install_packages "$(deb libtallowmere-listprov1)" "$(deb libtallowmere-smtpprov1)" \
  "$(deb libtallowmere-statslog1)" "$(deb tallowmere)"
echo "== installed: $(dpkg-query -W -f='${Package} ${Version}, ' 'libtallowmere-*' tallowmere 2>/dev/null)"
tallowmere --help >/dev/null || fail "tallowmere --help failed"
echo "== tallowmere --help works"
bash "$source/tests/install/install_test.sh" --installed /usr "$source" --runtime

install_packages "$(deb libtallowmere-dev)"
bash "$source/tests/install/install_test.sh" --installed /usr "$source"
echo "package_test: passed"
