#!/usr/bin/env python3
# The Lua sections side by side: each program's 4.0-layer sections (bench_lua4_sections of
# one build or another) against plain 5.1 alone (bench_lua51_plain) and against the 5.1
# linked into the same program; all programs run in turn, 9 rounds (each round starting with
# the next program), medians of CPU time. A figure is the layer's time over 5.1's: above 1,
# the layer is slower; "least" is the same figure from the least times of the rounds.
#   python3 bench/lua_sections.py <filter> <bench_lua51_plain> <bench_lua4_sections>...
#
# On a machine shared with other work a whole run often takes up to twice its time (the
# processor shared under the virtual machine, with no sign of it in the load), so the medians
# of two builds can differ by a tenth with no change between them. The work itself is counted
# by callgrind (valgrind): the instructions of one work() of each section (after the first),
# the same on every run (for the section `load', of one load of a 5,000-line script):
#   python3 bench/lua_sections.py --instructions <filter> <bench_lua51_plain> <bench_lua4_sections>...
# That one work() is the second of a fresh state, where 5.1's collector stands at a point that
# the state's first objects decide: a section that makes much garbage (newkeys, fill) can count
# a collection's steps more or fewer after a change elsewhere. `--rounds N' counts the mean of
# N calls of work() in one state (N = 30 passes several whole collections; the programs take
# N from MORVANE_LUA_ROUNDS):
#   python3 bench/lua_sections.py --instructions --rounds 30 <filter> <bench_lua51_plain> ...
import json
import os
import re
import statistics
import subprocess
import sys

SECTIONS = ['arith', 'arrays', 'fields', 'constructors', 'strings', 'calls', 'globals', 'sort',
            'traversal', 'newkeys', 'fill', 'sortcmp', 'gsubfn', 'foreachi', 'hooked', 'hookedwhile',
            'hookedfirst', 'hookedsortcmp', 'hookedgsubfn', 'hookedforeachi', 'load']


def run_json(command):
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    return json.loads(out)['benchmarks']


def instructions(program, name, timing_function, rounds):
    # One iteration (the shortest least time) after the untimed first call, or the mean of
    # `rounds' of them, counted only inside the function that times the calls.
    env = dict(os.environ)
    if rounds > 1:
        env['MORVANE_LUA_ROUNDS'] = str(rounds)
    run = subprocess.run(['valgrind', '--tool=callgrind', '--callgrind-out-file=/dev/null',
                          '--toggle-collect=*' + timing_function + '*', program,
                          '--benchmark_filter=^' + name + '(/iterations:[0-9]+)?$', '--benchmark_min_time=1e-9',
                          '--benchmark_format=json'], capture_output=True, text=True, check=True, env=env)
    counted = re.search(r'Collected : (\d+)', run.stderr)
    benchmarks = json.loads(run.stdout)['benchmarks']
    if not counted or int(counted.group(1)) == 0 or len(benchmarks) != 1 or benchmarks[0]['iterations'] != rounds:
        sys.exit('%s %s: no count (a build without %s?)' % (program, name, timing_function))
    return int(counted.group(1)) / rounds


def print_instructions(flt, plain, programs, rounds):
    print('%-14s %-12s' % ('section', 'plain 5.1'), ''.join('%-24s' % p for p in programs))
    for section in SECTIONS:
        if not re.search(flt, 'Lua4Layer/' + section):
            continue
        floor = instructions(plain, 'Lua51Plain/' + section, 'TimeWork51', rounds)
        row = '%-14s %-12s' % (section, '%.3f M' % (floor / 1e6))
        for program in programs:
            layer = instructions(program, 'Lua4Layer/' + section, 'TimeWork40', rounds)
            row += '%-24s' % ('%.3f M = %.3fx' % (layer / 1e6, layer / floor))
        print(row)


def print_times(flt, plain, programs):
    times = {}
    everyone = [plain] + programs
    for round_ in range(9):
        start = round_ % len(everyone)
        for program in everyone[start:] + everyone[:start]:
            for bm in run_json([program, '--benchmark_filter=' + flt, '--benchmark_min_time=0.2',
                                '--benchmark_format=json']):
                times.setdefault((program, bm['name']), []).append(bm['cpu_time'])

    def median_us(program, name):
        return statistics.median(times[(program, name)]) / 1e3

    def least_us(program, name):
        return min(times[(program, name)]) / 1e3

    print('%-14s %-10s' % ('section', 'plain 5.1'), ''.join('%-48s' % p for p in programs))
    for section in SECTIONS:
        if (plain, 'Lua51Plain/' + section) not in times:
            continue
        name = 'Lua4Layer/' + section
        floor = median_us(plain, 'Lua51Plain/' + section)
        least_floor = least_us(plain, 'Lua51Plain/' + section)
        row = '%-14s %-10s' % (section, '%.0f us' % floor)
        for program in programs:
            layer = median_us(program, name)
            linked = median_us(program, 'Lua51Plain/' + section)
            row += '%-48s' % ('%.0f us = %.2fx (linked 5.1 %.2fx, least %.2fx)'
                              % (layer, layer / floor, layer / linked, least_us(program, name) / least_floor))
        print(row)


if sys.argv[1] == '--instructions':
    args = sys.argv[2:]
    rounds = 1
    if args[0] == '--rounds':
        rounds = int(args[1])
        args = args[2:]
    print_instructions(args[0], args[1], args[2:], rounds)
else:
    print_times(sys.argv[1], sys.argv[2], sys.argv[3:])
