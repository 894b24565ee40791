#!/usr/bin/env python3
"""Benchmarks of the selector against peers, run side by side, as ratios.

1. Drive search: start-up on a hand-over file recording source 2 (drive A),
   standard input at end, pc98 console to /dev/null, against
   `find DRIVE -iname '*.lg'`, at 0.1x, 1x and 10x of 2,000 directories,
   100,000 files and 6,000 .lg files.
2. Start-up: a directory of 3,000 .lg files and a 10,000-line TITLE.DAT,
   against `ls -f` of that directory.
3. Per key: bytes sent to a terminal (a pty, terminal mode) for a cursor move
   within a page, a page turn and a full redraw (Ctrl-L), with a 10,000-line
   catalogue; and CPU instructions per cursor move (callgrind).

Times are medians over several runs; the selector and its peer run in turn,
so that the load of the machine falls on both alike. Wall time and CPU time
(user + system of the child) are both reported; the ratio of CPU times is
the steadier one on a busy machine. No figure is checked against a limit
here except that the table marks each target as met or not.

Usage: bench.py [BINARY] [--runs N] [--scales 0.1,1,10] [--trees DIR]
                [--only search,startup,keys,instructions]
Environment: BENCH_RUNS, BENCH_SCALES, BENCH_TREES, BENCH_ONLY (same
meaning as the options; BENCH_BIG=0 leaves out the 10x tree).
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import stat
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

BASE_DIRS = 2000
BASE_FILES = 100000
BASE_LG = 6000
LIST_CAP = 32767          # longest list the selector keeps
PAGE_ENTRIES = 63
HANDOVER = "TEMP.$$$"
CATALOGUE_LINES = 10000
STARTUP_FILES = 3000

TARGET_SEARCH_RATIO = 1.5
TARGET_MOVE_BYTES = 128
TARGET_PAGE_BYTES = 4096
TARGET_STARTUP_RATIO = 5.0


# ---------------------------------------------------------------- running

def timed_run(cmd, env=None, cwd=None, stdin_path=os.devnull, stdout_path=os.devnull):
    """Runs cmd once; returns (wall seconds, CPU seconds, exit status)."""
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=stdin, stdout=stdout,
                                 stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, child.returncode


class Samples:
    def __init__(self):
        self.wall = []
        self.cpu = []

    def add(self, wall, cpu):
        self.wall.append(wall)
        self.cpu.append(cpu)

    @property
    def median_wall(self):
        return statistics.median(self.wall)

    @property
    def median_cpu(self):
        return statistics.median(self.cpu)


def side_by_side(ours, peer, runs):
    """Runs the two callables in turn, runs times each after one warm-up
    run of each (the directory caches of the kernel filled alike)."""
    ours()
    peer()
    a, b = Samples(), Samples()
    for i in range(runs):
        # Alternate who goes first, so that neither always runs on a cooler cache.
        if i % 2 == 0:
            a.add(*ours()[:2])
            b.add(*peer()[:2])
        else:
            b.add(*peer()[:2])
            a.add(*ours()[:2])
    return a, b


def selector_env(drive_a, console="pc98", **more):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("PIKOSEL_") and key != "PIKOTLIB"}
    env["PIKOSEL_DRIVE_A"] = drive_a
    env["PIKOSEL_CONSOLE"] = console
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    env.update(more)
    return env


def touch(path):
    os.mknod(path, 0o644 | stat.S_IFREG)


# ---------------------------------------------------------------- trees

def tree_sizes(scale):
    return int(BASE_DIRS * scale), int(BASE_FILES * scale), int(BASE_LG * scale)


def make_tree(root, dirs, files, lg_files):
    """dirs directories in a two-level fan-out under root (root itself one
    of them), files spread over them evenly, lg_files of them .lg, evenly
    spread too. Names are short so that every path stays far inside the
    63 bytes of a DOS directory path: D012\\S01234 at most."""
    os.makedirs(root)
    top = max(1, int(round((dirs - 1) ** 0.5)))
    paths = [root]
    for i in range(top):
        path = os.path.join(root, "D%03d" % i)
        os.mkdir(path)
        paths.append(path)
    for i in range(dirs - 1 - top):
        path = os.path.join(paths[1 + i % top], "S%05d" % i)
        os.mkdir(path)
        paths.append(path)
    lg_made = 0
    for i in range(files):
        # File i is .lg when it takes lg_made to the next whole share.
        is_lg = (i + 1) * lg_files // files > lg_made
        if is_lg:
            lg_made += 1
            name = "f%07d.lg" % i if i % 2 else "F%07d.LG" % i
        else:
            name = "F%07d.TXT" % i if i % 3 else "f%07d.dat" % i
        touch(os.path.join(paths[i % len(paths)], name))
    return lg_made


def search_tree(work, scale):
    """The tree of one scale, built once and kept in work for later runs."""
    dirs, files, lg = tree_sizes(scale)
    root = os.path.join(work, "search-%g" % scale)
    ready = os.path.join(root, "READY")
    stamp = "%d %d %d\n" % (dirs, files, lg)
    if os.path.exists(ready) and open(ready).read() == stamp:
        return root, dirs, files, lg
    if os.path.exists(root):
        shutil.rmtree(root)
    start = time.perf_counter()
    os.makedirs(root)
    made = make_tree(os.path.join(root, "drive"), dirs, files, lg)
    assert made == lg, (made, lg)
    os.makedirs(os.path.join(root, "start"))
    with open(ready, "w") as f:
        f.write(stamp)
    print("  (built the %g x tree in %.1f s)" % (scale, time.perf_counter() - start), file=sys.stderr)
    return root, dirs, files, lg


# ---------------------------------------------------------------- 1. drive search

PAGE_RE = re.compile(rb"Page +(\d+)/(\d+)")


def write_handover(start_dir):
    with open(os.path.join(start_dir, HANDOVER), "wb") as f:
        f.write(b";2\r\n;A\r\n")


def check_search(binary, env, start_dir, lg):
    """One untimed run that keeps the output: the search must have run and
    listed what the tree holds (up to the list cap), and the hand-over file
    must record source 2 again."""
    write_handover(start_dir)
    out_path = os.path.join(start_dir, "..", "check.out")
    _, _, status = timed_run([binary], env=env, cwd=start_dir, stdout_path=out_path)
    with open(out_path, "rb") as f:
        out = f.read()
    os.remove(out_path)
    pages = [int(m.group(2)) for m in PAGE_RE.finditer(out)]
    listed = min(lg, LIST_CAP)
    expected_pages = (listed + PAGE_ENTRIES - 1) // PAGE_ENTRIES
    with open(os.path.join(start_dir, HANDOVER), "rb") as f:
        handover = f.read()
    problems = []
    if status != 0:
        problems.append("exit status %d" % status)
    if not pages or pages[-1] != expected_pages:
        problems.append("page count %s, expected %d" % (pages[-1] if pages else "none", expected_pages))
    if not handover.startswith(b";2\r\n;A"):
        problems.append("hand-over file %r" % handover[:20])
    return problems


def bench_drive_search(binary, work, scale, runs):
    root, dirs, files, lg = search_tree(work, scale)
    drive = os.path.join(root, "drive")
    start = os.path.join(root, "start")
    env = selector_env(drive, PIKOSEL_DRIVE_B=start)
    problems = check_search(binary, env, start, lg)

    def ours():
        write_handover(start)
        return timed_run([binary], env=env, cwd=start)

    def peer():
        return timed_run(["find", drive, "-iname", "*.lg"])

    sel, fnd = side_by_side(ours, peer, runs)
    return dict(scale=scale, dirs=dirs, files=files, lg=lg, sel=sel, find=fnd, problems=problems)


# ---------------------------------------------------------------- 2. start-up

def write_catalogue(path, lines):
    with open(path, "wb") as cat:
        for i in range(lines):
            # Names in the catalogue's own mix of cases and separators.
            name = b"f%07d.lg" % i if i % 2 else b"F%07d" % i
            sep = b"\t" if i % 5 == 0 else b"  "
            cat.write(b"%s%scomment of file number %d\r\n" % (name, sep, i))


def bench_startup(binary, work, runs):
    root = os.path.join(work, "startup")
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    write_catalogue(os.path.join(root, "TITLE.DAT"), CATALOGUE_LINES)
    for i in range(STARTUP_FILES):
        touch(os.path.join(root, "F%07d.LG" % i))
    env = selector_env(root)
    handover = os.path.join(root, HANDOVER)

    def ours():
        if os.path.exists(handover):
            os.remove(handover)
        return timed_run([binary], env=env, cwd=root)

    def peer():
        return timed_run(["ls", "-f", root])

    sel, ls = side_by_side(ours, peer, runs)
    shutil.rmtree(root)
    return sel, ls


# ---------------------------------------------------------------- 3. per key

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


def read_reply(fd, first=10.0, quiet=0.4):
    """What the pty sends after a key: waits up to `first` seconds for the
    first byte, then reads until it has been quiet for `quiet` seconds."""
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


def bench_per_key(binary, work):
    # Four pages of files, so that a page turn draws a full page.
    root = key_tree(work, 4 * PAGE_ENTRIES)
    env = selector_env(root, console="terminal", TERM="xterm-256color")
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(root)
            os.execve(binary, [binary], env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    results = [("first screen", read_reply(fd, quiet=1.0), None)]
    for name, key, limit in KEYS:
        os.write(fd, key)
        results.append((name, read_reply(fd), limit))
    os.write(fd, b"\x1b")
    read_reply(fd, first=5.0)
    try:
        _, status = os.waitpid(pid, 0)
    except ChildProcessError:
        status = 0
    os.close(fd)
    shutil.rmtree(root)
    return [(name, len(data), limit) for name, data, limit in results]


def check_file_keys(binary, work):
    """Keys from a file (not a terminal): ESC [ C read together must be one
    Right, and a lone ESC at the end of input the Esc key. Right then
    RETURN picks the second file, which the hand-over file then names."""
    root = os.path.join(work, "filekeys")
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    for name in ("A.LG", "B.LG", "C.LG"):
        touch(os.path.join(root, name))
    keys = os.path.join(work, "filekeys.in")
    env = selector_env(root)
    problems = []
    for typed, wanted in ((b"\x1b[C\r", b"B.LG"), (b"\x1b", None)):
        with open(keys, "wb") as f:
            f.write(typed)
        handover = os.path.join(root, HANDOVER)
        if os.path.exists(handover):
            os.remove(handover)
        try:
            with open(keys, "rb") as stdin:
                status = subprocess.run([binary], env=env, cwd=root, stdin=stdin, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, timeout=20).returncode
        except subprocess.TimeoutExpired:
            problems.append("keys %r from a file: no exit" % typed)
            continue
        text = open(handover, "rb").read() if os.path.exists(handover) else b""
        if status != 0 or (wanted is not None and wanted not in text):
            problems.append("keys %r from a file: status %d, hand-over %r" % (typed, status, text[:60]))
    os.remove(keys)
    shutil.rmtree(root)
    return problems


def bench_instructions(binary, work, catalogue=True, moves=50):
    """Instructions of the whole run with `moves` cursor moves, less those
    of the same run without them, per move; terminal mode, so that the
    renderer's work is counted, its output to a file."""
    root = key_tree(work, PAGE_ENTRIES)
    if not catalogue:
        os.remove(os.path.join(root, "TITLE.DAT"))
    # Under valgrind the gaps between reads are long: no sequence may be
    # cut by the escape delay before the end of input.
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
        handover = os.path.join(root, HANDOVER)
        if os.path.exists(handover):
            os.remove(handover)
        return total

    # Right and Left in turn: every move stays on the first page.
    base = instructions(b"\x1b")
    many = instructions(b"\x1b[C\x1b[D" * (moves // 2) + b"\x1b")
    shutil.rmtree(root)
    if base is None or many is None:
        return None
    return (many - base) / moves


# ---------------------------------------------------------------- report

def mark(ok):
    return "yes" if ok else "**no**"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary", nargs="?", default="build/pikosel")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "7")))
    default_scales = "0.1,1,10" if os.environ.get("BENCH_BIG", "1") == "1" else "0.1,1"
    parser.add_argument("--scales", default=os.environ.get("BENCH_SCALES", default_scales))
    parser.add_argument("--trees", default=os.environ.get("BENCH_TREES"),
                        help="keep the generated trees here and reuse them next time")
    parser.add_argument("--only", default=os.environ.get("BENCH_ONLY", "search,startup,keys,instructions"))
    parser.add_argument("--make-trees", action="store_true",
                        help="only build the drive search trees under --trees (for hyperfine) and exit")
    args = parser.parse_args()
    if args.make_trees:
        if not args.trees:
            sys.exit("bench: --make-trees needs --trees DIR")
        for scale in [float(x) for x in args.scales.split(",") if x]:
            root = search_tree(os.path.abspath(args.trees), scale)[0]
            print("%gx: drive %s, start directory %s"
                  % (scale, os.path.join(root, "drive"), os.path.join(root, "start")))
        return

    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("bench: no program at %s (run make first)" % binary)
    for tool in ("find", "ls"):
        if not shutil.which(tool):
            sys.exit("bench: %s is needed" % tool)
    only = set(args.only.split(","))
    scales = [float(s) for s in args.scales.split(",") if s]
    keep = args.trees is not None
    work = os.path.abspath(args.trees) if keep else tempfile.mkdtemp(prefix="pikosel-bench-")
    os.makedirs(work, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    print("pikosel benchmarks: %s, %d cores (nproc), median of %d runs, %s"
          % (os.uname().machine, os.cpu_count(), args.runs, time.strftime("%Y-%m-%d")))
    print()
    print("| measurement | pikosel | peer | ratio | target met |")
    print("|---|---|---|---|---|")
    try:
        searches = []
        if "search" in only:
            for scale in scales:
                runs = args.runs if scale <= 1 else max(3, args.runs // 2)
                r = bench_drive_search(binary, work, scale, runs)
                searches.append(r)
                ratio = r["sel"].median_wall / r["find"].median_wall
                cpu_ratio = r["sel"].median_cpu / r["find"].median_cpu
                target = mark(ratio <= TARGET_SEARCH_RATIO) if scale == 1 else ""
                print("| drive search, %gx: %d dirs, %d files, %d .lg | %.3f s (CPU %.3f s) "
                      "| find %.3f s (CPU %.3f s) | %.2f (CPU %.2f) | %s |"
                      % (scale, r["dirs"], r["files"], r["lg"], r["sel"].median_wall, r["sel"].median_cpu,
                         r["find"].median_wall, r["find"].median_cpu, ratio, cpu_ratio, target))
                for problem in r["problems"]:
                    print("|   **check failed at %gx: %s** | | | | |" % (scale, problem))
                sys.stdout.flush()
            if len(searches) >= 2:
                small, big = searches[0], searches[-1]
                size = big["files"] / small["files"]
                growth = big["sel"].median_wall / small["sel"].median_wall
                cpu_growth = big["sel"].median_cpu / small["sel"].median_cpu
                find_growth = big["find"].median_wall / small["find"].median_wall
                print("| drive search growth %gx -> %gx (%.0fx the files) | x %.1f (CPU x %.1f) "
                      "| find x %.1f | %.2f of linear | %s |"
                      % (small["scale"], big["scale"], size, growth, cpu_growth, find_growth,
                         growth / size, mark(growth <= size)))
        if "startup" in only:
            sel, ls = bench_startup(binary, work, max(args.runs, 11))
            ratio = sel.median_wall / ls.median_wall
            print("| start-up, %d files, %d catalogue lines | %.4f s (CPU %.4f s) | ls -f %.4f s (CPU %.4f s) "
                  "| %.2f (CPU %.2f) | %s |"
                  % (STARTUP_FILES, CATALOGUE_LINES, sel.median_wall, sel.median_cpu, ls.median_wall,
                     ls.median_cpu, ratio, sel.median_cpu / max(ls.median_cpu, 1e-6),
                     mark(ratio <= TARGET_STARTUP_RATIO)))
            sys.stdout.flush()
        if "keys" in only:
            for name, size, limit in bench_per_key(binary, work):
                print("| bytes to the terminal, %s | %d | | | %s |"
                      % (name, size, "" if limit is None else "%s (limit %d)" % (mark(size <= limit), limit)))
            sys.stdout.flush()
        if "instructions" in only:
            for problem in check_file_keys(binary, work):
                print("| **check failed: %s** | | | | |" % problem)
            if not shutil.which("valgrind"):
                print("| instructions per cursor move | (valgrind missing) | | | |")
            else:
                for catalogue in (True, False):
                    per_move = bench_instructions(binary, work, catalogue)
                    what = "%d catalogue lines" % CATALOGUE_LINES if catalogue else "no catalogue"
                    shown = "%.0f" % per_move if per_move is not None else "(failed)"
                    print("| instructions per cursor move (callgrind, %s) | %s | | | |" % (what, shown))
                    sys.stdout.flush()
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
