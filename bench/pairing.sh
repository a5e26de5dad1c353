# shellcheck shell=bash
# shellcheck disable=SC2034 # what the functions set is for the caller

# Sourced by the bench scripts that time whole processes against each other:
# the tools they need, the generated input, and runs taken in turn so that
# whatever else loads the machine weighs on every command alike.
#
# Expects the caller to have set -euo pipefail and to stand in the source
# tree's top folder.

pairing_build=build/bench
pairing_work=${VEMU_BENCH_DIR:-/tmp/vemu-bench}

# The machine's yardstick: a CPU-bound loop, and two such loops at once. On a
# shared or virtual machine two processes side by side often get less than
# twice the work done; the time of both against twice one's says how much
# of a second core there was at that moment.
pairing_spin=(awk 'BEGIN { for (i = 0; i < 1e7; i++) s += i }')
pairing_spin2=(bash -c "${pairing_spin[*]@Q} & ${pairing_spin[*]@Q}; wait")

# pairing_prepare TARGET...: checks for /usr/bin/time and builds the Release
# targets into build/bench (the `bench` preset).
pairing_prepare() {
  if [ ! -x /usr/bin/time ]; then
    echo "$(basename "$0"): /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
  fi
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j"$(nproc)" --target "$@" >/dev/null
}

# pairing_input VERTICES EOL: sets pairing_input_file to the generated shape
# file (made once, kept between runs) and pairing_input_size to its bytes.
pairing_input() {
  mkdir -p "$pairing_work"
  pairing_input_file="$pairing_work/shape-$1-$2.suf"
  [ -s "$pairing_input_file" ] ||
    "$pairing_build/bench/vemu-make-shape" "$1" "$pairing_input_file" --eol "$2"
  pairing_input_size=$(stat -c %s "$pairing_input_file")
}

# One run of a command, its output thrown away: prints
# "wall-seconds cpu-seconds peak-KiB".
pairing_measure() {
  local log="$pairing_work/time.log"
  mkdir -p "$pairing_work"
  /usr/bin/time -f '%e %U %S %M' -o "$log" "$@" >/dev/null
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$log"
}

pairing_median() {
  printf '%s\n' "$@" | sort -g |
    awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'
}

# pairing_run RUNS LABEL COMMAND-ARRAY [LABEL COMMAND-ARRAY]...: runs each
# command (given by the name of an array holding it) once in turn, RUNS
# times over, and sets, for each label, pairing_wall[LABEL] and
# pairing_cpu[LABEL] to the median wall and CPU (user + system) seconds and
# pairing_peak[LABEL] to the largest peak memory in KiB.
pairing_run() {
  local pairing_runs=$1 pairing_i pairing_j w c m
  shift
  local -a pairing_labels=() pairing_arrays=()
  while (($# > 0)); do
    pairing_labels+=("$1") pairing_arrays+=("$2")
    shift 2
  done
  declare -gA pairing_wall=() pairing_cpu=() pairing_peak=()
  local -A pairing_walls=() pairing_cpus=()
  for ((pairing_i = 0; pairing_i < pairing_runs; pairing_i++)); do
    for pairing_j in "${!pairing_labels[@]}"; do
      local -n pairing_command=${pairing_arrays[pairing_j]}
      read -r w c m < <(pairing_measure "${pairing_command[@]}")
      unset -n pairing_command
      pairing_walls[$pairing_j]+=" $w" pairing_cpus[$pairing_j]+=" $c"
      local label=${pairing_labels[pairing_j]}
      if ((m > ${pairing_peak[$label]:-0})); then pairing_peak[$label]=$m; fi
    done
  done
  for pairing_j in "${!pairing_labels[@]}"; do
    local label=${pairing_labels[pairing_j]}
    # shellcheck disable=SC2086 # the lists split on their blanks on purpose
    pairing_wall[$label]=$(pairing_median ${pairing_walls[$pairing_j]})
    # shellcheck disable=SC2086
    pairing_cpu[$label]=$(pairing_median ${pairing_cpus[$pairing_j]})
  done
}

# pairing_ratio A B: A / B to two decimals.
pairing_ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
