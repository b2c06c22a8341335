# Installs the Debian packages the build, the tests and the benchmarks need, when any is missing.
# Sourced by scripts/run, scripts/test and bench/run.
cw_install_deps() {
    local packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libzip-dev
        libexpat1-dev libdeflate-dev zlib1g-dev libssl-dev libgtest-dev libgmock-dev googletest "$@")
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

cw_build() { # cw_build BUILD_DIR [cmake options...]
    local dir="$1"; shift
    local launcher=()
    # A developer's machine with ccache rebuilds from its cache; CI has none and builds plainly.
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    # CI keeps line tables only (-g1), enough for a crash's stack trace, and builds the libraries
    # as unity builds (several sources a unit; the tests stay one unit a source): much quicker.
    local debug=()
    if [ -n "${CW_CI:-}" ]; then
        debug=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON)
    fi
    # Warnings are errors in developer and CI builds only (CW_WERROR is off by default).
    cmake -S "$CW_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCW_WERROR=ON "${launcher[@]}" "${debug[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

cw_sanitize_configure() { # cw_sanitize_configure BUILD_DIR
    # The one clang build with the address and undefined-behaviour sanitizers: the libFuzzer targets
    # (scripts/fuzz) and the sanitized tests (scripts/test-sanitize) link the same libraries, which
    # carry the fuzzer's coverage hooks too (a test that is no fuzzer simply ignores them). Built
    # optimised, with line tables for the sanitizers' stack traces, as unity builds.
    cw_install_deps clang libclang-rt-14-dev
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    CC=clang CXX=clang++ cmake -S "$CW_ROOT" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCW_FUZZ=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCW_BUILD_TESTS=ON -DCW_WERROR=OFF \
        -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" >/dev/null
}
