# Sourced by the set-up, build and test scripts.
#   suite_runs_32bit   true when this kernel executes 32-bit x86 code (so the 32-bit Wine loader,
#                      and with it the shipped PE32 binaries, can run here)
# The probe is a 96-byte 32-bit ELF program made on the spot (exit(42) through int 0x80): no
# download, no compiler. Kernels without IA-32 emulation refuse it with "Exec format error".
suite_runs_32bit() {
  if [ -z "${_suite_runs_32bit:-}" ]; then
    local hex=7f454c460101010000000000000000000200030001000000548004083400000000000000000000003400200001000000000000000100000000000000008004080080040860000000600000000500000000100000b801000000bb2a000000cd80
    local dir i
    dir=$(mktemp -d)
    for ((i = 0; i < ${#hex}; i += 2)); do printf "\\x${hex:i:2}"; done >"$dir/probe"
    chmod +x "$dir/probe"
    "$dir/probe" 2>/dev/null
    [ $? -eq 42 ] && _suite_runs_32bit=yes || _suite_runs_32bit=no
    rm -rf "$dir"
  fi
  [ "$_suite_runs_32bit" = yes ]
}
