#!/usr/bin/env bash
# Makes the Debian package build/quorell_<version>_<arch>.deb: installs the missing Debian
# packages, configures and builds as ./run.sh does, packs the build (scripts/deb-from-build.sh)
# and checks the package with lintian, which fails on an error and lists the warnings left.
#
#   scripts/package-deb.sh
#   sudo apt-get install ./build/quorell_*.deb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

package="$("$QUORELL_ROOT/scripts/deb-from-build.sh" "$QUORELL_BUILD")"
lintian --fail-on error --info "$package"
echo "$package"
