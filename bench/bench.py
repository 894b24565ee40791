#!/usr/bin/env python3
"""Benchmarks of the selector on trees of real shape, against find and fd.

Rows (each printed with its target and met / missed):

1. Drive search (hand-over file recording source 2, drive A; standard input
   at end, pc98 console to /dev/null) against `find DRIVE -iname '*.lg'` and
   `fdfind -uu -i -e lg` (fd-find, its own threads), on:
   - seeded varied trees of 10k, 100k and 1M files (uneven fan-out, up to 5
     levels, 20 % long directory names, 3 % .lg among 8.3, long, camera,
     many-dot, Japanese and extension-less names);
   - a tree with the shape of a system directory of this machine (/usr
     unless BENCH_SYSTEM_DIR says otherwise: its directories and names,
     files empty, every 20th renamed .lg);
   - one directory of 70,000 subdirectories;
   - cold cache: the 1M tree in an ext4 image, loop-mounted (direct I/O, so
     the image's own file is not cached either) afresh before every run;
   - a network drive: a FUSE stand-in (bench/netdrive.py) that answers each
     request after 1 ms, several at once.
   Every command runs on all processors, on 2 (`taskset -c 0,1`) and on 1
   (`taskset -c 0`), all of them in turn in one interleaved run per tree, so
   the ratios share the machine's state.
2. Peak resident memory of the search on the 1M tree.
3. Start-up on a directory of 100,000 long names, 1 processor, against
   `ls -l` of it.
4. Full mode only: start-up with a 10,000-line catalogue against `ls -f`,
   bytes sent to a terminal per key, instructions per cursor move.

Wall time and CPU time (user + system of the whole process tree, from
wait4) are medians of the timed runs. Trees are generated once into the
cache directory and reused (they are seeded: the same every time).

Usage: bench.py [[LABEL=]BINARY ...] [--runs N] [--trees DIR] [--only ROWS] [--make-trees]
Several binaries are measured in the same interleaved runs, each row once
per binary. ROWS: comma list of varied,system,wide,cold,network,memory,
startup,calls (kernel calls under strace, printed as notes),other.
Environment: BENCH_QUICK=1 (10k and 100k trees only, the cold row on 100k,
fewer runs, no rows of part 4), BENCH_RUNS, BENCH_TREES (cache directory,
default ~/.cache/pikosel-bench), BENCH_ONLY, BENCH_SYSTEM_DIR.
"""
import argparse
import fcntl
import os
import pty
import random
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
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HANDOVER = "TEMP.$$$"
LIST_CAP = 32767          # longest list the selector keeps
PAGE_ENTRIES = 63
GEN_VERSION = 1           # bump when a generator changes: cached trees are made again
RUN_TIMEOUT = int(os.environ.get("BENCH_TIMEOUT", "120"))  # seconds; a run past it is killed

PROCESSORS = [("all", None), ("2", "0,1"), ("1", "0")]
PROCS_TEXT = {"all": "all processors", "2": "2 processors", "1": "1 processor"}

VARIED_SIZES = [10000, 100000, 1000000]
NETWORK_FILES = 5000
WIDE_DIRS = 70000
STARTUP_FILES = 100000
CATALOGUE_FILES = 3000
CATALOGUE_LINES = 10000

TARGET_1P = 1.25          # x find, 1 processor
TARGET_2P = 1.0           # x find, 2 processors
TARGET_ALL_FIND = 0.5     # x find, all processors
TARGET_ALL_FD = 1.0       # x fd, all processors
TARGET_ALL_CPU = 1.5      # x its own CPU on 1 processor
TARGET_WIDE = 1.0         # x find
TARGET_COLD = 1.0         # x fd
TARGET_NETWORK = 1.0      # x fd
TARGET_PEAK_MB = 32.0
TARGET_STARTUP = 0.7      # x ls -l, 1 processor
TARGET_CATALOGUE = 2.0    # x ls -f
TARGET_MOVE_BYTES = 128
TARGET_PAGE_BYTES = 4096


# ---------------------------------------------------------------- running

def timed_run(cmd, env=None, cwd=None, stdin_path=os.devnull, stdout_path=os.devnull):
    """Runs cmd once; returns (wall s, CPU s, exit status, peak RSS bytes).
    CPU is user + system of the child and of everything it waited for."""
    peak_file = None
    if _PEAK["on"]:
        peak_file = tempfile.NamedTemporaryFile(prefix="pikosel-peak-")
        cmd = ["/usr/bin/time", "-q", "-f", "%M", "-o", peak_file.name] + cmd
    if "strace" in _PEAK:
        cmd = ["strace", "-f", "-c", "-o", _PEAK["strace"]] + cmd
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
    rss = usage.ru_maxrss * 1024
    if peak_file is not None:
        with peak_file:
            rss = int(open(peak_file.name).read().split()[-1]) * 1024
    return wall, usage.ru_utime + usage.ru_stime, child.returncode, rss


_PEAK = {"on": False}


def peak_rss(run):
    """Peak resident bytes of the command `run` starts. The command is
    started by /usr/bin/time: a child's ru_maxrss also counts the memory of
    the process that forked it (this script, before the exec), and time's
    own is about 2 MB."""
    _PEAK["on"] = True
    try:
        return run()[3]
    finally:
        _PEAK["on"] = False


def kernel_calls(run):
    """(calls in all, the five commonest with their counts) of the command
    `run` starts, every thread and child, under strace -f -c."""
    out = tempfile.NamedTemporaryFile(prefix="pikosel-strace-")
    _PEAK["strace"] = out.name
    try:
        run()
    finally:
        del _PEAK["strace"]
    rows = []
    with out:
        for line in open(out.name):
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                rows.append((fields[-1], int(fields[3])))
    rows.sort(key=lambda row: -row[1])
    return sum(n for _, n in rows), rows[:5]


def pinned(cmd, cores):
    return ["taskset", "-c", cores] + cmd if cores else cmd


class Samples:
    def __init__(self):
        self.wall, self.cpu, self.rss, self.failed = [], [], [], 0
        self.timed_out = False

    def add(self, wall, cpu, status, rss):
        self.wall.append(wall)
        self.cpu.append(cpu)
        self.rss.append(rss)
        if status != 0:
            self.failed += 1

    @property
    def median_wall(self):
        return statistics.median(self.wall)

    @property
    def median_cpu(self):
        return statistics.median(self.cpu)


def interleaved(commands, runs, warm_up=True):
    """commands: {key: callable returning timed_run's tuple}. Runs each once
    untimed (the kernel's caches filled alike), then `runs` rounds of all of
    them, the first of each round rotating. Returns {key: Samples}."""
    keys = list(commands)
    samples = {key: Samples() for key in keys}
    if warm_up:
        for key in keys:
            if commands[key]()[0] >= RUN_TIMEOUT:
                samples[key].timed_out = True
    # A command that ran past the timeout once is not run again: its row says so.
    keys = [key for key in keys if not samples[key].timed_out]
    for i in range(runs):
        for key in [keys[(i + k) % len(keys)] for k in range(len(keys))]:
            result = commands[key]()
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


def touch(path):
    os.mknod(path, 0o644 | stat.S_IFREG)


# ---------------------------------------------------------------- trees

class Tree:
    """A drive (the tree searched) and a start directory (drive B, where the
    hand-over file is written), kept under the cache directory."""

    def __init__(self, cache, label):
        self.label = label
        self.base = os.path.join(cache, label)
        self.drive = os.path.join(self.base, "drive")
        self.start = os.path.join(self.base, "start")
        self.info = {}

    def ready(self, stamp):
        try:
            with open(os.path.join(self.base, "READY")) as f:
                lines = f.read().split("\n")
        except OSError:
            return False
        if lines[0] != stamp:
            return False
        self.info = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
        return True

    def build(self, stamp, make):
        if self.ready(stamp):
            return self
        if os.path.exists(self.base):
            shutil.rmtree(self.base)
        os.makedirs(self.start)
        began = time.perf_counter()
        self.info = make(self.drive)
        with open(os.path.join(self.base, "READY"), "w") as f:
            f.write(stamp + "\n" + "".join("%s=%s\n" % item for item in self.info.items()))
        print("  (made the %s tree in %.0f s)" % (self.label, time.perf_counter() - began), file=sys.stderr)
        return self

    def describe(self):
        return "%s dirs, %s files, %s .lg" % (thousands(self.info["dirs"]), thousands(self.info["files"]),
                                              thousands(self.info["lg"]))


def size_label(files):
    return "%dM" % (files // 1000000) if files >= 1000000 else "%dk" % (files // 1000)


def thousands(n):
    return "{:,}".format(int(n))


def b36(n):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    out = ""
    while True:
        n, r = divmod(n, 36)
        out = digits[r] + out
        if not n:
            return out


WORDS = ["Project", "Meeting", "notes", "final", "draft", "Backup", "report", "summer", "holiday", "budget",
         "version", "copy", "scan", "letter", "invoice", "photos", "music", "Archive", "old", "new"]
JAPANESE = ["写真", "日本語ファイル", "ﾃｽﾄﾃﾞｰﾀ", "資料", "見積書", "ロゴ", "会議メモ", "ｶﾞｿﾞｳ"]
EXTS = ["TXT", "txt", "c", "H", "dat", "BIN", "doc", "JPG", "png", "cfg", "gz", "sh"]


def lg_ext(rng):
    return rng.choice(["lg", "LG", "Lg"])


def varied_file_name(rng, i, is_lg):
    """One name of the mix: 8.3, long, camera, many-dot, Japanese, none."""
    kind = rng.random()
    ext = lg_ext(rng) if is_lg else rng.choice(EXTS)
    if kind < 0.30:
        return "%s%s.%s" % (rng.choice(["F", "D", "SRC", "img", "RE", "LOG"]), b36(i), ext)
    if kind < 0.50:
        return "%s %s %s %d.%s" % (rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS), i, ext)
    if kind < 0.65:
        if rng.random() < 0.5:
            return "IMG_2023%02d%02d_%06d.%s" % (rng.randint(1, 12), rng.randint(1, 28), i, "lg" if is_lg else "jpg")
        return "DSC%05d.%s" % (i % 100000, "LG" if is_lg else "JPG") if i < 100000 else \
            "DSC_%07d.%s" % (i, "LG" if is_lg else "JPG")
    if kind < 0.75:
        return "%s.%d.%d.%d.%s" % (rng.choice(["libfoo.so", "archive.tar", "v1.2", "config.old"]), i % 10,
                                   i // 10 % 100, i, ext if is_lg or rng.random() < 0.5 else "bak")
    if kind < 0.85:
        return "%s%d.%s" % (rng.choice(JAPANESE), i, ext)
    base = "%s%d" % (rng.choice(["Makefile", "README", "LICENSE", "core", "data_", "notes"]), i)
    return base + "." + ext if is_lg else base


def varied_dir_name(rng, i):
    if rng.random() < 0.20:
        return rng.choice(["%s %s %s %d", "%s_%s_%s_directory_%d"]) % (
            rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS), i) if rng.random() < 0.8 else \
            "%sフォルダ%d" % (rng.choice(JAPANESE), i)
    return rng.choice(["D", "SRC", "LIB", "S", "DATA"]) + b36(i)


def make_varied(files, seed):
    def make(drive):
        rng = random.Random(seed)
        n_dirs = max(1, files // 10)
        dirs = [(drive, 0)]
        os.makedirs(drive)
        # Uneven fan-out: a directory is picked as parent in proportion to
        # a heavy-tailed weight of its own; the deepest take no children.
        parents = [0] * 20
        for i in range(1, n_dirs):
            parent, depth = dirs[parents[rng.randrange(len(parents))]]
            path = os.path.join(parent, varied_dir_name(rng, i))
            os.mkdir(path)
            dirs.append((path, depth + 1))
            if depth + 1 < 5:
                parents.extend([len(dirs) - 1] * min(50, int(rng.paretovariate(1.2))))
        holders = []
        for k in range(len(dirs)):
            holders.extend([k] * min(200, int(rng.paretovariate(1.0))))
        lg = 0
        for i in range(files):
            is_lg = (i + 1) * 3 // 100 > i * 3 // 100
            lg += is_lg
            touch(os.path.join(dirs[holders[rng.randrange(len(holders))]][0], varied_file_name(rng, i, is_lg)))
        return {"dirs": len(dirs), "files": files, "lg": lg}
    return make


def make_system_shape(source):
    def make(drive):
        n_dirs = n_files = lg = 0
        for dirpath, dirnames, filenames in os.walk(source, onerror=lambda e: None):
            rel = os.path.relpath(dirpath, source)
            target = drive if rel == "." else os.path.join(drive, rel)
            os.makedirs(target, exist_ok=True)
            n_dirs += 1
            links = [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]
            dirnames[:] = [d for d in dirnames if d not in links]
            for name in filenames + links:
                n_files += 1
                if n_files % 20 == 0:
                    stem = name.rsplit(".", 1)[0] if "." in name[1:] else name
                    name = stem + ".lg" if not os.path.lexists(os.path.join(target, stem + ".lg")) else name + ".lg"
                if name.lower().endswith(".lg"):
                    lg += 1
                try:
                    touch(os.path.join(target, name))
                except FileExistsError:
                    pass
        return {"dirs": n_dirs, "files": n_files, "lg": lg, "source": source}
    return make


def make_wide(n):
    def make(drive):
        os.makedirs(drive)
        for i in range(n):
            path = os.path.join(drive, "S%05d" % i)
            os.mkdir(path)
            if i % 10 == 0:
                touch(os.path.join(path, "F%05d.LG" % i))
        return {"dirs": n + 1, "files": (n + 9) // 10, "lg": (n + 9) // 10}
    return make


def camera_name(i):
    return "IMG_2023%04d_%06d.lg" % (101 + i % 28, i)


def make_flat(files, name, catalogue=False):
    def make(drive):
        os.makedirs(drive)
        if catalogue:
            write_catalogue(os.path.join(drive, "TITLE.DAT"), CATALOGUE_LINES)
        for i in range(files):
            touch(os.path.join(drive, name(i)))
        return {"dirs": 1, "files": files, "lg": files}
    return make


def varied_tree(cache, files):
    label = "varied-%dk" % (files // 1000)
    return Tree(cache, label).build("varied %d seed 28 v%d" % (files, GEN_VERSION), make_varied(files, 28 + files))


def system_tree(cache, source):
    return Tree(cache, "system").build("system %s v%d" % (source, GEN_VERSION), make_system_shape(source))


def wide_tree(cache):
    return Tree(cache, "wide-70k").build("wide %d v%d" % (WIDE_DIRS, GEN_VERSION), make_wide(WIDE_DIRS))


def startup_tree(cache):
    return Tree(cache, "startup-100k").build("startup %d v%d" % (STARTUP_FILES, GEN_VERSION),
                                             make_flat(STARTUP_FILES, camera_name))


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


def search_commands(builds, drive, start, processors, with_fd=True):
    """The timed commands of one search row: {(tool, processors): callable}."""
    env = selector_env(drive, PIKOSEL_DRIVE_B=start)
    commands = {}
    for procs, cores in processors:
        for label, binary in builds:
            def ours(binary=binary, cores=cores):
                write_handover(start)
                return timed_run(pinned([binary], cores), env=env, cwd=start)
            commands[(label, procs)] = ours
        commands[("find", procs)] = lambda cores=cores: timed_run(pinned(["find", drive, "-iname", "*.lg"], cores))
        if with_fd:
            commands[("fd", procs)] = lambda cores=cores: timed_run(pinned(["fdfind", "-uu", "-i", "-e", "lg"], cores),
                                                                    cwd=drive)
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


# ---------------------------------------------------------------- start-up and keys

def write_catalogue(path, lines):
    with open(path, "wb") as cat:
        for i in range(lines):
            name = b"f%07d.lg" % i if i % 2 else b"F%07d" % i
            sep = b"\t" if i % 5 == 0 else b"  "
            cat.write(b"%s%scomment of file number %d\r\n" % (name, sep, i))


def startup_commands(builds, root, peer, processors):
    env = selector_env(root)
    handover = os.path.join(root, HANDOVER)

    def clear():
        if os.path.exists(handover):
            os.remove(handover)

    commands = {}
    for procs, cores in processors:
        for label, binary in builds:
            def ours(binary=binary, cores=cores):
                clear()
                return timed_run(pinned([binary], cores), env=env, cwd=root)
            commands[(label, procs)] = ours
        commands[(peer[0], procs)] = lambda cores=cores: timed_run(pinned(peer, cores))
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

HEADER = ("| row | procs | build | pikosel wall (CPU) | find wall (CPU) | fd wall (CPU) | x find wall (CPU) "
          "| x fd wall (CPU) | target | met |")


def secs(s):
    return "%.3f s (%.3f)" % (s.median_wall, s.median_cpu) if s and s.wall and not s.timed_out else "—"


def ratio(a, b):
    return "%.2f (%.2f)" % (a.median_wall / b.median_wall, a.median_cpu / max(b.median_cpu, 1e-6)) \
        if secs(a) != "—" and secs(b) != "—" else "—"


# Why a row of each kind misses, as measured (perf, strace, callgrind and
# builds with a piece taken out; the figures are in docs/performance.md,
# "Rows that miss, and why"). Printed beside each missed row.
WHY = {
    "tree": "the walk's own work on the program's thread, one DOS call at a time: CPU equals wall on 1 "
            "processor, its user time 2 to 3 x find's (DOS names and their order, aliases, the answers' "
            "records, attribute calls by full path); the workers only read ahead, they do not walk",
    "wide": "the same DOS calls 70,000 times on the program's thread (a change of directory and two "
            "searches each); the workers only read ahead",
    "cold": "at most three directory reads in flight (the program's thread and two workers); fd keeps "
            "some 15",
    "network": "at most three requests in flight, and about twice find's requests a directory",
    "memory": "the round's stored answers (12 MB at most) and the listings kept",
    "startup": "the attribute calls by full path (getxattr has no at-form in this C library) and the DOS "
               "names of 100,000 long names (aliases, three sorts), on one thread",
    "catalogue": "the attributes of its 3,000 files (a getxattr and a faccessat each: 40 % of the samples) "
                 "and the catalogue's 10,000 lines read (15 %); ls -f only reads the directory",
}


class Report:
    def __init__(self):
        self.missed = []
        self.notes = []

    def row(self, what, procs, build, sel, find, fd, target, met, extra="", why=None):
        if sel is not None and sel.timed_out:
            print("| %s | %s | %s | **timed out** (> %d s) | %s | %s | | | %s | **missed** |"
                  % (what, procs, build, RUN_TIMEOUT, secs(find), secs(fd), target))
            self.missed.append("%s, %s, %s: timed out" % (what, PROCS_TEXT[procs], build)
                               + ("; why: " + WHY[why] if why else ""))
            return
        verdict = ("" if met is None else ("met" if met else "**missed**")) + extra
        if sel is not None and sel.failed:
            verdict += " (%d runs failed)" % sel.failed
        print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |"
              % (what, procs, build, secs(sel), secs(find), secs(fd), ratio(sel, find), ratio(sel, fd),
                 target, verdict))
        sys.stdout.flush()
        if met is False:
            self.missed.append("%s, %s, %s" % (what, PROCS_TEXT[procs], build) + ("; why: " + WHY[why] if why else ""))

    def note(self, text):
        self.notes.append(text)


def search_rows(report, what, builds, samples, kind):
    """The three processor rows of one tree for every build; kind picks the
    targets: 'tree' (varied, system), 'wide', 'cold', 'network'."""
    for label, _ in builds:
        one = samples.get((label, "1"))
        for procs, _ in PROCESSORS:
            sel = samples.get((label, procs))
            find = samples.get(("find", procs))
            fd = samples.get(("fd", procs))
            if sel is None:
                continue
            if sel.timed_out or not sel.wall:
                report.row(what, procs, label, sel, find, fd, "as the rows above", False, why=kind)
                continue
            by_find = sel.median_wall / find.median_wall if find else None
            by_fd = sel.median_wall / fd.median_wall if fd else None
            target, met, extra = "—", None, ""
            if kind == "tree":
                if procs == "1":
                    target, met = "<= %.2f x find" % TARGET_1P, by_find <= TARGET_1P
                elif procs == "2":
                    target, met = "<= %.1f x find" % TARGET_2P, by_find <= TARGET_2P
                else:
                    one_ok = one is not None and one.wall and not one.timed_out
                    wall_growth = sel.median_wall / (one.median_wall if one_ok else RUN_TIMEOUT)
                    cpu_growth = sel.median_cpu / (one.median_cpu if one_ok else RUN_TIMEOUT)
                    target = ("<= %.1f x find, <= %.1f x fd; wall <= 1.0 x, CPU <= %.1f x its own on 1"
                              % (TARGET_ALL_FIND, TARGET_ALL_FD, TARGET_ALL_CPU))
                    met = (by_find <= TARGET_ALL_FIND and (by_fd is None or by_fd <= TARGET_ALL_FD)
                           and wall_growth <= 1.0 and cpu_growth <= TARGET_ALL_CPU)
                    extra = " (x its own on 1: wall %.2f, CPU %.2f)" % (wall_growth, cpu_growth)
            elif kind == "wide":
                target, met = "<= %.1f x find" % TARGET_WIDE, by_find <= TARGET_WIDE
            elif kind in ("cold", "network") and procs == "all" and by_fd is not None:
                limit = TARGET_COLD if kind == "cold" else TARGET_NETWORK
                target, met = "<= %.1f x fd" % limit, by_fd <= limit
            report.row(what, procs, label, sel, find, fd, target, met, extra, why=kind)


def check_notes(report, what, checks, found):
    """What each build listed against what find counts (the DOS view lists
    fewer: no hidden files, no directories with an extension or past the
    64-byte path are entered)."""
    expected = (min(found, LIST_CAP) + PAGE_ENTRIES - 1) // PAGE_ENTRIES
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
        report.note("%s, %s: %s pages listed (find counts %s names *.lg: %d pages)%s"
                    % (what, label, pages, thousands(found), expected,
                       "; **check failed: %s**" % ", ".join(problems) if problems else ""))
    if len(seen) > 1:
        report.note("%s: **the builds list different page counts**" % what)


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


def main():
    quick = os.environ.get("BENCH_QUICK", "0") not in ("", "0")
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binaries", nargs="*", help="[LABEL=]PATH of each build (default build/pikosel)")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "2" if quick else "5")))
    parser.add_argument("--trees", default=os.environ.get("BENCH_TREES") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "pikosel-bench"))
    parser.add_argument("--only", default=os.environ.get(
        "BENCH_ONLY", "varied,system,wide,cold,network,memory,startup,calls" + ("" if quick else ",other")))
    parser.add_argument("--make-trees", action="store_true", help="only make the cached trees and images, then exit")
    args = parser.parse_args()
    cache = os.path.abspath(args.trees)
    os.makedirs(cache, exist_ok=True)
    only = set(args.only.split(","))
    sizes = VARIED_SIZES[:2] if quick else VARIED_SIZES
    system_source = os.environ.get("BENCH_SYSTEM_DIR", "/usr")
    big_runs = max(1, args.runs * 3 // 5)
    # A cold run takes up to tens of seconds, and nothing is cached
    # between runs: one run of each command unless told.
    slow_runs = int(os.environ.get("BENCH_SLOW_RUNS", "1"))
    processors = PROCESSORS if shutil.which("taskset") else PROCESSORS[:1]

    if args.make_trees:
        for files in sizes:
            tree = varied_tree(cache, files)
            print("varied %d: drive %s, start directory %s" % (files, tree.drive, tree.start))
        for tree in (system_tree(cache, system_source), wide_tree(cache), startup_tree(cache)):
            print("%s: drive %s, start directory %s" % (tree.label, tree.drive, tree.start))
        image = ColdImage(varied_tree(cache, sizes[-1]))
        if not image.unusable():
            image.build()
            print("cold image: %s" % image.image)
        return

    builds = parse_builds(args.binaries)
    for tool in ("find", "ls"):
        if not shutil.which(tool):
            sys.exit("bench: %s is needed" % tool)
    with_fd = shutil.which("fdfind") is not None
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    report = Report()
    print("pikosel benchmarks: %s, %d processors (nproc), %s; builds: %s; median of %d timed runs "
          "(%d on the 1M tree and the network drive, %d on the cold image), after one untimed run of each command "
          "(none on the cold image and the network drive); all commands of a tree in turn in one interleaved run%s"
          % (os.uname().machine, os.cpu_count(), time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
             ", ".join("%s = %s" % build for build in builds), args.runs, big_runs, slow_runs,
             "" if with_fd else "; fd-find missing: no fd columns"))
    print()
    print(HEADER)
    print("|---|---|---|---|---|---|---|---|---|---|")
    work = tempfile.mkdtemp(prefix="pikosel-bench-")
    peak = None
    try:
        trees = []
        if "varied" in only or "memory" in only:
            for files in sizes:
                if "varied" in only or files == sizes[-1]:
                    trees.append(("varied %s: " % size_label(files), varied_tree(cache, files)))
        if "system" in only:
            trees.append(("shape of %s: " % system_source, system_tree(cache, system_source)))
        if "wide" in only:
            trees.append(("", wide_tree(cache)))
        for prefix, tree in trees:
            what = "drive search, %s%s" % (prefix, tree.describe())
            if tree.label == "wide-70k":
                what = "drive search, one directory of %s subdirectories (%s .lg)" % (
                    thousands(WIDE_DIRS), thousands(tree.info["lg"]))
            checks = check_search(builds, tree.drive, tree.start)
            check_notes(report, what, checks, count_find(tree.drive))
            runs = big_runs if int(tree.info["files"]) >= 1000000 else args.runs
            # A build whose checking run timed out is not timed on this tree.
            timed = [build for build in builds if not isinstance(checks[build[0]][0], str)]
            samples = interleaved(search_commands(timed, tree.drive, tree.start, processors, with_fd), runs)
            for label, _ in builds:
                if label not in [build[0] for build in timed]:
                    for procs, _ in processors:
                        samples[(label, procs)] = Samples()
                        samples[(label, procs)].timed_out = True
            search_rows(report, what, builds, samples, "wide" if tree.label == "wide-70k" else "tree")
            if tree.label == "varied-%dk" % (sizes[-1] // 1000):
                peak = tree

        if "cold" in only:
            tree = varied_tree(cache, sizes[-1])
            image = ColdImage(tree)
            what = "drive search, cold cache (ext4 image mounted afresh each run), varied %s" % size_label(sizes[-1])
            reason = image.unusable()
            if reason is None:
                image.build()
                try:
                    image.run(lambda drive: None)
                except (subprocess.CalledProcessError, OSError) as e:
                    reason = "the image cannot be mounted here (%s)" % e
            if reason:
                print("| %s | | | skipped: %s | | | | | <= %.1f x fd | not measured |" % (what, reason, TARGET_COLD))
            else:
                commands = search_commands(builds, image.mnt, tree.start, processors, with_fd)
                cold = {key: (lambda run=run: image.run(lambda drive: run())) for key, run in commands.items()}
                search_rows(report, what, builds, interleaved(cold, slow_runs, warm_up=False), "cold")

        if "network" in only:
            tree = Tree(cache, "network-%dk" % (NETWORK_FILES // 1000)).build(
                "varied %d seed 29 v%d" % (NETWORK_FILES, GEN_VERSION), make_varied(NETWORK_FILES, 29))
            net = NetDrive(tree)
            what = "drive search, network drive (FUSE, 1 ms a request, several at once), varied %s" % tree.describe()
            reason = net.unusable()
            if reason:
                print("| %s | | | skipped: %s | | | | | <= %.1f x fd | not measured |"
                      % (what, reason, TARGET_NETWORK))
            else:
                with net as drive:
                    check_notes(report, what, check_search(builds, drive, tree.start), count_find(drive))
                    commands = search_commands(builds, drive, tree.start, processors, with_fd)
                    # Past the kernel's 1 s timeouts first: every run asks the server afresh.
                    uncached = {key: (lambda run=run: time.sleep(1.1) or run()) for key, run in commands.items()}
                    samples = interleaved(uncached, big_runs, warm_up=False)
                search_rows(report, what, builds, samples, "network")

        if "calls" in only and shutil.which("strace"):
            tree = varied_tree(cache, 100000)
            commands = search_commands(builds, tree.drive, tree.start, processors[-1:], with_fd)
            dirs = int(tree.info["dirs"])
            for key, run in commands.items():
                total, top = kernel_calls(run)
                report.note("kernel calls, drive search, varied 100k, 1 processor, %s: %s in all, %.1f per directory"
                            " (%s)" % (key[0], thousands(total), total / dirs,
                                       ", ".join("%s %s" % (name, thousands(n)) for name, n in top)))

        if "memory" in only and peak is not None:
            tree = peak
            commands = search_commands(builds, tree.drive, tree.start, processors[:1], with_fd)
            rss = {key[0]: max(run() for _ in range(2)) / 1e6 for key, run in commands.items()
                   for run in [lambda run=run: peak_rss(run)]}
            for label, _ in builds:
                print("| peak resident memory, drive search, varied %s, %s .lg | all | %s | %.1f MB | %s | %s | | "
                      "| <= %.0f MB | %s |"
                      % (size_label(sizes[-1]), thousands(tree.info["lg"]), label, rss[label],
                         "%.1f MB" % rss["find"], "%.1f MB" % rss["fd"] if "fd" in rss else "—",
                         TARGET_PEAK_MB, "met" if rss[label] <= TARGET_PEAK_MB else "**missed**"))
                if rss[label] > TARGET_PEAK_MB:
                    report.missed.append("peak memory, %s; why: %s" % (label, WHY["memory"]))

        if "startup" in only:
            tree = startup_tree(cache)
            ls = ["ls", "-l", tree.drive]
            commands, checks = startup_commands(builds, tree.drive, ls, [p for p in processors if p[0] in ("all", "1")])
            for label, (status, pages) in checks.items():
                report.note("start-up, 100k long names, %s: %s pages listed%s" % (
                    label, pages, "; **check failed: status %s**" % status if status or not pages else ""))
            samples = interleaved(commands, max(args.runs, 5))
            for label, _ in builds:
                for procs in ("1", "all"):
                    sel, peer = samples.get((label, procs)), samples.get(("ls", procs))
                    if sel is None:
                        continue
                    by_ls = sel.median_wall / peer.median_wall
                    report.row("start-up, directory of %s long names, vs `ls -l` (in the find columns)"
                               % thousands(STARTUP_FILES), procs, label, sel, peer, None,
                               "<= %.1f x ls -l" % TARGET_STARTUP if procs == "1" else "—",
                               by_ls <= TARGET_STARTUP if procs == "1" else None, why="startup")

        if "other" in only:
            root = os.path.join(work, "catalogue")
            make_flat(CATALOGUE_FILES, lambda i: "F%07d.LG" % i, catalogue=True)(root)
            commands, checks = startup_commands(builds, root, ["ls", "-f", root], processors[:1])
            samples = interleaved(commands, max(args.runs, 11))
            for label, _ in builds:
                sel, peer = samples[(label, "all")], samples[("ls", "all")]
                report.row("start-up, %s files, %s catalogue lines, vs `ls -f` (in the find columns)"
                           % (thousands(CATALOGUE_FILES), thousands(CATALOGUE_LINES)), "all", label, sel, peer, None,
                           "<= %.1f x ls -f" % TARGET_CATALOGUE, sel.median_wall / peer.median_wall <= TARGET_CATALOGUE,
                           why="catalogue")
            shutil.rmtree(root)
            for label, binary in builds:
                for cols, where in ((80, ""), (160, ", 160 columns with the side pane")):
                    for name, size, limit in bench_per_key(binary, work, cols):
                        # The targets are the screen's; the pane's bytes are told beside them.
                        limit = limit if cols == 80 else None
                        met = None if limit is None else size <= limit
                        print("| bytes to the terminal, %s%s | all | %s | %d bytes | | | | | %s | %s |"
                              % (name, where, label, size, "" if limit is None else "<= %d" % limit,
                                 "" if met is None else ("met" if met else "**missed**")))
                if shutil.which("valgrind"):
                    for catalogue in (True, False):
                        per_move = bench_instructions(binary, work, catalogue)
                        print("| instructions per cursor move (callgrind, %s) | 1 | %s | %s | | | | | — | |"
                              % ("%s catalogue lines" % thousands(CATALOGUE_LINES) if catalogue else "no catalogue",
                                 label, "%.0f" % per_move if per_move is not None else "(failed)"))
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print()
    for note in report.notes:
        print("- " + note)
    print()
    print("rows missed: %d%s" % (len(report.missed), "".join("\n  - " + m for m in report.missed)))
    if report.missed:
        print("the measurements behind each why: docs/performance.md, \"Rows that miss, and why\"")


if __name__ == "__main__":
    main()
