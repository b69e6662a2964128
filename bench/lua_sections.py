#!/usr/bin/env python3
# The Lua sections side by side: each program's 4.0-layer sections (bench_lua4_sections of
# one build or another) against plain 5.1 alone (bench_lua51_plain) and against the 5.1
# linked into the same program; all programs run in turn, 9 rounds, medians of CPU time.
#   python3 bench/lua_sections.py <filter> <bench_lua51_plain> <bench_lua4_sections>...
import json
import statistics
import subprocess
import sys

SECTIONS = ['arith', 'arrays', 'fields', 'constructors', 'strings', 'calls', 'globals', 'sort',
            'traversal', 'newkeys']

flt, plain, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
times = {}
for _ in range(9):
    for program in [plain] + programs:
        out = subprocess.run([program, '--benchmark_filter=' + flt, '--benchmark_min_time=0.2',
                              '--benchmark_format=json'], capture_output=True, text=True, check=True).stdout
        for bm in json.loads(out)['benchmarks']:
            times.setdefault((program, bm['name']), []).append(bm['cpu_time'])


def median_us(program, name):
    return statistics.median(times[(program, name)]) / 1e3


print('%-14s %-10s' % ('section', 'plain 5.1'), ''.join('%-36s' % p for p in programs))
for section in SECTIONS:
    if (plain, 'Lua51Plain/' + section) not in times:
        continue
    floor = median_us(plain, 'Lua51Plain/' + section)
    row = '%-14s %-10s' % (section, '%.0f us' % floor)
    for program in programs:
        layer = median_us(program, 'Lua4Layer/' + section)
        linked = median_us(program, 'Lua51Plain/' + section)
        row += '%-36s' % ('%.0f us = %.2fx (linked 5.1 %.2fx)' % (layer, layer / floor, layer / linked))
    print(row)
