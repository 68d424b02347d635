#!/usr/bin/env python3
"""Times shell commands in turn (A B C, A B C, ...), each after an untimed
preparation, so that a drift in the machine's speed falls on all of them
alike. Prints each command's median wall time and, for every command after
the first, the median of its per-turn ratio to the first, with the time a
shell takes to start (measured in the same turns) taken off both.

    in_turn.py [--runs N] [--warmup N] [--prepare CMD] NAME CMD [NAME CMD ...]
"""
import argparse
import statistics
import subprocess
import sys
import time


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, shell=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {command}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--prepare", default="")
    parser.add_argument("pairs", nargs="+")
    args = parser.parse_args()
    if len(args.pairs) % 2:
        sys.exit("give a name and a command for each")
    commands = list(zip(args.pairs[0::2], args.pairs[1::2]))
    times = {name: [] for name, _ in commands}
    shell = []
    for turn in range(args.warmup + args.runs):
        row = {}
        for name, command in commands:
            if args.prepare:
                subprocess.run(args.prepare, shell=True, check=True)
            row[name] = timed(command)
        started = timed("true")
        if turn >= args.warmup:
            for name in row:
                times[name].append(row[name])
            shell.append(started)
    first = commands[0][0]
    print(f"{args.runs} turns; a shell starts in {statistics.median(shell) * 1000:.2f} ms")
    for name, _ in commands:
        runs = times[name]
        quartiles = statistics.quantiles(runs, n=4)
        line = (f"{name:>12}: median {statistics.median(runs) * 1000:8.2f} ms"
                f"  (quartiles {quartiles[0] * 1000:.2f} to {quartiles[2] * 1000:.2f})")
        if name != first:
            ratios = [(t - s) / (f - s) for t, f, s in zip(runs, times[first], shell)]
            line += f"  {statistics.median(ratios):.3f} x {first}"
        print(line)


main()
