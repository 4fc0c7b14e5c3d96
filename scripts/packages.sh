# Sourced by the scripts: installs the Debian packages given as arguments that are missing.
install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev qt6-webengine-dev libjpeg-dev libturbojpeg0-dev libpng-dev libtiff-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev
    libx11-dev
    libgtest-dev libgmock-dev
    fonts-liberation2
)

# Independent decoders and tools the test suite uses as oracles (python3's zipfile and unzip
# read the ZIP archives back), the FTP server the upload tests run against, the fuzzing
# toolchain, the locale sources the comma-decimal test locale is generated from (minimal
# systems lack them), the virtual X server the browser engine's tests draw on (Xvfb), GNU
# time, which tells the player's tests the peak memory of the program they ran, and gdb, with
# which a hung test prints the stacks of its threads.
TEST_PACKAGES=(
    imagemagick python3 python3-pil libtiff-tools pngcheck giflib-tools desktop-file-utils unzip time
    python3-pyftpdlib
    clang libclang-rt-14-dev
    locales
    xvfb xauth
    gdb
)
