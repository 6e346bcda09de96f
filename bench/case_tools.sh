# Shell functions shared by the whole-run benchmark scripts (sourced by
# run.sh and alternate.sh): what a cached case holds, the reports of
# vardo_measure_run, medians, and the machine a figure belongs to.

# A value of the case's case.info: info DIR KEY.
info() { sed -n "s/^$2=//p" "$1/case.info"; }

# Files the run reads, in the order it reads them.
input_files() {
  local dir=$1 step
  step=$(info "$dir" loadStep)
  echo COMNEL.DAT TEMP.DAT nei.unf
  [[ $step -ne 0 ]] && echo "$step.unf"
  echo el.unf
  [[ $(info "$dir" valueLineCount) -gt 0 ]] && echo u.UNF
  return 0
}

# A value of a vardo_measure_run report: report_value FILE KEY.
report_value() { sed -n "s/^$2=//p" "$1"; }

# median min max of the numbers on standard input (one or more per line).
stats() {
  tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.6f %.6f %.6f\n", m, v[1], v[NR] }'
}

# The processor and kernel that every set of figures belongs to.
cpu_line() {
  lscpu | awk -F: '
    /^Model name:/ { sub(/^ +/, "", $2); name = $2 }
    /^CPU family:/ { gsub(/ /, "", $2); family = $2 }
    /^Model:/ { gsub(/ /, "", $2); model = $2 }
    END { printf "%s, family %s, model %s", name, family, model }'
  printf ', %s cores, kernel %s' "$(nproc)" "$(uname -r)"
}
