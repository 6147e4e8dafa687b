# Sourced by scripts/fuzz and scripts/fuzz-check: how the libFuzzer targets
# are built and the options every run of them shares.
#
# Build directory: $JITTERLOOM_FUZZ_DIR, default build-fuzz/ in the checkout.

fuzz_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz_dir="${JITTERLOOM_FUZZ_DIR:-$fuzz_root/build-fuzz}"
fuzz_targets=(engine processor state text)

# clang with AddressSanitizer and UBSan; every library feeds coverage to the
# fuzzer, only the fuzz programs link libFuzzer's main. The checkout's and
# the build's folders are mapped out of the file names the code sees, so
# the programs behave alike whichever folder they are built in.
fuzz_build() {
  local jobs="${JITTERLOOM_JOBS:-$(nproc)}" targets=() f
  local paths="-ffile-prefix-map=$fuzz_root=. -ffile-prefix-map=$fuzz_dir=build-fuzz"
  for f in "$@"; do targets+=("fuzz_$f"); done
  CC=clang CXX=clang++ cmake -S "$fuzz_root" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$paths" -DCMAKE_CXX_FLAGS="$paths" \
    -DJITTERLOOM_BUILD_FUZZ=ON -DJITTERLOOM_BUILD_TESTS=OFF -DJITTERLOOM_BUILD_BENCH=OFF \
    -DJITTERLOOM_SANITIZE=address,undefined,fuzzer-no-link \
    -DJITTERLOOM_SANITIZE_RECOVER= >/dev/null
  cmake --build "$fuzz_dir" --target "${targets[@]}" --parallel "$jobs"
}

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"

# A restore, a block or a text that takes seconds is a finding, as is one
# that needs gigabytes. Ten seconds under the sanitizers is far beyond any
# input today (the slowest, an engine input that lays the slice out anew on
# every refresh, takes about 2 s) and far below what the slow restores used
# to take, and leaves room for a busy machine. The dictionary path is
# relative: callers run from a folder where fuzz/ is the repository's.
fuzz_options() {
  local f="$1"
  fuzz_args=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
  if [ -f "$fuzz_root/fuzz/$f.dict" ]; then fuzz_args+=("-dict=fuzz/$f.dict"); fi
}

# Bounds the inputs a fuzzer makes. Only for fuzzing: given -max_len, a
# replay cuts the files it is handed down to that length too, and the
# regression inputs are far longer.
fuzz_max_len=-max_len=8192
