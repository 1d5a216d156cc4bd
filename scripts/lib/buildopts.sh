# The options of the main build tree build/, shared by scripts/run.sh and
# scripts/test.sh: both configure build/ with exactly these, so whichever
# runs first leaves a cache the other uses unchanged.
# shellcheck disable=SC2034
main_build_options=(
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCV_BUILD_GUI=ON
    -DCV_BUILD_TESTS=ON
    -DCV_BUILD_BENCHMARKS=ON
    -DCV_SANITIZE=OFF
    -DCV_BUILD_FUZZERS=OFF
)
