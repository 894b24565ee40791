#!/usr/bin/env python3
"""Benchmarks of the selector against peers, run side by side, as ratios.

1. Drive search: start-up on a hand-over file recording source 2 (drive A),
   standard input at end, pc98 console to /dev/null, against
   `find DRIVE -iname '*.lg'` and `fdfind -uu -i -e lg` (fd-find, its own
   default threads), at 0.1x, 1x and 10x of 2,000 directories, 100,000
   files and 6,000 .lg files; and over a tree of long names (20,000 files
   named like camera pictures in 400 directories) against find. Peak memory
   at 10x, in bytes per cached entry.
2. Start-up: a directory of 3,000 .lg files and a 10,000-line TITLE.DAT,
   against `ls -f` of that directory; and a directory of 10,000 long-named
   .lg files listed as the directory source, against `ls -l`.
   Every timed row is run twice: on the whole machine, and with the program
   and its peer pinned to two cores (`taskset -c 0,1`).
3. Per key: bytes sent to a terminal (a pty, terminal mode) for a cursor move
   within a page, a page turn and a full redraw (Ctrl-L), with a 10,000-line
   catalogue; and CPU instructions per cursor move (callgrind).

Times are medians over several runs; the selector and its peer run in turn,
so that the load of the machine falls on both alike. Wall time and CPU time
(user + system of the child) are both reported; the ratio of CPU times is
the steadier one on a busy machine. No figure is checked against a limit
here except that the table marks each target as met or not.

Usage: bench.py [BINARY] [--runs N] [--scales 0.1,1,10] [--trees DIR]
                [--only search,startup,aliases,keys,instructions]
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

LONG_NAME_DIRS = 400
LONG_NAME_FILES = 20000
LISTING_FILES = 10000
TWO_CORES = "0,1"         # taskset list of the pinned runs

TARGET_SEARCH_RATIO = 1.0       # against find and against fd, 1x and 10x
TARGET_LONG_SEARCH_RATIO = 1.5  # tree of long names, against find
TARGET_LISTING_RATIO = 1.0      # long-named directory against ls -l
TARGET_MOVE_BYTES = 128
TARGET_PAGE_BYTES = 4096
TARGET_STARTUP_RATIO = 2.0


# ---------------------------------------------------------------- running

def timed_run(cmd, env=None, cwd=None, stdin_path=os.devnull, stdout_path=os.devnull, usage_out=None):
    """Runs cmd once; returns (wall seconds, CPU seconds, exit status).
    usage_out, a list, receives the child's resource usage."""
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=stdin, stdout=stdout,
                                 stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if usage_out is not None:
        usage_out.append(usage)
    return wall, usage.ru_utime + usage.ru_stime, child.returncode


def pinned(cmd, cores):
    """cmd on the given cores (a taskset list), or as it is for None."""
    return ["taskset", "-c", cores] + cmd if cores else cmd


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


def side_by_side(*commands, runs):
    """Runs the callables in turn, runs times each after one warm-up run of
    each (the directory caches of the kernel filled alike); one Samples
    each, in the order given."""
    for command in commands:
        command()
    samples = [Samples() for _ in commands]
    for i in range(runs):
        # Rotate who goes first, so that none always runs on a cooler cache.
        for k in range(len(commands)):
            j = (i + k) % len(commands)
            samples[j].add(*commands[j]()[:2])
    return samples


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


def short_name(i, is_lg):
    if is_lg:
        return "f%07d.lg" % i if i % 2 else "F%07d.LG" % i
    return "F%07d.TXT" % i if i % 3 else "f%07d.dat" % i


def camera_name(i, is_lg):
    """Names as cameras give them: too long for 8.3, so every one of them
    needs an alias, and the aliases of a directory clash."""
    return "IMG_2023%04d_%05d.%s" % (101 + i % 28, i, "lg" if is_lg else "JPG")


def make_tree(root, dirs, files, lg_files, name=short_name):
    """dirs directories in a two-level fan-out under root (root itself one
    of them), files spread over them evenly, lg_files of them .lg, evenly
    spread too. Directory names are short so that every path stays far
    inside the 63 bytes of a DOS directory path: D012\\S01234 at most."""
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
        touch(os.path.join(paths[i % len(paths)], name(i, is_lg)))
    return lg_made


def built_tree(work, label, dirs, files, lg, name=short_name):
    """A search tree, built once and kept in work for later runs."""
    root = os.path.join(work, label)
    ready = os.path.join(root, "READY")
    stamp = "%d %d %d\n" % (dirs, files, lg)
    if os.path.exists(ready) and open(ready).read() == stamp:
        return root
    if os.path.exists(root):
        shutil.rmtree(root)
    start = time.perf_counter()
    os.makedirs(root)
    made = make_tree(os.path.join(root, "drive"), dirs, files, lg, name)
    assert made == lg, (made, lg)
    os.makedirs(os.path.join(root, "start"))
    with open(ready, "w") as f:
        f.write(stamp)
    print("  (built the %s tree in %.1f s)" % (label, time.perf_counter() - start), file=sys.stderr)
    return root


def search_tree(work, scale):
    dirs, files, lg = tree_sizes(scale)
    return built_tree(work, "search-%g" % scale, dirs, files, lg), dirs, files, lg


def long_name_tree(work):
    dirs, files, lg = LONG_NAME_DIRS, LONG_NAME_FILES, LONG_NAME_FILES // 2
    return built_tree(work, "long-names", dirs, files, lg, camera_name), dirs, files, lg


# ---------------------------------------------------------------- 1. drive search

PAGE_RE = re.compile(rb"Page +(\d+)/(\d+)")


def write_handover(start_dir):
    with open(os.path.join(start_dir, HANDOVER), "wb") as f:
        f.write(b";2\r\n;A\r\n")


def page_count_problems(binary, env, cwd, listed, prepare):
    """One untimed run that keeps the output: the list shown must hold
    `listed` entries (its page count). Returns the problems found and the
    run's resource usage."""
    prepare()
    out_path = os.path.join(cwd, "..", "check.out")
    usage = []
    _, _, status = timed_run([binary], env=env, cwd=cwd, stdout_path=out_path, usage_out=usage)
    with open(out_path, "rb") as f:
        out = f.read()
    os.remove(out_path)
    pages = [int(m.group(2)) for m in PAGE_RE.finditer(out)]
    expected_pages = (listed + PAGE_ENTRIES - 1) // PAGE_ENTRIES
    problems = []
    if status != 0:
        problems.append("exit status %d" % status)
    if not pages or pages[-1] != expected_pages:
        problems.append("page count %s, expected %d" % (pages[-1] if pages else "none", expected_pages))
    return problems, usage[0]


def check_search(binary, env, start_dir, lg):
    """The search must have run and listed what the tree holds (up to the
    list cap), and the hand-over file must record source 2 again."""
    problems, usage = page_count_problems(binary, env, start_dir, min(lg, LIST_CAP),
                                          lambda: write_handover(start_dir))
    with open(os.path.join(start_dir, HANDOVER), "rb") as f:
        handover = f.read()
    if not handover.startswith(b";2\r\n;A"):
        problems.append("hand-over file %r" % handover[:20])
    return problems, usage


def bench_drive_search(binary, tree, runs, cores=None, with_fd=True):
    root, dirs, files, lg = tree
    drive = os.path.join(root, "drive")
    start = os.path.join(root, "start")
    env = selector_env(drive, PIKOSEL_DRIVE_B=start)
    problems, usage = check_search(binary, env, start, lg)

    def ours():
        write_handover(start)
        return timed_run(pinned([binary], cores), env=env, cwd=start)

    def find():
        return timed_run(pinned(["find", drive, "-iname", "*.lg"], cores))

    def fd():
        return timed_run(pinned(["fdfind", "-uu", "-i", "-e", "lg"], cores), cwd=drive)

    use_fd = with_fd and shutil.which("fdfind") is not None
    samples = side_by_side(ours, find, *([fd] if use_fd else []), runs=runs)
    return dict(dirs=dirs, files=files, lg=lg, sel=samples[0], find=samples[1],
                fd=samples[2] if use_fd else None, problems=problems, peak=usage.ru_maxrss * 1024)


# ---------------------------------------------------------------- 2. start-up

def write_catalogue(path, lines):
    with open(path, "wb") as cat:
        for i in range(lines):
            # Names in the catalogue's own mix of cases and separators.
            name = b"f%07d.lg" % i if i % 2 else b"F%07d" % i
            sep = b"\t" if i % 5 == 0 else b"  "
            cat.write(b"%s%scomment of file number %d\r\n" % (name, sep, i))


def startup_dir(work, label, files, name, catalogue):
    root = os.path.join(work, label)
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    if catalogue:
        write_catalogue(os.path.join(root, "TITLE.DAT"), CATALOGUE_LINES)
    for i in range(files):
        touch(os.path.join(root, name(i)))
    return root


def bench_startup_in(binary, root, runs, peer_cmd, listed, cores=None):
    """Start-up on root (no hand-over file: the first source is the current
    directory) against peer_cmd; checks first that `listed` files are shown."""
    env = selector_env(root)
    handover = os.path.join(root, HANDOVER)

    def clear_handover():
        if os.path.exists(handover):
            os.remove(handover)

    problems, _ = page_count_problems(binary, env, root, listed, clear_handover)

    def ours():
        clear_handover()
        return timed_run(pinned([binary], cores), env=env, cwd=root)

    def peer():
        return timed_run(pinned(peer_cmd, cores))

    sel, other = side_by_side(ours, peer, runs=runs)
    return sel, other, problems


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
    parser.add_argument("--only", default=os.environ.get("BENCH_ONLY", "search,startup,aliases,keys,instructions"))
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
        root = long_name_tree(os.path.abspath(args.trees))[0]
        print("long names: drive %s, start directory %s" % (os.path.join(root, "drive"), os.path.join(root, "start")))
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

    def timed_row(what, sel, peer_name, peer, target):
        ratio = sel.median_wall / peer.median_wall
        cpu_ratio = sel.median_cpu / max(peer.median_cpu, 1e-6)
        print("| %s | %.4f s (CPU %.4f s) | %s %.4f s (CPU %.4f s) | %.2f (CPU %.2f) | %s |"
              % (what, sel.median_wall, sel.median_cpu, peer_name, peer.median_wall, peer.median_cpu,
                 ratio, cpu_ratio, "" if target is None else "%s (<= %.1f)" % (mark(ratio <= target), target)))
        sys.stdout.flush()

    def problem_rows(what, problems):
        for problem in problems:
            print("|   **check failed, %s: %s** | | | | |" % (what, problem))

    # Every timed row on the whole machine, then on two cores.
    core_sets = [(None, "")] + ([(TWO_CORES, ", 2 cores")] if shutil.which("taskset") else [])
    try:
        if "search" in only:
            for cores, on in core_sets:
                searches = []
                for scale in scales:
                    runs = args.runs if scale <= 1 else max(3, args.runs // 2)
                    r = bench_drive_search(binary, search_tree(work, scale), runs, cores)
                    searches.append((scale, r))
                    what = "drive search, %gx: %d dirs, %d files, %d .lg%s" % (scale, r["dirs"], r["files"],
                                                                              r["lg"], on)
                    target = TARGET_SEARCH_RATIO if scale >= 1 else None
                    timed_row(what, r["sel"], "find", r["find"], target)
                    if r["fd"] is not None:
                        timed_row(what, r["sel"], "fdfind", r["fd"], target)
                    problem_rows("%gx" % scale, r["problems"])
                    if scale >= 10 and cores is None:
                        entries = r["files"] + r["dirs"]
                        # Less what the program holds with nothing cached.
                        idle_dir = startup_dir(work, "idle", 0, None, False)
                        idle = page_count_problems(binary, selector_env(idle_dir), idle_dir, 0, lambda: None)[1]
                        shutil.rmtree(idle_dir)
                        grown = r["peak"] - idle.ru_maxrss * 1024
                        print("| peak memory, %gx: %d entries cached | %.0f MB (%.0f bytes per entry) | | | |"
                              % (scale, entries, r["peak"] / 1e6, grown / entries))
                if len(searches) >= 2:
                    (small_scale, small), (big_scale, big) = searches[0], searches[-1]
                    size = big["files"] / small["files"]
                    growth = big["sel"].median_wall / small["sel"].median_wall
                    cpu_growth = big["sel"].median_cpu / small["sel"].median_cpu
                    find_growth = big["find"].median_wall / small["find"].median_wall
                    print("| drive search growth %gx -> %gx (%.0fx the files)%s | x %.1f (CPU x %.1f) "
                          "| find x %.1f | %.2f of linear | %s |"
                          % (small_scale, big_scale, size, on, growth, cpu_growth, find_growth,
                             growth / size, mark(growth <= size)))
                r = bench_drive_search(binary, long_name_tree(work), args.runs, cores, with_fd=False)
                timed_row("drive search, long names: %d dirs, %d files, %d .lg%s" % (r["dirs"], r["files"],
                                                                                    r["lg"], on),
                          r["sel"], "find", r["find"], TARGET_LONG_SEARCH_RATIO)
                problem_rows("long names", r["problems"])
        if "startup" in only:
            catalogue_dir = startup_dir(work, "startup", STARTUP_FILES, lambda i: "F%07d.LG" % i, True)
            listing_dir = startup_dir(work, "listing", LISTING_FILES, lambda i: camera_name(i, True), False)
            for cores, on in core_sets:
                sel, ls, problems = bench_startup_in(binary, catalogue_dir, max(args.runs, 11),
                                                     ["ls", "-f", catalogue_dir], STARTUP_FILES, cores)
                timed_row("start-up, %d files, %d catalogue lines%s" % (STARTUP_FILES, CATALOGUE_LINES, on),
                          sel, "ls -f", ls, TARGET_STARTUP_RATIO)
                problem_rows("start-up", problems)
                sel, ls, problems = bench_startup_in(binary, listing_dir, max(args.runs, 11),
                                                     ["ls", "-l", listing_dir], LISTING_FILES, cores)
                timed_row("directory source, %d long-named .lg files%s" % (LISTING_FILES, on),
                          sel, "ls -l", ls, TARGET_LISTING_RATIO)
                problem_rows("directory source", problems)
            shutil.rmtree(catalogue_dir)
            shutil.rmtree(listing_dir)
        if "aliases" in only:
            # The growth of the naming alone: directories of 2,500 to 20,000
            # camera names, listed as the directory source.
            rows = []
            for files in (2500, 5000, 10000, 20000):
                root = startup_dir(work, "aliases", files, lambda i: camera_name(i, True), False)
                env = selector_env(root)
                times = []
                for _ in range(max(3, args.runs // 2)):
                    times.append(timed_run([binary], env=env, cwd=root)[0])
                    if os.path.exists(os.path.join(root, HANDOVER)):
                        os.remove(os.path.join(root, HANDOVER))
                rows.append((files, statistics.median(times)))
                shutil.rmtree(root)
            first_files, first_time = rows[0]
            for files, wall in rows:
                print("| directory source, %d camera names (aliases) | %.4f s | | x %.2f for x %g the files | |"
                      % (files, wall, wall / first_time, files / first_files))
            last_files, last_time = rows[-1]
            growth = (last_time / first_time) / (last_files / first_files)
            print("| alias growth, %d -> %d names | %.2f of linear | | | %s |"
                  % (first_files, last_files, growth, mark(growth <= 1.5)))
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
