#!/usr/bin/env bash
# Set-up, build, run and test in one place.
#   ./kov.sh run [args]   install what is missing, build, start the configurator
#   ./kov.sh test [args]  install what is missing, build, run every test (args go to ctest)
#   ./kov.sh test-emulated [args]  the same, every 32-bit program under qemu's emulator
#   ./kov.sh build        install what is missing and build
#   ./kov.sh setup        install what is missing, register the 32-bit emulator where needed
#   ./kov.sh bench        build and run the benchmarks
#   ./kov.sh --help       these commands
# Settings (environment): see README.md.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

BUILD_PACKAGES=(g++-multilib cmake ninja-build pkg-config)
I386_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libjpeg62-turbo-dev
  libpng-dev libcairo2-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
  libasound2-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-good)
TOOL_PACKAGES=(fonts-dejavu-core fonts-liberation2 xvfb xauth xdotool x11-apps x11-utils x11-xkb-utils imagemagick
  poppler-utils libjpeg-turbo-progs fp-compiler binutils python3 python3-astral unrtf sox)
# Key sending (XTest).
I386_PACKAGES+=(libxtst-dev)
# Cursors with pictures (render extension); the display tests read the cursor shown (XFixes).
I386_PACKAGES+=(libxrender-dev libxfixes-dev)
# Video drawn into a window (the X image sink).
I386_PACKAGES+=(gstreamer1.0-x)
# The speech built-in speaks through the espeak-ng program.
TOOL_PACKAGES+=(espeak-ng)
# The mail built-ins' test talks to a real SMTP server.
TOOL_PACKAGES+=(python3-aiosmtpd)
# The browser program is built natively on WebKitGTK.
TOOL_PACKAGES+=(libwebkit2gtk-4.1-dev)
# Print jobs go to CUPS printers through libcups; the printing tests print to
# an IPP printer of their own (ippeveprinter).
I386_PACKAGES+=(libcups2-dev)
TOOL_PACKAGES+=(cups-ipp-utils)
# ... and to queues of a CUPS scheduler of their own (cupsd), reached by its socket.
TOOL_PACKAGES+=(cups)
# The set-up's test runs it as a user with password-less sudo.
TOOL_PACKAGES+=(sudo)
# The terminal-encoding tests build a Latin-1 locale with localedef from its sources.
TOOL_PACKAGES+=(locales)
# The text walk holds and reads the display's clipboard as another program
# (xclip); the window-manager walk runs the configurator under openbox.
TOOL_PACKAGES+=(xclip openbox)

say() { printf '== %s\n' "$*" >&2; }

usage() {
  cat <<'EOF_USAGE'
usage: ./kov.sh [COMMAND [ARG...]]
  run [ARG...]       install what is missing, build, start the configurator with the ARGs
  test [ARG...]      install what is missing, build, run every test (the ARGs go to ctest)
  test-emulated [ARG...]  the same, every 32-bit program under qemu's emulator (the ARGs go to ctest)
  build              install what is missing and build (the command when none is given)
  setup              install what is missing, register the 32-bit emulator where needed
  bench [ARG...]     build and run the benchmarks (the ARGs go to each)
  fuzz [DRIVER...]   fuzz each reader's driver, the compiler (difftest) and the clicks (clicks), or those named
Settings (environment variables): see README.md.
EOF_USAGE
}

missing_packages() {
  local want=("${BUILD_PACKAGES[@]}" "${TOOL_PACKAGES[@]}")
  local p
  for p in "${I386_PACKAGES[@]}"; do want+=("$p:i386"); done
  for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed'; then
      printf '%s\n' "$p"
    fi
  done
}

# The command prefix for a step that needs root: none as root, sudo for a
# user with password-less sudo; otherwise it says what to run and stops.
as_root_prefix() {
  root=()
  [[ $(id -u) == 0 ]] && return 0
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    root=(sudo -n)
    return 0
  fi
  say "$1 needs root: run this script as root or as a user with password-less sudo, or run as root:"
  say "  $2"
  exit 1
}

install_packages() {
  local need_arch=0 missing
  dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || need_arch=1
  mapfile -t missing < <(missing_packages)
  [[ $need_arch == 0 && ${#missing[@]} == 0 ]] && return 0
  local root
  as_root_prefix "installing packages (${missing[*]})" \
    "dpkg --add-architecture i386 && apt-get update && apt-get install -y ${missing[*]}"
  say "installing: ${missing[*]}"
  [[ $need_arch == 1 ]] && "${root[@]}" dpkg --add-architecture i386
  "${root[@]}" apt-get update -qq
  "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Where the emulator is registered: the kernel's binfmt_misc file system, and
# the folder of binfmt.d entries that the system loads at each start.
BINFMT_MISC=${KOV_BINFMT_MISC:-/proc/sys/fs/binfmt_misc}
BINFMT_D=${KOV_BINFMT_D:-/etc/binfmt.d}
QEMU_I386_ENTRY=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

# Registers qemu's i386 emulator now and for every later start (a binfmt.d
# entry); where binfmt_misc cannot be mounted (a container) it says what the
# host must do and stops.
register_i386_emulator() {
  local root
  as_root_prefix "registering the 32-bit emulator" \
    "apt-get install -y qemu-user-static && echo '$QEMU_I386_ENTRY' > /etc/binfmt.d/kovant-qemu-i386.conf && systemctl restart systemd-binfmt"
  if ! dpkg-query -W -f='${Status}\n' qemu-user-static 2>/dev/null | grep -q '^install ok installed'; then
    "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
  fi
  local entry=$BINFMT_D/kovant-qemu-i386.conf
  if [[ ! -f $entry ]] || [[ $(<"$entry") != "$QEMU_I386_ENTRY" ]]; then
    "${root[@]}" mkdir -p "$BINFMT_D"
    printf '%s\n' "$QEMU_I386_ENTRY" | "${root[@]}" tee "$entry" >/dev/null
    say "the emulator is registered at each start by $entry"
  fi
  if [[ ! -e $BINFMT_MISC/register ]] && ! "${root[@]}" mount -t binfmt_misc binfmt_misc "$BINFMT_MISC" 2>/dev/null; then
    say "binfmt_misc cannot be mounted at $BINFMT_MISC (a container without the right to mount it?)."
    say "Register the emulator on the host instead (root there): apt-get install qemu-user-static, then"
    say "  echo '$QEMU_I386_ENTRY' > /proc/sys/fs/binfmt_misc/register"
    say "or run on a machine whose kernel runs 32-bit programs."
    exit 1
  fi
  if [[ ! -e $BINFMT_MISC/qemu-i386 ]] &&
     ! printf '%s' "$QEMU_I386_ENTRY" | "${root[@]}" tee "$BINFMT_MISC/register" >/dev/null 2>&1; then
    say "the emulator could not be registered in $BINFMT_MISC/register"
    exit 1
  fi
}

# Some kernels run no 32-bit programs natively (ia32 emulation off); there the
# programs run under qemu's user-mode emulator, registered with binfmt_misc.
ensure_i386_exec() {
  local tmp; tmp=$(mktemp -d)
  printf 'int main(void){return 0;}\n' > "$tmp/p.c"
  gcc -m32 "$tmp/p.c" -o "$tmp/p" 2>/dev/null || { rm -rf "$tmp"; return 0; }
  if "$tmp/p" 2>/dev/null; then rm -rf "$tmp"; return 0; fi
  say "this kernel does not run 32-bit programs; setting up qemu-i386 through binfmt_misc"
  register_i386_emulator
  "$tmp/p" || { say "32-bit programs still do not run"; rm -rf "$tmp"; exit 1; }
  rm -rf "$tmp"
}

# True when 32-bit programs run under the emulator here: it reads the x87
# control word's reserved bit 6 as 0, a CPU as 1.
i386_emulated() {
  local tmp; tmp=$(mktemp -d)
  printf 'int main(void){unsigned short w = 0x1332, r;\n__asm__ volatile("fldcw %%1\\n\\tfnstcw %%0" : "=m"(r) : "m"(w));\nreturn (r & 0x40) != 0;}\n' > "$tmp/p.c"
  local status=1
  gcc -m32 "$tmp/p.c" -o "$tmp/p" 2>/dev/null && "$tmp/p" && status=0
  rm -rf "$tmp"
  return $status
}

# Runs a command with every 32-bit program it starts under qemu's user-mode
# emulator, also where the kernel runs them itself: an entry of its own in
# binfmt_misc while the command runs, removed afterwards. Where they run under
# the emulator already, it only runs the command.
TEST_EMULATOR_ENTRY=kovant-test-i386
with_emulator() {
  if i386_emulated; then "$@"; return; fi
  local root
  as_root_prefix "running the tests under the emulator" \
    "apt-get install -y qemu-user-static, then run ./kov.sh test-emulated as root"
  if ! dpkg-query -W -f='${Status}\n' qemu-user-static 2>/dev/null | grep -q '^install ok installed'; then
    "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
  fi
  if [[ ! -e $BINFMT_MISC/register ]] && ! "${root[@]}" mount -t binfmt_misc binfmt_misc "$BINFMT_MISC" 2>/dev/null; then
    say "binfmt_misc cannot be mounted at $BINFMT_MISC: the tests cannot be run under the emulator here"
    exit 1
  fi
  local entry=${QEMU_I386_ENTRY/:qemu-i386:/:$TEST_EMULATOR_ENTRY:}
  printf '%s' "$entry" | "${root[@]}" tee "$BINFMT_MISC/register" >/dev/null
  emulator_root=("${root[@]}")
  trap 'printf -- -1 | "${emulator_root[@]}" tee "$BINFMT_MISC/$TEST_EMULATOR_ENTRY" >/dev/null 2>&1 || true' EXIT
  if ! i386_emulated; then
    say "32-bit programs still run on the CPU itself; the tests were not run"
    exit 1
  fi
  say "every 32-bit program runs under qemu-i386-static until the tests end"
  local status=0
  "$@" || status=$?
  return $status
}

# KOV_JOBS, when set, is a number of jobs above 0; anything else is said
# before any work starts.
check_jobs_setting() {
  local jobs=${KOV_JOBS:-}
  [[ -z $jobs ]] && return 0
  if [[ ! $jobs =~ ^[0-9]{1,4}$ ]] || (( 10#$jobs < 1 || 10#$jobs > 1024 )); then
    say "KOV_JOBS=\"$jobs\": not a number of parallel jobs (1 to 1024)"
    exit 2
  fi
  KOV_JOBS=$((10#$jobs))
}

build_dir() {
  if [[ -n ${KOV_BUILD_DIR:-} ]]; then echo "$KOV_BUILD_DIR"
  elif [[ ${KOV_SANITIZE:-0} == 1 ]]; then echo build-asan
  else echo build; fi
}

configure_and_build() {
  local dir; dir=$(build_dir)
  local san=OFF; [[ ${KOV_SANITIZE:-0} == 1 ]] && san=ON
  # Tools the build runs are instrumented too; the leak checker's stop-the-world
  # thread cannot start under the user-mode emulator and spins forever.
  [[ $san == ON ]] && export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  # The sanitizers' instrumentation makes GCC warn falsely inside the standard library.
  local werror=OFF; [[ ${CI:-} == true && $san == OFF ]] && werror=ON
  # Nobody reads a CI build's debug information.
  local type=RelWithDebInfo; [[ ${CI:-} == true && $san == OFF ]] && type=Release
  # A folder configured with other settings (CI=true or not, sanitized or not)
  # is configured again, so a build reproduces what those settings build.
  local setting stale=0
  [[ -f $dir/build.ninja ]] || stale=1
  for setting in "CMAKE_BUILD_TYPE:STRING=$type" "KOV_SANITIZE:BOOL=$san" "KOV_WERROR:BOOL=$werror"; do
    grep -qxF "$setting" "$dir/CMakeCache.txt" 2>/dev/null || stale=1
  done
  if [[ $stale == 1 ]]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DKOV_SANITIZE=$san -DKOV_WERROR=$werror >/dev/null
  fi
  cmake --build "$dir" -j "${KOV_JOBS:-$(nproc)}"
}

# Free Pascal's i386 compiler, whose code runs where ours does, is the speed
# benchmarks' yardstick and the differential tester's oracle. Its Debian
# packages are unpacked beside the build, not installed over the native
# compiler; without them the benchmarks report only the native one and the
# tester's pass in the suite is skipped.
fetch_fpc_i386() {
  local dir; dir="$(build_dir)/fpc-i386"
  compgen -G "$dir/usr/lib/i386-linux-gnu/fpc/*/ppc386" >/dev/null && return 0
  local v; v=$(fpc -iV 2>/dev/null) || return 0
  local tmp; tmp=$(mktemp -d)
  chmod 755 "$tmp"
  if (cd "$tmp" && apt-get download -qq "fp-compiler-$v:i386" "fp-units-rtl-$v:i386" >/dev/null 2>&1); then
    mkdir -p "$dir"
    for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
  else
    say "Free Pascal's i386 compiler could not be fetched; the speed benchmarks compare with the native one only, and the compiler's differential tester does not run"
  fi
  rm -rf "$tmp"
}

# Leak checking needs ptrace, which the 32-bit emulator does not offer.
[[ ${KOV_SANITIZE:-0} == 1 ]] && export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

# Sourced (by the set-up's test), it only defines its functions.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

cmd=${1:-build}
[[ $# -gt 0 ]] && shift
case $cmd in build|run|test|test-emulated|bench|fuzz) check_jobs_setting ;; esac
case $cmd in
  -h|--help|help) usage; exit 0 ;;
  setup) install_packages; ensure_i386_exec ;;
  build) install_packages; ensure_i386_exec; configure_and_build ;;
  run)
    install_packages; ensure_i386_exec; configure_and_build
    program="$(cd "$(build_dir)" && pwd)/bin/dpconf"
    # A machine whose registry names no project yet starts on the demo
    # project of the simulated bus, made in the user's data folder.
    "$(build_dir)/bin/mkdemo" --first-run || say "the configurator starts without a project"
    # Without a display the configurator runs for a while under a virtual X
    # server of its own and leaves a picture of its main screen.
    if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
      export KOV_RUN_SECONDS=${KOV_RUN_SECONDS:-10}
      export KOV_SCREENSHOT=${KOV_SCREENSHOT:-$(cd "$(build_dir)" && pwd)/dpconf-screen.png}
      say "no display: the configurator runs for $KOV_RUN_SECONDS s under a virtual X server"
      exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
    fi
    exec "$program" "$@" ;;
  test)
    install_packages; ensure_i386_exec; configure_and_build; fetch_fpc_i386
    cd "$(build_dir)"
    ctest --output-on-failure -j "${KOV_JOBS:-$(nproc)}" "$@" ;;
  test-emulated)
    # The same suite with every 32-bit program under the emulator, as on a
    # machine whose kernel does not run them.
    install_packages; ensure_i386_exec; configure_and_build; fetch_fpc_i386
    cd "$(build_dir)"
    with_emulator ctest --output-on-failure -j "${KOV_JOBS:-$(nproc)}" "$@" ;;
  bench)
    install_packages; ensure_i386_exec; configure_and_build; fetch_fpc_i386
    for b in "$(build_dir)"/bench/*_bench; do "$b" "$@"; done ;;
  fuzz)
    # ./kov.sh fuzz [DRIVER...]: every reader's driver, the compiler's
    # differential tester and the click generator (or those named) for
    # KOV_FUZZ_SECONDS each, from seed KOV_FUZZ_SEED (the tester and the
    # generator take one from the clock without it).
    install_packages; ensure_i386_exec; configure_and_build; fetch_fpc_i386
    dir=$(build_dir); status=0
    # Seeds are kept in the source, or written by the build where they are built from other sources.
    drivers=("$@")
    if [[ ${#drivers[@]} -eq 0 ]]; then
      # Every driver the build made, whichever of the two places holds its seeds.
      for f in "$dir"/tools/fuzz/fuzz_*; do
        if [[ -x $f && ! -d $f ]]; then drivers+=("${f##*/fuzz_}"); fi
      done
      drivers+=(difftest clicks)
    fi
    for d in "${drivers[@]}"; do
      if [[ $d == difftest ]]; then
        # Random programs against Free Pascal; each one that does not agree
        # is printed with its seed and kept as a fixture to be.
        args=(--seconds "${KOV_FUZZ_SECONDS:-30}" --keep "$dir/fuzz-findings/difftest")
        [[ -n ${KOV_FUZZ_SEED:-} ]] && args+=(--seed "$KOV_FUZZ_SEED")
        "$dir/tools/difftest/difftest" "${args[@]}" || status=1
        continue
      fi
      if [[ $d == clicks ]]; then
        # Input sequences on a virtual display against the click rule's
        # model; each one the program differs on is kept as a fixture to be.
        seed=${KOV_FUZZ_SEED:-$(( $(date +%s) % 1000000 ))}
        say "click generator from seed $seed"
        KOV_CLICKS_SEED=$seed KOV_CLICKS_SECONDS=${KOV_FUZZ_SECONDS:-30} KOV_CLICKS_KEEP="$dir/fuzz-findings/clicks" \
          xvfb-run -a "$dir/tools/clicks/clicks" --gtest_filter='Clicks.Generated*' || status=1
        continue
      fi
      seeds="tools/fuzz/seeds/$d"; [[ -d "$seeds" ]] || seeds="$dir/tools/fuzz/seeds/$d"
      python3 -S tools/fuzz/fuzz_run.py "$dir/tools/fuzz/fuzz_$d" "$seeds" \
        --seed "${KOV_FUZZ_SEED:-1}" --seconds "${KOV_FUZZ_SECONDS:-30}" --keep "$dir/fuzz-findings" || status=1
    done
    exit $status ;;
  *) say "unknown command: $cmd"; usage >&2; exit 64 ;;
esac
