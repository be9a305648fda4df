"""Prints the median ratio of two commands' median times over hyperfine's rounds.

python3 bench/ratio.py FOLDER ROUNDS COMMAND REFERENCE TARGET: FOLDER/results-<round>.json as
hyperfine --export-json wrote them, one per round.
"""
import json
import statistics
import sys

folder, rounds, command, reference, target = sys.argv[1:6]
ratios, cpu_ratios = [], []
for round_number in range(1, int(rounds) + 1):
    with open(f"{folder}/results-{round_number}.json") as results_file:
        results = {r["command"]: r for r in json.load(results_file)["results"]}
    timed, ref = results[command]["median"], results[reference]["median"]
    cpu = {name: r["user"] + r["system"] for name, r in results.items()}
    ratios.append(timed / ref)
    cpu_ratios.append(cpu[command] / cpu[reference])
    print("round %d: median %s %.3f s, median %s %.3f s, ratio %.3f; processor time ratio %.3f"
          % (round_number, command, timed, reference, ref, ratios[-1], cpu_ratios[-1]))
print("ratio %s / %s: min %.3f, median %.3f, max %.3f (target %s); processor time, median %.3f"
      % (command, reference, min(ratios), statistics.median(ratios), max(ratios), target,
         statistics.median(cpu_ratios)))
