# Build options shared by the scripts.
# shellcheck disable=SC2034

# Sources of one library compile in batches of eight: the inline code of Qt
# and the standard library that every file uses is parsed and optimised once
# per batch instead of once per file. Names at file scope must therefore
# differ between the files of one library.
unity_build_options=(
    -DCMAKE_UNITY_BUILD=ON
    -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
)

# The options of the main build tree build/, shared by scripts/run.sh and
# scripts/test.sh: both configure build/ with exactly these, so whichever
# runs first leaves a cache the other uses unchanged.
main_build_options=(
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCV_BUILD_GUI=ON
    -DCV_BUILD_TESTS=ON
    -DCV_BUILD_BENCHMARKS=ON
    -DCV_SANITIZE=OFF
    -DCV_BUILD_FUZZERS=OFF
    "${unity_build_options[@]}"
)
