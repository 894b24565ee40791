#!/usr/bin/env python3
"""Benchmarks of the selector on trees of many shapes, beside the floor
(bench/floor.cpp: the kernel calls a DOS answer cannot do without) and the
peers find and fd.

Rows (each printed with its targets, its figures and met / missed):

1. Drive search (hand-over file recording source 2, drive A; standard input
   at end, pc98 console to /dev/null) beside the floor, `find DRIVE -iname
   '*.lg'` and `fdfind -uu -i -e lg` (fd-find, its own threads), on:
   - seeded varied trees of 10k, 100k and 1M files (uneven fan-out, up to 5
     levels, 20 % long directory names, 3 % .lg among 8.3, long, camera,
     many-dot, Japanese and extension-less names);
   - a tree with the shape of a system directory of this machine (/usr
     unless BENCH_SYSTEM_DIR says otherwise: its directories and names,
     files empty, every 20th renamed .lg);
   - one directory of 70,000 subdirectories;
   - a school's server: 40 classes of 30 pupils' directories (long names,
     some Japanese), 5 to 40 .lg files and a TITLE.DAT each;
   - one directory of 200,000 names of the varied mix, 10,000 of them .lg;
   - deep narrow: 60 chains 60 directories deep, cut by the 63-byte DOS
     path at the depth each chain's names allow;
   - 2M files in 166,666 directories, 40 % of them without an extension;
   - cold cache: the largest varied tree in an ext4 image, loop-mounted
     (direct I/O, so the image's own file is not cached either) afresh
     before every run;
   - a network drive: a FUSE stand-in (bench/netdrive.py) that answers each
     request after 1 ms, several at once.
   Every command runs on all processors, on 2 (`taskset -c 0,1`) and on 1
   (`taskset -c 0`), the floor on as many threads as it is given
   processors, all of them in turn in one interleaved run per tree, so the
   ratios share the machine's state.
2. Peak resident memory of the search on the largest varied tree.
3. Start-up on a directory of 100,000 long names against `ls -l` of it.
4. Full mode only: start-up with a 10,000-line catalogue against `ls -f`,
   bytes sent to a terminal per key, instructions per cursor move.

Wall time and CPU time (user + system of the whole process tree, from
wait4) are medians of the timed runs; peak resident memory is measured by
/usr/bin/time in the untimed run before them. Trees are generated once into
the cache directory and reused (they are seeded: the same every time).

Usage: bench.py [[LABEL=]BINARY ...] [--runs N] [--trees DIR] [--only ROWS] [--floor PATH] [--make-trees]
Several binaries are measured in the same interleaved runs, each row once
per binary. ROWS: comma list of varied,system,wide,school,bigdir,deep,2m,
cold,network,memory,startup,calls (kernel calls under strace, printed as
notes),other. --runs N: N timed runs on every row (the cold image takes
BENCH_SLOW_RUNS); without it 5, 3 on the trees of 1M files and more and on
the network drive.
Environment: BENCH_QUICK=1 (small trees only: varied 10k and 100k, the
system shape, 70,000 subdirectories, the school and the deep narrow tree,
the cold row on 100k; fewer runs, no rows of part 4), BENCH_RUNS,
BENCH_TREES (cache directory, default ~/.cache/pikosel-bench), BENCH_ONLY,
BENCH_SYSTEM_DIR, BENCH_FLOOR (the floor program, default
build/pikosel_floor).
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

import trees
from trees import CATALOGUE_LINES, size_label, thousands, touch, write_catalogue

HERE = os.path.dirname(os.path.abspath(__file__))
HANDOVER = "TEMP.$$$"
LIST_CAP = 32767          # longest list the selector keeps
PAGE_ENTRIES = 63
RUN_TIMEOUT = int(os.environ.get("BENCH_TIMEOUT", "120"))  # seconds; a run past it is killed
TIME = "/usr/bin/time"    # GNU time: the peak resident size of what it runs

PROCESSORS = [("all", None), ("2", "0,1"), ("1", "0")]
PROCS_TEXT = {"all": "all processors", "2": "2 processors", "1": "1 processor"}

CATALOGUE_FILES = 3000

TARGET_ONE_FLOOR = 1.3        # x the floor on one thread, 1 processor
TARGET_ALL_FLOOR = 2.0        # x the floor on all threads, all processors,
TARGET_ALL_FLOOR_SLACK = 0.020  # or no more than this many seconds above it
TARGET_SLOW_FLOOR = 1.2       # the same on the network drive and the cold cache
TARGET_ALL_VS_ONE = 1.0       # all processors / 1 processor, median of the paired rounds
TARGET_SYSTEM_ONE_FIND = 1.25  # the system shape: x find on 1 processor
TARGET_SYSTEM_ALL_FIND = 0.5   # and on all processors
TARGET_PEAK_MB = 32.0
TARGET_STARTUP = 0.7      # x ls -l, 1 processor
TARGET_CATALOGUE = 1.5    # x ls -f
TARGET_MOVE_BYTES = 128
TARGET_PAGE_BYTES = 4096

# The rows that --only names; QUICK_ROWS run in quick mode unless named.
ROWS = ["varied", "system", "wide", "school", "bigdir", "deep", "2m", "cold", "network", "memory", "startup",
        "calls", "other"]
QUICK_ROWS = ["varied", "system", "wide", "school", "deep", "cold", "network", "memory", "startup", "calls"]


# ---------------------------------------------------------------- running

def timed_run(cmd, env=None, cwd=None, stdin_path=os.devnull, stdout_path=os.devnull, peak=False, strace=None):
    """Runs cmd once; returns (wall s, CPU s, exit status, peak RSS bytes or
    None). CPU is user + system of the child and of everything it waited
    for. peak: the command is started by /usr/bin/time, which gives its
    peak resident size (wait4's own figure would count this script's memory:
    a child's ru_maxrss includes what its parent had at the fork). strace:
    the command runs under `strace -f -c` into that file."""
    peak_file = None
    if peak and os.access(TIME, os.X_OK):
        peak_file = tempfile.NamedTemporaryFile(prefix="pikosel-peak-")
        cmd = [TIME, "-q", "-f", "%M", "-o", peak_file.name] + cmd
    if strace:
        cmd = ["strace", "-f", "-c", "-o", strace] + cmd
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
        killer = threading.Timer(RUN_TIMEOUT, child.kill)
        killer.daemon = True
        killer.start()
        try:
            _, status, usage = os.wait4(child.pid, 0)
        except BaseException:
            child.kill()
            child.wait()
            raise
        finally:
            killer.cancel()
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    rss = None
    if peak_file is not None:
        with peak_file:
            words = open(peak_file.name).read().split()
            rss = int(words[-1]) * 1024 if words and words[-1].isdigit() else None
    return wall, usage.ru_utime + usage.ru_stime, child.returncode, rss


def kernel_calls(run):
    """(calls in all, the five commonest with their counts) of the command
    `run` starts, every thread and child, under strace -f -c."""
    with tempfile.NamedTemporaryFile(prefix="pikosel-strace-") as out:
        run(strace=out.name)
        rows = []
        for line in open(out.name):
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                rows.append((fields[-1], int(fields[3])))
    rows.sort(key=lambda row: -row[1])
    return sum(n for _, n in rows), rows[:5]


def pinned(cmd, cores):
    return ["taskset", "-c", cores] + cmd if cores else cmd


def threads_for(procs):
    """Threads the floor runs on: the processors it is allowed."""
    return len(os.sched_getaffinity(0)) if procs == "all" else int(procs)


class Samples:
    def __init__(self):
        self.wall, self.cpu, self.peaks, self.failed = [], [], [], 0
        self.timed_out = False

    def add(self, wall, cpu, status, rss):
        self.wall.append(wall)
        self.cpu.append(cpu)
        if status != 0:
            self.failed += 1
        self.add_peak(rss)

    def add_peak(self, rss):
        if rss is not None:
            self.peaks.append(rss)

    @property
    def usable(self):
        return bool(self.wall) and not self.timed_out

    @property
    def median_wall(self):
        return statistics.median(self.wall)

    @property
    def median_cpu(self):
        return statistics.median(self.cpu)

    @property
    def peak_mb(self):
        return max(self.peaks) / 1e6 if self.peaks else None


def interleaved(commands, runs, warm_up=True):
    """commands: {key: callable(peak=False) returning timed_run's tuple}.
    Runs each once untimed (the kernel's caches filled alike; this run
    gives the peak memory), then `runs` rounds of all of them, the first of
    each round rotating. Without the untimed run, every timed run measures
    the peak too (the slow rows, where time's own start is lost in the
    noise). Returns {key: Samples}."""
    keys = list(commands)
    samples = {key: Samples() for key in keys}
    if warm_up:
        for key in keys:
            wall, _, _, rss = commands[key](peak=True)
            samples[key].add_peak(rss)
            if wall >= RUN_TIMEOUT:
                samples[key].timed_out = True
    # A command that ran past the timeout once is not run again: its row says so.
    keys = [key for key in keys if not samples[key].timed_out]
    for i in range(runs):
        for key in [keys[(i + k) % len(keys)] for k in range(len(keys))]:
            result = commands[key](peak=not warm_up)
            samples[key].add(*result)
            if result[0] >= RUN_TIMEOUT:
                samples[key].timed_out = True
                keys.remove(key)
    return samples


def selector_env(drive_a, console="pc98", **more):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("PIKOSEL_") and key != "PIKOTLIB"}
    env["PIKOSEL_DRIVE_A"] = drive_a
    env["PIKOSEL_CONSOLE"] = console
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    env.update(more)
    return env


# ---------------------------------------------------------------- cold cache: ext4 image

def need(*tools):
    missing = [tool for tool in tools if not shutil.which(tool)]
    return "%s missing" % ", ".join(missing) if missing else None


class ColdImage:
    """The tree's drive in an ext4 image; each run attaches it to a loop
    device with direct I/O, mounts it read-only, runs, unmounts, detaches:
    nothing of it is left in any cache between runs."""

    def __init__(self, tree):
        self.tree = tree
        self.image = tree.base + ".ext4"
        self.mnt = tree.base + ".mnt"

    def unusable(self):
        if os.geteuid() != 0:
            return "needs root (loop devices and mount)"
        missing = need("mkfs.ext4", "losetup", "mount", "umount")
        if missing:
            return missing
        if not os.path.exists("/dev/loop-control"):
            return "no /dev/loop-control on this machine"
        return None

    def build(self):
        stamp = self.image + ".READY"
        if os.path.exists(stamp) and open(stamp).read() == self.tree.base:
            return
        files, dirs = int(self.tree.info["files"]), int(self.tree.info["dirs"])
        size_mb = 256 + (files * 600 + dirs * 12288) // (1 << 20)
        if os.path.exists(self.image):
            os.remove(self.image)
        began = time.perf_counter()
        with open(self.image, "wb") as f:
            f.truncate(size_mb << 20)
        subprocess.run(["mkfs.ext4", "-q", "-F", "-N", str(files + dirs + 10000), "-E", "root_owner=0:0",
                        "-d", self.tree.drive, self.image], check=True)
        with open(stamp, "w") as f:
            f.write(self.tree.base)
        print("  (made the %s image in %.0f s)" % (self.tree.label, time.perf_counter() - began), file=sys.stderr)

    def run(self, body):
        """Runs body(drive) on the freshly mounted image."""
        os.makedirs(self.mnt, exist_ok=True)
        loop = subprocess.run(["losetup", "--direct-io=on", "--read-only", "-f", "--show", self.image],
                              check=True, capture_output=True, text=True).stdout.strip()
        try:
            subprocess.run(["mount", "-t", "ext4", "-o", "ro,noatime", loop, self.mnt], check=True)
            try:
                return body(self.mnt)
            finally:
                subprocess.run(["umount", self.mnt], check=True)
        finally:
            subprocess.run(["losetup", "-d", loop], check=True)


# ---------------------------------------------------------------- network drive: FUSE

def fuse_python():
    """A python that has fusepy (Debian's python3-fusepy lives in /usr/bin/python3)."""
    for py in (sys.executable, "/usr/bin/python3"):
        if py and os.path.exists(py) and subprocess.run([py, "-c", "import fusepy"], capture_output=True).returncode == 0:
            return py
    return None


class NetDrive:
    def __init__(self, tree, delay_ms=1):
        self.tree = tree
        self.mnt = tree.base + ".net"
        self.delay_ms = delay_ms
        self.server = None

    def unusable(self):
        if not os.path.exists("/dev/fuse"):
            return "no /dev/fuse on this machine"
        if fuse_python() is None:
            return "python3-fusepy missing"
        return None

    def __enter__(self):
        os.makedirs(self.mnt, exist_ok=True)
        if os.path.ismount(self.mnt):
            subprocess.run(["umount", self.mnt])
        self.server = subprocess.Popen([fuse_python(), os.path.join(HERE, "netdrive.py"), self.tree.drive, self.mnt,
                                        str(self.delay_ms)], stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.ismount(self.mnt):
                return self.mnt
            if self.server.poll() is not None:
                break
            time.sleep(0.05)
        self.__exit__()
        raise RuntimeError("the FUSE server did not mount %s" % self.mnt)

    def __exit__(self, *_):
        if os.path.ismount(self.mnt):
            subprocess.run(["umount", self.mnt])
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()


# ---------------------------------------------------------------- drive search

PAGE_RE = re.compile(rb"Page +(\d+)/(\d+)")
FLOOR_RE = re.compile(r"(\d+) \.lg files, (\d+) directories entered")


def write_handover(start_dir):
    with open(os.path.join(start_dir, HANDOVER), "wb") as f:
        f.write(b";2\r\n;A\r\n")


def listed_pages(binary, env, cwd, prepare):
    """One untimed run keeping the output: (exit status, pages of the list
    shown or None)."""
    prepare()
    out_path = os.path.join(cwd, "..", "check.out")
    wall, _, status, _ = timed_run([binary], env=env, cwd=cwd, stdout_path=out_path)
    if wall >= RUN_TIMEOUT:
        status = "timed out (> %d s)" % RUN_TIMEOUT
    with open(out_path, "rb") as f:
        pages = [int(m.group(2)) for m in PAGE_RE.finditer(f.read())]
    os.remove(out_path)
    return status, pages[-1] if pages else None


def search_commands(builds, drive, start, processors, floor, with_fd=True):
    """The timed commands of one search row: {(tool, processors): callable(**options)}."""
    env = selector_env(drive, PIKOSEL_DRIVE_B=start)
    commands = {}
    for procs, cores in processors:
        for label, binary in builds:
            def ours(binary=binary, cores=cores, **options):
                write_handover(start)
                return timed_run(pinned([binary], cores), env=env, cwd=start, **options)
            commands[(label, procs)] = ours
        commands[("floor", procs)] = lambda cores=cores, threads=threads_for(procs), **options: timed_run(
            pinned([floor, "--threads", str(threads), drive], cores), **options)
        commands[("find", procs)] = lambda cores=cores, **options: timed_run(
            pinned(["find", drive, "-iname", "*.lg"], cores), **options)
        if with_fd:
            commands[("fd", procs)] = lambda cores=cores, **options: timed_run(
                pinned(["fdfind", "-uu", "-i", "-e", "lg"], cores), cwd=drive, **options)
    return commands


def check_search(builds, drive, start):
    """Per build: (status, pages) of one untimed search, and whether the
    hand-over file still records source 2."""
    env = selector_env(drive, PIKOSEL_DRIVE_B=start)
    out = {}
    for label, binary in builds:
        status, pages = listed_pages(binary, env, start, lambda: write_handover(start))
        with open(os.path.join(start, HANDOVER), "rb") as f:
            handover_ok = f.read().startswith(b";2\r\n;A")
        out[label] = (status, pages, handover_ok)
    return out


def count_find(drive):
    out = subprocess.run(["find", drive, "-iname", "*.lg"], capture_output=True).stdout
    return out.count(b"\n")


def floor_count(floor, drive, threads):
    """(.lg files, directories entered) that the floor finds on `threads` threads."""
    try:
        done = subprocess.run([floor, "--threads", str(threads), drive], capture_output=True, text=True,
                              timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise RuntimeError("the floor took more than %d s on %s" % (RUN_TIMEOUT, drive))
    found = FLOOR_RE.search(done.stdout)
    if done.returncode != 0 or not found:
        raise RuntimeError("the floor failed on %s: %s" % (drive, (done.stderr or done.stdout).strip()))
    return int(found.group(1)), int(found.group(2))


def startup_commands(builds, root, peer, processors):
    env = selector_env(root)
    handover = os.path.join(root, HANDOVER)

    def clear():
        if os.path.exists(handover):
            os.remove(handover)

    commands = {}
    for procs, cores in processors:
        for label, binary in builds:
            def ours(binary=binary, cores=cores, **options):
                clear()
                return timed_run(pinned([binary], cores), env=env, cwd=root, **options)
            commands[(label, procs)] = ours
        commands[(peer[0], procs)] = lambda cores=cores, **options: timed_run(pinned(peer, cores), **options)
    checks = {label: listed_pages(binary, env, root, clear) for label, binary in builds}
    return commands, checks


def read_reply(fd, first=10.0, quiet=0.4):
    data = b""
    timeout = first
    while True:
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return data
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk
        timeout = quiet


KEYS = [
    ("cursor move in a page (Right)", b"\x1b[C", TARGET_MOVE_BYTES),
    ("cursor move to the next row (Down)", b"\x1b[B", TARGET_MOVE_BYTES),
    ("page turn (PageDown)", b"\x1b[6~", TARGET_PAGE_BYTES),
    ("page turn back (PageUp)", b"\x1b[5~", TARGET_PAGE_BYTES),
    ("full redraw (Ctrl-L)", b"\x0c", None),
]


def key_tree(work, files):
    """files .lg files named in the last lines of a full catalogue, so that
    every lookup of a comment passes over nearly all of its lines."""
    root = os.path.join(work, "keys")
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    write_catalogue(os.path.join(root, "TITLE.DAT"), CATALOGUE_LINES)
    for i in range(CATALOGUE_LINES - files, CATALOGUE_LINES):
        touch(os.path.join(root, "F%07d.LG" % i))
    return root


def bench_per_key(binary, work, cols=80):
    """Bytes the program sends for each of KEYS on a terminal of cols x 25
    (at 160 columns the side pane is drawn beside the screen)."""
    root = key_tree(work, 4 * PAGE_ENTRIES)
    env = selector_env(root, console="terminal", TERM="xterm-256color")
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(root)
            os.execve(binary, [binary], env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, cols, 0, 0))
    results = [("first screen", read_reply(fd, quiet=1.0), None)]
    for name, key, limit in KEYS:
        os.write(fd, key)
        results.append((name, read_reply(fd), limit))
    os.write(fd, b"\x1b")
    read_reply(fd, first=5.0)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    os.close(fd)
    shutil.rmtree(root)
    return [(name, len(data), limit) for name, data, limit in results]


def bench_instructions(binary, work, catalogue=True, moves=50):
    """Instructions of a run with `moves` cursor moves less those of the same
    run without them, per move (callgrind; terminal mode, output to a file)."""
    root = key_tree(work, PAGE_ENTRIES)
    if not catalogue:
        os.remove(os.path.join(root, "TITLE.DAT"))
    env = selector_env(root, console="terminal", TERM="xterm-256color", ESCDELAY="10000")

    def instructions(keys):
        out = os.path.join(work, "cg.out")
        keys_path = os.path.join(work, "keys.in")
        with open(keys_path, "wb") as f:
            f.write(keys)
        timed_run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary],
                  env=env, cwd=root, stdin_path=keys_path)
        total = None
        with open(out) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    total = int(line.split()[1])
        os.remove(out)
        os.remove(keys_path)
        if os.path.exists(os.path.join(root, HANDOVER)):
            os.remove(os.path.join(root, HANDOVER))
        return total

    base = instructions(b"\x1b")
    many = instructions(b"\x1b[C\x1b[D" * (moves // 2) + b"\x1b")
    shutil.rmtree(root)
    return None if base is None or many is None else (many - base) / moves




# ---------------------------------------------------------------- report

HEADER = ("| row | procs | build | pikosel wall (CPU) | peak | floor wall (CPU) | x floor wall (CPU) | find wall (CPU) "
          "| fd wall (CPU) | x find wall (CPU) | x fd wall (CPU) | target | met |")
HEADER_RULE = "|" + "---|" * HEADER.count(" | ") + "---|"


def secs(s):
    return "%.3f s (%.3f)" % (s.median_wall, s.median_cpu) if s is not None and s.usable else "—"


def ratio(a, b):
    if a is None or b is None or not a.usable or not b.usable:
        return "—"
    return "%.2f (%.2f)" % (a.median_wall / b.median_wall, a.median_cpu / max(b.median_cpu, 1e-6))


def megabytes(s):
    return "%.1f MB" % s.peak_mb if s is not None and s.peak_mb is not None else "—"


# Measured reasons for a missed target, printed beside it in the list of
# rows missed: {(row, goal): reason}, where row is one of ROWS (or
# "catalogue" for the start-up with a catalogue) and goal a Goal's name
# ("x floor", "x own on 1", "x find", "peak", "x ls"); (row, None) serves
# every goal of that row. Write a reason only from a measurement of the walk
# as it is (perf, strace, a build with a piece taken out), with its figures
# in docs/performance.md. Measured on 2027-01-04 (the run in "Figures").
PAUSE = ("the 8 ms pause the drive search keeps before the list replaces the progress window "
         "(the system's own; the floor has none)")
CALLS = ("1.31 x the floor's kernel calls (varied 100k): a statx of every directory the scan reads "
         "(its device, inode and mount root; 3 % of the wall on one processor in a build without it) and "
         "an fstatat of every directory before the collecting walk (what tells a change between the passes)")
WALKS = ("the system's two walks (count, collect) run on the program's thread alone, answered from the scan "
         "(varied 1M: 35 ms counting and 55 ms collecting, perf)")
SPREAD = "user-space work 20 % of the samples, spread (no function above 1.1 %)"
WHY = {
    ("varied", "x floor"): (f"1 processor: {PAUSE}; {CALLS}; {SPREAD}. All processors: {WALKS}, and the pause; "
                            "without the two they take 1.4 x the floor"),
    ("system", "x floor"): f"{PAUSE}; {CALLS}; {SPREAD}",
    ("wide", "x floor"): f"70,000 statx and 70,000 fstatat beyond the floor's calls: {CALLS}; {PAUSE}",
    ("school", "x floor"): (f"{PAUSE} (0.09 x the floor's 88 ms on one processor); the heap sort of the list's "
                            "26,790 names on the program's thread (strcmp 54 %, sift_down 14 % of its samples after "
                            "the scan: the list's order of equal names is the heap sort's)"),
    ("bigdir", "x floor"): ("one directory on one thread: the DOS names, aliases and order of 200,000 names are "
                            "20 % of the samples against 69 % in the kernel (perf, one processor)"),
    ("deep", "x floor"): f"{PAUSE}: the floor's whole walk is 13 ms; {CALLS}",
    ("2m", "x floor"): CALLS,
    ("catalogue", "x ls"): ("the attributes of the 3,000 files (a getxattr and, for root, a statx each: 49 % of "
                            "the samples on one processor; ls -f reads none), the program's start and exit (1.8 ms "
                            "in an empty directory against ls -f's 2.2 ms in this one), and the start of the "
                            "workers that share those attributes on all processors"),
}
NO_REASON = "no measured reason recorded (bench.py, WHY)"


def why_of(kind, goal):
    return WHY.get((kind, goal)) or WHY.get((kind, None)) or NO_REASON


class Goal:
    """One target of a row: its name (the key of WHY), its limit and the
    figure as printed, and whether the figure meets it."""

    def __init__(self, name, limit, figure, met):
        self.name, self.limit, self.figure, self.met = name, limit, figure, met


def peak_goal(sel):
    if sel is None or sel.peak_mb is None:
        return []
    return [Goal("peak", "peak <= %.0f MB" % TARGET_PEAK_MB, "peak %.1f MB" % sel.peak_mb,
                 sel.peak_mb <= TARGET_PEAK_MB)]


def paired_ratios(sel, one):
    """Wall of each round on all processors over the same round's on one;
    the medians' ratio where a run timed out and the rounds do not pair."""
    if len(sel.wall) == len(one.wall):
        return [a / b for a, b in zip(sel.wall, one.wall)]
    return [sel.median_wall / one.median_wall]


def search_goals(kind, procs, sel, floor, find, one):
    """The targets of one drive-search row."""
    goals = []
    by_floor = sel.median_wall / floor.median_wall if floor is not None and floor.usable else None
    if procs == "1":
        goals.append(Goal("x floor", "<= %.1f x floor" % TARGET_ONE_FLOOR,
                          "%.2f x floor" % by_floor if by_floor else "floor not measured",
                          by_floor is not None and by_floor <= TARGET_ONE_FLOOR))
    elif procs == "all" and kind in ("cold", "network"):
        goals.append(Goal("x floor", "<= %.1f x floor" % TARGET_SLOW_FLOOR,
                          "%.2f x floor" % by_floor if by_floor else "floor not measured",
                          by_floor is not None and by_floor <= TARGET_SLOW_FLOOR))
    elif procs == "all":
        above = sel.median_wall - floor.median_wall if by_floor else None
        goals.append(Goal("x floor", "<= %.1f x floor or within %.0f ms" % (TARGET_ALL_FLOOR,
                                                                           TARGET_ALL_FLOOR_SLACK * 1000),
                          "%.2f x floor, %+.0f ms" % (by_floor, above * 1000) if by_floor else "floor not measured",
                          by_floor is not None and (by_floor <= TARGET_ALL_FLOOR or above <= TARGET_ALL_FLOOR_SLACK)))
    if procs == "all" and one is not None and one.usable:
        paired = paired_ratios(sel, one)
        slower = sum(r > 1.0 for r in paired)
        growth = statistics.median(paired)
        goals.append(Goal("x own on 1", "<= %.1f x its own on 1 (paired)" % TARGET_ALL_VS_ONE,
                          "%.2f x its own on 1, slower in %d of %d rounds" % (growth, slower, len(paired)),
                          growth <= TARGET_ALL_VS_ONE))
    if kind == "system" and procs in ("1", "all") and find is not None and find.usable:
        limit = TARGET_SYSTEM_ONE_FIND if procs == "1" else TARGET_SYSTEM_ALL_FIND
        by_find = sel.median_wall / find.median_wall
        goals.append(Goal("x find", "<= %g x find" % limit, "%.2f x find" % by_find, by_find <= limit))
    return goals + peak_goal(sel)


class Report:
    def __init__(self):
        self.missed = []
        self.notes = []

    def row(self, what, procs, build, sel, floor=None, find=None, fd=None, goals=(), kind=None):
        if sel is not None and sel.timed_out:
            print("| %s | %s | %s | **timed out** (> %d s) | | %s | | %s | %s | | | | **missed** |"
                  % (what, procs, build, RUN_TIMEOUT, secs(floor), secs(find), secs(fd)))
            self.missed.append("%s, %s, %s: timed out (> %d s); why: %s"
                               % (what, PROCS_TEXT[procs], build, RUN_TIMEOUT, why_of(kind, None)))
            return
        verdict = ""
        if goals:
            verdict = ("met" if all(goal.met for goal in goals) else "**missed**") + " (%s)" % "; ".join(
                goal.figure + ("" if goal.met else " **missed**") for goal in goals)
        if sel is not None and sel.failed:
            verdict += " (%d runs failed)" % sel.failed
        print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |"
              % (what, procs, build, secs(sel), megabytes(sel), secs(floor), ratio(sel, floor), secs(find), secs(fd),
                 ratio(sel, find), ratio(sel, fd), "; ".join(goal.limit for goal in goals) or "—", verdict))
        sys.stdout.flush()
        for goal in goals:
            if not goal.met:
                self.missed.append("%s, %s, %s: %s (target %s); why: %s"
                                   % (what, PROCS_TEXT[procs], build, goal.figure, goal.limit,
                                      why_of(kind, goal.name)))

    def skipped(self, what, reason):
        print("| %s | | | skipped: %s | | | | | | | | | not measured |" % (what, reason))

    def note(self, text):
        self.notes.append(text)


def search_rows(report, what, builds, samples, kind):
    """The three processor rows of one tree for every build."""
    for label, _ in builds:
        one = samples.get((label, "1"))
        for procs, _ in PROCESSORS:
            sel = samples.get((label, procs))
            if sel is None:
                continue
            floor, find, fd = (samples.get((peer, procs)) for peer in ("floor", "find", "fd"))
            goals = search_goals(kind, procs, sel, floor, find, one) if sel.usable else []
            report.row(what, procs, label, sel, floor, find, fd, goals, kind)


def check_notes(report, what, checks, found, floor_found, entered=None):
    """What each build listed beside what the floor finds (the DOS view:
    no hidden names, no directories with an extension or past the 63-byte
    path) and what find counts (every name *.lg)."""
    floor_lg, floor_dirs = floor_found or (0, 0)
    expected = (min(floor_lg, LIST_CAP) + PAGE_ENTRIES - 1) // PAGE_ENTRIES if floor_found else None
    seen = set()
    for label, (status, pages, handover_ok) in checks.items():
        seen.add(pages)
        problems = []
        if status != 0:
            problems.append(status if isinstance(status, str) else "exit status %d" % status)
        if not pages:
            problems.append("no list shown")
        if not handover_ok:
            problems.append("hand-over file no longer records source 2")
        if floor_found:
            by_floor = "the floor finds %s .lg in %s directories entered: %d pages%s" % (
                thousands(floor_lg), thousands(floor_dirs), expected,
                "" if pages == expected or not pages else ", **not the pages listed**")
        else:
            by_floor = "no count of the floor"
        report.note("%s, %s: %s pages listed (%s; find counts %s names *.lg)%s"
                    % (what, label, pages, by_floor, thousands(found),
                       "; **check failed: %s**" % ", ".join(problems) if problems else ""))
    if len(seen) > 1:
        report.note("%s: **the builds list different page counts**" % what)
    if entered is not None and floor_found and entered != floor_dirs:
        report.note("%s: **the floor entered %s directories, the tree has %s within the DOS path**"
                    % (what, thousands(floor_dirs), thousands(entered)))


def floor_check(report, what, floor, drive):
    """The floor's count on one thread and on all (None where it failed); a
    difference is a fault of the floor."""
    try:
        one = floor_count(floor, drive, 1)
        many = floor_count(floor, drive, threads_for("all"))
    except RuntimeError as e:
        report.note("%s: **floor check failed: %s**" % (what, e))
        return None
    if one != many:
        report.note("%s: **floor check failed: %s .lg in %s directories on 1 thread, %s in %s on %d**"
                    % (what, thousands(one[0]), thousands(one[1]), thousands(many[0]), thousands(many[1]),
                       threads_for("all")))
    return one


def parse_builds(values):
    builds = []
    for value in values or ["build/pikosel"]:
        label, _, path = value.rpartition("=")
        path = os.path.abspath(path)
        if not label:
            label = os.path.basename(os.path.dirname(os.path.dirname(path))) or path
        if not os.access(path, os.X_OK):
            sys.exit("bench: no program at %s (run make first)" % path)
        builds.append((label, path))
    return builds


def find_floor(path):
    path = os.path.abspath(path or os.environ.get("BENCH_FLOOR") or os.path.join(HERE, "..", "build",
                                                                                "pikosel_floor"))
    if not os.access(path, os.X_OK):
        sys.exit("bench: no floor program at %s (make bench builds it; or cmake --build build --target "
                 "pikosel_floor)" % path)
    return path


# ---------------------------------------------------------------- the rows

def search_trees(cache, only, quick, system_source):
    """(row, description, tree) of every drive-search tree asked for, made
    when not in the cache yet."""
    sizes = trees.VARIED_SIZES[:2] if quick else trees.VARIED_SIZES
    out = []
    if "varied" in only or "memory" in only:
        for files in sizes:
            if "varied" in only or files == sizes[-1]:
                tree = trees.varied_tree(cache, files)
                out.append(("varied", "varied %s: %s" % (size_label(files), tree.describe()), tree))
    if "system" in only:
        tree = trees.system_tree(cache, system_source)
        out.append(("system", "shape of %s: %s" % (system_source, tree.describe()), tree))
    if "wide" in only:
        tree = trees.wide_tree(cache)
        out.append(("wide", "one directory of %s subdirectories (%s .lg)"
                    % (thousands(trees.WIDE_DIRS), thousands(tree.info["lg"])), tree))
    if "school" in only:
        tree = trees.school_tree(cache)
        out.append(("school", "school server: %d classes of %d pupils (long names), %s .lg, a TITLE.DAT each"
                    % (trees.SCHOOL_CLASSES, trees.SCHOOL_PUPILS, thousands(tree.info["lg"])), tree))
    if "bigdir" in only:
        tree = trees.big_directory_tree(cache)
        out.append(("bigdir", "one directory of %s mixed names (%s .lg)"
                    % (thousands(tree.info["files"]), thousands(tree.info["lg"])), tree))
    if "deep" in only:
        tree = trees.deep_tree(cache)
        out.append(("deep", "deep narrow: %d chains %d deep, %s of %s dirs within the DOS path, %s .lg"
                    % (trees.DEEP_CHAINS, trees.DEEP_LEVELS, thousands(tree.info["entered"]),
                       thousands(tree.info["dirs"]), thousands(tree.info["lg"])), tree))
    if "2m" in only:
        tree = trees.huge_tree(cache)
        out.append(("2m", "2M: %s, %.0f %% without extension"
                    % (tree.describe(), 100.0 * int(tree.info["bare"]) / int(tree.info["files"])), tree))
    return out


def drive_search_row(report, kind, what, tree, builds, floor, processors, runs, with_fd):
    """Checks a tree (each build's list, the floor's count), then times it; returns the samples."""
    what = "drive search, " + what
    checks = check_search(builds, tree.drive, tree.start)
    floor_found = floor_check(report, what, floor, tree.drive)
    entered = int(tree.info["entered"]) if "entered" in tree.info else None
    check_notes(report, what, checks, count_find(tree.drive), floor_found, entered)
    # A build whose checking run timed out is not timed on this tree.
    timed = [build for build in builds if not isinstance(checks[build[0]][0], str)]
    samples = interleaved(search_commands(timed, tree.drive, tree.start, processors, floor, with_fd), runs)
    for label, _ in builds:
        if label not in [build[0] for build in timed]:
            for procs, _ in processors:
                samples[(label, procs)] = Samples()
                samples[(label, procs)].timed_out = True
    search_rows(report, what, builds, samples, kind)
    return samples


def cold_row(report, tree, builds, floor, processors, runs, with_fd):
    image = ColdImage(tree)
    what = "drive search, cold cache (ext4 image mounted afresh each run), varied %s" % size_label(
        int(tree.info["files"]))
    reason = image.unusable()
    if reason is None:
        image.build()
        try:
            image.run(lambda drive: None)
        except (subprocess.CalledProcessError, OSError) as e:
            reason = "the image cannot be mounted here (%s)" % e
    if reason:
        report.skipped(what, reason)
        return
    commands = search_commands(builds, image.mnt, tree.start, processors, floor, with_fd)
    cold = {key: (lambda run=run, **options: image.run(lambda drive: run(**options))) for key, run in commands.items()}
    search_rows(report, what, builds, interleaved(cold, runs, warm_up=False), "cold")


def network_row(report, cache, builds, floor, processors, runs, with_fd):
    tree = trees.network_tree(cache)
    net = NetDrive(tree)
    what = "drive search, network drive (FUSE, 1 ms a request, several at once), varied %s" % tree.describe()
    reason = net.unusable()
    if reason:
        report.skipped(what, reason)
        return
    with net as drive:
        check_notes(report, what, check_search(builds, drive, tree.start), count_find(drive),
                    floor_check(report, what, floor, drive))
        commands = search_commands(builds, drive, tree.start, processors, floor, with_fd)
        # Past the kernel's 1 s timeouts first: every run asks the server afresh.
        uncached = {key: (lambda run=run, **options: time.sleep(1.1) or run(**options))
                    for key, run in commands.items()}
        samples = interleaved(uncached, runs, warm_up=False)
    search_rows(report, what, builds, samples, "network")


def calls_notes(report, cache, builds, floor, processors, with_fd):
    """Kernel calls of every command once on one processor, varied 100k, per directory of the tree."""
    tree = trees.varied_tree(cache, 100000)
    commands = search_commands(builds, tree.drive, tree.start, processors[-1:], floor, with_fd)
    dirs = int(tree.info["dirs"])
    counted = {key[0]: kernel_calls(run) for key, run in commands.items()}
    floor_total = counted["floor"][0]
    for tool, (total, top) in counted.items():
        beside = " (%.2f x the floor's)" % (total / floor_total) if tool not in ("floor", "find", "fd") else ""
        report.note("kernel calls, drive search, varied 100k, 1 processor, %s: %s in all, %.1f per directory%s (%s)"
                    % (tool, thousands(total), total / dirs, beside,
                       ", ".join("%s %s" % (name, thousands(n)) for name, n in top)))


def memory_row(report, tree, builds, floor, processors, with_fd):
    """The larger peak of two runs of each command on all processors."""
    commands = search_commands(builds, tree.drive, tree.start, processors[:1], floor, with_fd)
    peaks = {}
    for key, run in commands.items():
        measured = [run(peak=True)[3] for _ in range(2)]
        peaks[key[0]] = max(rss for rss in measured if rss is not None) / 1e6 if any(measured) else None

    def cell(tool):
        return "%.1f MB" % peaks[tool] if peaks.get(tool) is not None else "—"

    for label, _ in builds:
        goal = Goal("peak", "<= %.0f MB" % TARGET_PEAK_MB, cell(label),
                    peaks[label] is not None and peaks[label] <= TARGET_PEAK_MB)
        print("| peak resident memory, drive search, varied %s, %s .lg (larger of 2 runs) | all | %s | | %s | %s "
              "| | %s | %s | | | %s | %s |"
              % (size_label(int(tree.info["files"])), thousands(tree.info["lg"]), label, cell(label), cell("floor"),
                 cell("find"), cell("fd"), goal.limit, "met" if goal.met else "**missed**"))
        if not goal.met:
            report.missed.append("peak memory, varied %s, %s: %s (target %s); why: %s"
                                 % (size_label(int(tree.info["files"])), label, goal.figure, goal.limit,
                                    why_of("memory", "peak")))


def startup_rows(report, cache, builds, processors, runs):
    tree = trees.startup_tree(cache)
    ls = ["ls", "-l", tree.drive]
    commands, checks = startup_commands(builds, tree.drive, ls, [p for p in processors if p[0] in ("all", "1")])
    for label, (status, pages) in checks.items():
        report.note("start-up, 100k long names, %s: %s pages listed%s" % (
            label, pages, "; **check failed: status %s**" % status if status or not pages else ""))
    samples = interleaved(commands, max(runs, 5))
    for label, _ in builds:
        for procs in ("1", "all"):
            sel, peer = samples.get((label, procs)), samples.get(("ls", procs))
            if sel is None:
                continue
            goals = []
            if procs == "1" and sel.usable and peer.usable:
                by_ls = sel.median_wall / peer.median_wall
                goals.append(Goal("x ls", "<= %.1f x ls -l" % TARGET_STARTUP, "%.2f x ls -l" % by_ls,
                                  by_ls <= TARGET_STARTUP))
            report.row("start-up, directory of %s long names, vs `ls -l` (in the find columns)"
                       % thousands(trees.STARTUP_FILES), procs, label, sel, find=peer,
                       goals=goals + peak_goal(sel), kind="startup")


def catalogue_rows(report, builds, processors, runs, work):
    root = os.path.join(work, "catalogue")
    trees.make_flat(CATALOGUE_FILES, lambda i: "F%07d.LG" % i, catalogue=True)(root)
    commands, checks = startup_commands(builds, root, ["ls", "-f", root], processors[:1])
    samples = interleaved(commands, max(runs, 11))
    for label, _ in builds:
        sel, peer = samples[(label, "all")], samples[("ls", "all")]
        goals = []
        if sel.usable and peer.usable:
            by_ls = sel.median_wall / peer.median_wall
            goals.append(Goal("x ls", "<= %.1f x ls -f" % TARGET_CATALOGUE, "%.2f x ls -f" % by_ls,
                              by_ls <= TARGET_CATALOGUE))
        report.row("start-up, %s files, %s catalogue lines, vs `ls -f` (in the find columns)"
                   % (thousands(CATALOGUE_FILES), thousands(trees.CATALOGUE_LINES)), "all", label, sel, find=peer,
                   goals=goals + peak_goal(sel), kind="catalogue")
    shutil.rmtree(root)


def terminal_rows(builds, work):
    for label, binary in builds:
        for cols, where in ((80, ""), (160, ", 160 columns with the side pane")):
            for name, size, limit in bench_per_key(binary, work, cols):
                # The targets are the screen's; the pane's bytes are told beside them.
                limit = limit if cols == 80 else None
                met = None if limit is None else size <= limit
                print("| bytes to the terminal, %s%s | all | %s | %d bytes | | | | | | | | %s | %s |"
                      % (name, where, label, size, "" if limit is None else "<= %d" % limit,
                         "" if met is None else ("met" if met else "**missed**")))
        if shutil.which("valgrind"):
            for catalogue in (True, False):
                per_move = bench_instructions(binary, work, catalogue)
                print("| instructions per cursor move (callgrind, %s) | 1 | %s | %s | | | | | | | | — | |"
                      % ("%s catalogue lines" % thousands(trees.CATALOGUE_LINES) if catalogue else "no catalogue",
                         label, "%.0f" % per_move if per_move is not None else "(failed)"))
        sys.stdout.flush()


def make_trees_only(cache, quick, system_source):
    for kind, what, tree in search_trees(cache, set(QUICK_ROWS if quick else ROWS), quick, system_source):
        print("%s (%s): drive %s, start directory %s" % (kind, what, tree.drive, tree.start))
    for tree in (trees.startup_tree(cache), trees.network_tree(cache)):
        print("%s: drive %s, start directory %s" % (tree.label, tree.drive, tree.start))
    sizes = trees.VARIED_SIZES[:2] if quick else trees.VARIED_SIZES
    image = ColdImage(trees.varied_tree(cache, sizes[-1]))
    if not image.unusable():
        image.build()
        print("cold image: %s" % image.image)


def main():
    quick = os.environ.get("BENCH_QUICK", "0") not in ("", "0")
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binaries", nargs="*", help="[LABEL=]PATH of each build (default build/pikosel)")
    parser.add_argument("--runs", type=int, default=int(os.environ["BENCH_RUNS"]) if os.environ.get("BENCH_RUNS")
                        else None, help="timed runs on every row (default 5, 3 on the largest trees; 2 quick)")
    parser.add_argument("--trees", default=os.environ.get("BENCH_TREES") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "pikosel-bench"))
    parser.add_argument("--only", default=os.environ.get("BENCH_ONLY", ",".join(QUICK_ROWS if quick else ROWS)),
                        help="comma list of " + ",".join(ROWS))
    parser.add_argument("--floor", help="the floor program (default BENCH_FLOOR or build/pikosel_floor)")
    parser.add_argument("--make-trees", action="store_true", help="only make the cached trees and images, then exit")
    args = parser.parse_args()
    cache = os.path.abspath(args.trees)
    os.makedirs(cache, exist_ok=True)
    only = set(args.only.split(","))
    unknown = only - set(ROWS)
    if unknown:
        sys.exit("bench: no row %s (rows: %s)" % (", ".join(sorted(unknown)), ",".join(ROWS)))
    system_source = os.environ.get("BENCH_SYSTEM_DIR", "/usr")
    runs = args.runs or (2 if quick else 5)
    # Without --runs, fewer runs where one takes seconds.
    big_runs = args.runs or max(1, runs * 3 // 5)
    # A cold run takes up to tens of seconds, and nothing is cached
    # between runs: one run of each command unless told.
    slow_runs = int(os.environ.get("BENCH_SLOW_RUNS", "1"))
    processors = PROCESSORS if shutil.which("taskset") else PROCESSORS[:1]

    if args.make_trees:
        make_trees_only(cache, quick, system_source)
        return

    builds = parse_builds(args.binaries)
    floor = find_floor(args.floor)
    for tool in ("find", "ls"):
        if not shutil.which(tool):
            sys.exit("bench: %s is needed" % tool)
    with_fd = shutil.which("fdfind") is not None
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    report = Report()
    print("pikosel benchmarks: %s, %d processors (nproc), %s; builds: %s; floor %s; median of %d timed runs "
          "(%d on the trees of 1M files and more and the network drive, %d on the cold image), after one untimed "
          "run of each command that gives its peak memory (none on the cold image and the network drive, whose "
          "timed runs give it); all commands of a tree in turn in one interleaved run%s%s"
          % (os.uname().machine, os.cpu_count(), time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
             ", ".join("%s = %s" % build for build in builds), floor, runs, big_runs, slow_runs,
             "" if with_fd else "; fd-find missing: no fd columns",
             "" if os.access(TIME, os.X_OK) else "; %s missing: no peak memory" % TIME))
    print()
    print(HEADER)
    print(HEADER_RULE)
    work = tempfile.mkdtemp(prefix="pikosel-bench-")
    try:
        largest = None
        for kind, what, tree in search_trees(cache, only, quick, system_source):
            files = int(tree.info["files"])
            if kind == "varied" and (largest is None or files > int(largest.info["files"])):
                largest = tree
            if kind == "varied" and "varied" not in only:
                continue
            drive_search_row(report, kind, what, tree, builds, floor, processors,
                             big_runs if files >= 1000000 else runs, with_fd)
        if "cold" in only:
            sizes = trees.VARIED_SIZES[:2] if quick else trees.VARIED_SIZES
            cold_row(report, trees.varied_tree(cache, sizes[-1]), builds, floor, processors, slow_runs, with_fd)
        if "network" in only:
            network_row(report, cache, builds, floor, processors, big_runs, with_fd)
        if "calls" in only and shutil.which("strace"):
            calls_notes(report, cache, builds, floor, processors, with_fd)
        if "memory" in only and largest is not None:
            memory_row(report, largest, builds, floor, processors, with_fd)
        if "startup" in only:
            startup_rows(report, cache, builds, processors, runs)
        if "other" in only:
            catalogue_rows(report, builds, processors, runs, work)
            terminal_rows(builds, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print()
    for note in report.notes:
        print("- " + note)
    print()
    print("rows missed: %d%s" % (len(report.missed), "".join("\n  - " + m for m in report.missed)))


if __name__ == "__main__":
    main()
