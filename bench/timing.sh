# timing.sh: the clock and the figures the benchmarks' shell scripts share;
# sourced, not run. now prints the time in seconds with nanoseconds,
# elapsed A B the seconds from A to B, and median and smallest read one
# number a line.
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
smallest() { sort -g | head -n 1; }
