# What the bench scripts share; sourced from the project's root.
#   build_bench TARGET...  builds the bench preset's targets and, once, the
#                          game-like folder; sets bin and game, and work, a
#                          scratch folder removed when the script ends
#   now, median, seconds   wall clock, the median of numbers on standard input,
#                          the wall time of a command whose output is dropped

build_bench() {
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target "$@" make_game_folder >/dev/null
  bin=build/bench
  game=$bin/game
  [ -d "$game/USA" ] || $bin/bench/make_game_folder "$game/USA"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { local start; start=$(now); "$@" >/dev/null 2>&1; echo "$(now) - $start" | bc -l; }
