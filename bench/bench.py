#!/usr/bin/env python3
"""Times vesk against every peer archiver and the limit of the machine.

Three trees in a scratch folder: "small", 20,000 files of 0 to 8 KiB in 200
folders; "large-4x64", 4 files of 64 MiB; "large-8x128", 8 files of 128 MiB.
vesk packs and extracts beside GNU tar, bsdtar and GNU cpio, beside the
floor probe (probe.c: only the system calls the format needs), and beside
cp -r on the large trees, and packing beside the parallel-read probe
("readers": probe.c's 16 threads reading the same files). vesk packs and
extracts with its default threads ("vesk") and with one ("vesk-j1"). Each
step alternates the commands after a warm-up round; output folders are
removed outside the timed steps. Each step runs warm (the tree in the page
cache) and cold (the page cache dropped before each timed command, where
this process may). Prints medians, vesk's ratio to each, and vesk's peak
resident memory; with --chart, draws each command's median per step.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

# ext4 without a journal, as here, passes over recently deleted inodes when
# it creates files (recently_deleted): for about six minutes after deleting
# thousands of files, creating thousands was five to ten times slower here.
INODE_RECENTCY_SECONDS = 390


def make_small(root, files, folders):
    rng = random.Random(1)
    for f in range(folders):
        os.makedirs(os.path.join(root, "d%03d" % f), exist_ok=True)
    for i in range(files):
        size = rng.randint(0, 8192)
        with open(os.path.join(root, "d%03d" % (i % folders), "f%05d" % i), "wb") as out:
            out.write(rng.randbytes(size))


def make_large(root, files, mib):
    os.makedirs(root, exist_ok=True)
    chunk = os.urandom(1 << 20)
    for i in range(files):
        with open(os.path.join(root, "big%d" % i), "wb") as out:
            for m in range(mib):
                out.write(chunk[m % 997:] + chunk[:m % 997])


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


def drop_page_cache():
    """Writes out and drops the page cache; why not, where it can't."""
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w") as caches:
            caches.write("3\n")
    except OSError as error:
        return error.strerror
    return None


def run(measure, command, cwd):
    """Runs command in cwd; returns (seconds, processor seconds, peak resident KiB)."""
    result = os.path.join(cwd, ".measure")
    completed = subprocess.run([measure, result] + command, cwd=cwd,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    if completed.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(result) as figures:
        seconds, cpu, rss = figures.read().split()
    os.remove(result)
    return float(seconds), float(cpu), int(rss)


def step(name, measure, scratch, commands, rounds, many_files, cold=False):
    """commands: {label: command(round) -> (output, argv)}, timed alternately,
    the first round a warm-up. Each round writes a fresh output. With
    many_files the outputs are removed only after the step, and such a step
    begins only once files deleted before are old enough (see
    INODE_RECENTCY_SECONDS). Otherwise each output goes as
    soon as it is measured, so that gigabytes of old outputs don't crowd the
    page cache. Cold drops the page cache before each timed command.
    Returns each command's median."""
    times = {label: [] for label in commands}
    cpus = {label: [] for label in commands}
    peak = 0
    outputs = []
    deleted = os.path.join(scratch, ".deleted")
    if many_files and os.path.exists(deleted):
        wait = INODE_RECENTCY_SECONDS - (time.time() - os.path.getmtime(deleted))
        if wait > 0:
            print("(waiting %.0f s: many files were deleted here a moment ago)" % wait, file=sys.stderr, flush=True)
            time.sleep(wait)
    for round_ in range(rounds + 1):
        # Each round starts with another command, so that none always runs
        # in the state the one before left.
        order = list(commands.items())
        order = order[round_ % len(order):] + order[:round_ % len(order)]
        for label, command in order:
            output, argv = command(round_)
            outputs.append(output)
            # What the last command left dirty is written out before the next
            # is timed, so that no command pays for another's writeback.
            os.sync()
            if cold:
                drop_page_cache()
            seconds, cpu, rss = run(measure, argv, scratch)
            if not many_files:
                remove(os.path.join(scratch, outputs.pop()))
            if round_ > 0:
                times[label].append(seconds)
                cpus[label].append(cpu)
                if label == "vesk":
                    peak = max(peak, rss)
    for output in outputs:
        remove(os.path.join(scratch, output))
    if many_files:
        os.sync()
        open(deleted, "w").close()
    report(name, times, "  vesk peak %.1f MiB" % (peak / 1024))
    report("  processor", cpus, "")
    return {label: statistics.median(values) for label, values in times.items()}


def report(name, rounds, tail):
    """One line: each command's median, then vesk's ratio to each other.
    A ratio is the median of the rounds' own ratios: the disk's and the
    memory's state drift during a step, and commands of one round share it."""
    others = [label for label in rounds if label != "vesk"]
    ratios = {label: statistics.median(v / max(o, 1e-6) for v, o in zip(rounds["vesk"], rounds[label]))
              for label in others}
    print("%-14s" % name + "".join("  %s %6.3f s" % (label, statistics.median(values)) for label, values in rounds.items())
          + "".join("  vesk/%s %.2f" % (label, ratios[label]) for label in others)
          + tail, flush=True)


def chart(steps, path):
    """One panel per step: each command's median, vesk's first."""
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt
    matplotlib.rcParams["svg.hashsalt"] = "vesk"
    columns = 2
    rows = (len(steps) + columns - 1) // columns
    figure, axes = plt.subplots(rows, columns, figsize=(11, 2.6 * rows), squeeze=False)
    for panel, (name, medians) in zip(axes.flat, steps):
        labels = list(medians)
        colours = ["#c0392b" if label.startswith("vesk") else "#7f8c8d" for label in labels]
        bars = panel.barh(labels[::-1], [medians[label] for label in labels][::-1], color=colours[::-1])
        panel.bar_label(bars, fmt="%.3f s", padding=3, fontsize=8)
        panel.set_title(name, fontsize=10)
        panel.set_xlim(0, max(medians.values()) * 1.3)
        panel.tick_params(labelsize=8)
        panel.set_xlabel("seconds, median", fontsize=8)
    for panel in list(axes.flat)[len(steps):]:
        panel.axis("off")
    figure.tight_layout()
    figure.savefig(path, format="svg", metadata={"Date": None})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vesk", required=True)
    parser.add_argument("--measure", required=True, help="the helper built from measure.c")
    parser.add_argument("--probe", required=True, help="the floor probe built from probe.c")
    parser.add_argument("--scratch", required=True, help="a folder on the disk to measure")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="small trees, for trying the script")
    parser.add_argument("--trees", help="the trees to time, comma-separated (default: all)")
    parser.add_argument("--conditions", default="warm,cold",
                        help="warm (the tree in the page cache), cold (dropped before each command), or both")
    parser.add_argument("--chart", help="an SVG file to draw the medians in")
    args = parser.parse_args()
    scratch = os.path.abspath(args.scratch)
    vesk = os.path.abspath(args.vesk)
    args.measure = os.path.abspath(args.measure)
    args.probe = os.path.abspath(args.probe)
    os.makedirs(scratch, exist_ok=True)
    trees = {"small": (make_small, 2000 if args.quick else 20000, 200),
             "large-4x64": (make_large, 4, 4 if args.quick else 64),
             "large-8x128": (make_large, 8, 8 if args.quick else 128)}
    marker = os.path.join(scratch, "trees-%s" % ("quick" if args.quick else "full"))
    if not os.path.exists(marker):
        for name in os.listdir(scratch):
            remove(os.path.join(scratch, name))
        for tree, (make, count, size) in trees.items():
            make(os.path.join(scratch, tree), count, size)
        open(marker, "w").close()
    # What a run that was stopped left behind, as many files as a step
    # deletes (see INODE_RECENTCY_SECONDS).
    left = set(os.listdir(scratch)) - set(trees) - {os.path.basename(marker), ".deleted"}
    for name in left:
        remove(os.path.join(scratch, name))
    if left:
        os.sync()
        open(os.path.join(scratch, ".deleted"), "w").close()
    subprocess.run(["sync"], check=True)

    conditions = args.conditions.split(",")
    if "cold" in conditions:
        why = drop_page_cache()
        if why is not None:
            print("(cold steps left out: the page cache can't be dropped here: %s)" % why, flush=True)
            conditions.remove("cold")
    print("vesk %s, %d rounds, medians" % (subprocess.run([vesk, "--version"], capture_output=True, text=True).stdout.strip(), args.rounds))
    steps = []
    for tree in args.trees.split(",") if args.trees else trees:
        for condition in conditions:
            steps += time_tree(args, vesk, scratch, tree, condition == "cold")
    if args.chart:
        chart(steps, args.chart)


def time_tree(args, vesk, scratch, tree, cold):
    """Packs and extracts tree with every command; the steps' medians."""
    def into_folder(output, argv):
        os.makedirs(os.path.join(scratch, output))
        return output, argv

    def shell(line):
        return ["sh", "-c", line]

    small = tree == "small"
    state = " cold" if cold else " warm"
    packs = {
        "vesk": lambda r: ("p%d.vsk" % r, [vesk, "pack", tree, "p%d.vsk" % r]),
        "vesk-j1": lambda r: ("pj%d.vsk" % r, [vesk, "-j", "1", "pack", tree, "pj%d.vsk" % r]),
        "tar": lambda r: ("p%d.tar" % r, ["tar", "-cf", "p%d.tar" % r, tree]),
        "bsdtar": lambda r: ("p%d.bsd" % r, ["bsdtar", "-cf", "p%d.bsd" % r, tree]),
        "cpio": lambda r: ("p%d.cpio" % r, shell("find %s | cpio -o -H newc --quiet >p%d.cpio" % (tree, r))),
    }
    packs["probe"] = lambda r: ("p%d.probe" % r, [args.probe, "pack", tree, "p%d.probe" % r])
    packs["readers"] = lambda r: ("p%d.none" % r, [args.probe, "read", tree])
    if not small:
        packs["cp"] = lambda r: ("copy%d" % r, ["cp", "-r", tree, "copy%d" % r])
    steps = [("pack " + tree + state,
              step("pack " + tree + state, args.measure, scratch, packs, args.rounds, False, cold))]
    # The archives to extract, made once.
    subprocess.run([vesk, "pack", tree, tree + ".vsk"], cwd=scratch, stdout=subprocess.DEVNULL, check=True)
    subprocess.run(["tar", "-cf", tree + ".tar", tree], cwd=scratch, check=True)
    subprocess.run(shell("find %s | cpio -o -H newc --quiet >%s.cpio" % (tree, tree)), cwd=scratch, check=True)
    extracts = {
        "vesk": lambda r: into_folder("xv%d" % r, [vesk, "extract", tree + ".vsk", "xv%d" % r]),
        "vesk-j1": lambda r: into_folder("xj%d" % r, [vesk, "-j", "1", "extract", tree + ".vsk", "xj%d" % r]),
        "tar": lambda r: into_folder("xt%d" % r, ["tar", "-xf", tree + ".tar", "-C", "xt%d" % r]),
        "bsdtar": lambda r: into_folder("xb%d" % r, ["bsdtar", "-xf", tree + ".tar", "-C", "xb%d" % r]),
        "cpio": lambda r: into_folder("xc%d" % r, shell("cd xc%d && cpio -id --quiet <../%s.cpio" % (r, tree))),
    }
    extracts["probe"] = lambda r: into_folder("xp%d" % r, [args.probe, "extract", tree + ".vsk", "xp%d" % r])
    if not small:
        extracts["cp"] = lambda r: ("copy%d" % r, ["cp", "-r", tree, "copy%d" % r])
    steps.append(("extract " + tree + state,
                  step("extract " + tree + state, args.measure, scratch, extracts, args.rounds, small, cold)))
    for suffix in (".vsk", ".tar", ".cpio"):
        remove(os.path.join(scratch, tree + suffix))
    return steps


if __name__ == "__main__":
    main()
