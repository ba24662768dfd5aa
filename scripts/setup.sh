#!/usr/bin/env bash
# Installs what the build and the tests need on Debian; quick when all is there.
set -eu
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
for p in cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev clang clang-format \
         libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine64 xvfb python3 locales imagemagick ccache \
         wixl msitools dpkg-dev systemd adduser binutils libcpp-httplib-dev nlohmann-json3-dev \
         chromium chromium-driver fonts-dejavu-core; do
  have "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# Wine takes the Windows ANSI code page from the locale: the settings and log tests run once
# more in the Greek one (code page 1253), which wine needs generated to name files.
if ! locale -a 2>/dev/null | grep -qx 'el_GR.utf8'; then
  echo "setup: generating the el_GR.UTF-8 locale"
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO localedef -i el_GR -c -f UTF-8 el_GR.UTF-8
fi
# The API's HTTP server: Debian's libcpp-httplib-dev holds only the declarations (the code
# is in a Linux library), so both builds take the whole single header from the same Debian
# source package, with Debian's patches applied.
httplib_dir=/usr/local/share/meridox/cpp-httplib
if [ ! -f "$httplib_dir/httplib.h" ]; then
  echo "setup: unpacking cpp-httplib's single header from its Debian source package"
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The same archives as the binary packages, for their sources.
    for list in /etc/apt/sources.list.d/*.sources; do
      grep -q "^Types: deb$" "$list" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$list" | $SUDO tee "${list%.sources}-src.sources" >/dev/null
    done
    $SUDO apt-get update -qq
  fi
  work=$(mktemp -d)
  (cd "$work" && apt-get source -qq cpp-httplib >/dev/null 2>&1)
  $SUDO mkdir -p "$httplib_dir"
  $SUDO cp "$work"/cpp-httplib-*/httplib.h "$httplib_dir/"
  rm -rf "$work"
fi
