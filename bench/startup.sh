#!/usr/bin/env bash
# Start-up time: launches the installation on the demo data folder several
# times under a virtual display, fed the recorded demo stream, and prints the
# time from launch to the first drawn frame for each run, then the median. The
# first drawn frame is the moment the first turn's line reaches the
# frame-times file (OSTRAVANA_FRAME_TIMES); each run is then ended with SIGTERM.
# Measure on two cores by running the whole script under `taskset -c 0,1`.
#
#   bench/startup.sh [runs (5)] [stream (data/streams/demo.avi)]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
stream=${2:-data/streams/demo.avi}
[[ -x bin/ostravana ]] || { echo "startup: build bin/ostravana first (./run.sh or cmake)" >&2; exit 1; }
[[ -f "$stream" ]] || { echo "startup: no stream $stream (tools/demo-data.sh makes it)" >&2; exit 1; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "startup: runs must be a positive count" >&2; exit 1; }

out=out
mkdir -p "$out"
times="$PWD/$out/startup-frame-times.tsv"
log="$PWD/$out/startup.log"

# Launches the program, polls the frame-times file every 2 ms until it holds
# the header and one whole turn, ends the program and prints the figures.
read -r -d '' measure <<'PERL' || true
use strict;
use warnings;
use POSIX qw(WNOHANG);
use Time::HiRes qw(time sleep);

my ($program, $file, $log, $runs) = @ARGV;
my $limit = 120;                                   # seconds before a run counts as failed
my @ms;
for my $run (1 .. $runs) {
    unlink $file;
    my $start = time;
    my $pid = fork() // die "startup: fork: $!\n";
    if ($pid == 0) {
        open STDIN, '<', '/dev/null';
        open STDOUT, '>>', $log;
        open STDERR, '>>', $log;
        exec $program or die "startup: cannot run $program: $!\n";
    }
    my $first;
    while (time - $start < $limit) {
        if (open my $fh, '<', $file) {
            my @lines = <$fh>;
            if (@lines >= 2 && $lines[1] =~ /\n\z/) { $first = time; last; }
        }
        die "startup: run $run ended before its first frame; see $log\n" if waitpid($pid, WNOHANG) == $pid;
        sleep 0.002;
    }
    kill 'TERM', $pid;
    waitpid $pid, 0;
    my $status = $? >> 8;
    die "startup: run $run drew no frame within ${limit}s; see $log\n" unless defined $first;
    die "startup: run $run ended with status $status; see $log\n" if $status != 0;
    push @ms, ($first - $start) * 1000;
    printf "run %d: %6.0f ms\n", $run, $ms[-1];
}
my @sorted = sort { $a <=> $b } @ms;
my $n = @sorted;
my $median = $n % 2 ? $sorted[($n - 1) / 2] : ($sorted[$n / 2 - 1] + $sorted[$n / 2]) / 2;
printf "median of %d: %6.0f ms (launch to first drawn frame)\n", $n, $median;
PERL

: >"$log"
# A display of its own, whatever display this shell has.
env -u DISPLAY KIT_CAMERA_SOURCE="$PWD/$stream" KIT_CAMERA_LOOP=1 OSTRAVANA_FRAME_TIMES="$times" \
  tools/with-display.sh perl -e "$measure" bin/ostravana "$times" "$log" "$runs"
