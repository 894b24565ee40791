#!/usr/bin/env python3
"""Benchmarks of the selector against peers, run side by side, as ratios.

1. Drive search: start-up on a hand-over file recording source 2, standard
   input at end, pc98 console to /dev/null, against `find -iname '*.lg'`.
2. Start-up: 3,000 .lg files and a 10,000-line TITLE.DAT, against `ls -f`.
3. Per key: bytes sent to a terminal (a pty) for a cursor move, a page turn
   and a full redraw; instructions per cursor move (callgrind).
"""
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("BENCH_RUNS", "5"))


def median_seconds(cmd, env=None, cwd=None, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def make_tree(root, dirs, files, lg_files):
    """dirs directories in a two-level fan-out, files spread over them, lg_files of them .lg."""
    os.makedirs(root, exist_ok=True)
    paths = []
    top = max(1, int(dirs ** 0.5))
    for i in range(dirs):
        parent = os.path.join(root, "D%03d" % (i % top))
        path = parent if i < top else os.path.join(parent, "S%05d" % i)
        os.makedirs(path, exist_ok=True)
        paths.append(path)
    step = max(1, files // max(1, lg_files))
    for i in range(files):
        ext = "LG" if i % step == 0 and i // step < lg_files else "TXT"
        with open(os.path.join(paths[i % len(paths)], "F%06d.%s" % (i, ext)), "wb"):
            pass


def selector_env(drive_a, console="pc98"):
    env = dict(os.environ)
    for key in list(env):
        if key.startswith("PIKOSEL_DRIVE_"):
            del env[key]
    env["PIKOSEL_DRIVE_A"] = drive_a
    env["PIKOSEL_CONSOLE"] = console
    env.pop("PIKOTLIB", None)
    return env


def bench_drive_search(binary, work, scale):
    dirs, files, lg = int(2000 * scale), int(100000 * scale), int(6000 * scale)
    root = os.path.join(work, "search%g" % scale)
    drive = os.path.join(root, "drive")
    start = os.path.join(root, "start")
    make_tree(drive, dirs, files, lg)
    os.makedirs(start)
    env = selector_env(drive)
    env["PIKOSEL_DRIVE_B"] = start
    handover = os.path.join(start, "TEMP.$$$")

    def run_selector():
        with open(handover, "wb") as f:
            f.write(b";2\r\n;A\r\n")

    cmd = [binary]
    runs = RUNS if scale <= 1 else 3
    times_sel, times_find = [], []
    for _ in range(runs):
        run_selector()
        t0 = time.perf_counter()
        subprocess.run(cmd, env=env, cwd=start, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times_sel.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        subprocess.run(["find", drive, "-iname", "*.lg"], stdout=subprocess.DEVNULL)
        times_find.append(time.perf_counter() - t0)
    shutil.rmtree(root)
    sel, fnd = statistics.median(times_sel), statistics.median(times_find)
    return files, sel, fnd


def bench_startup(binary, work):
    root = os.path.join(work, "startup")
    os.makedirs(root)
    with open(os.path.join(root, "TITLE.DAT"), "wb") as cat:
        for i in range(10000):
            cat.write(b"F%06d.LG   comment of file %d\r\n" % (i, i))
    for i in range(3000):
        with open(os.path.join(root, "F%06d.LG" % i), "wb"):
            pass
    env = selector_env(root)
    sel = median_seconds([binary], env=env, cwd=root)
    ls = median_seconds(["ls", "-f", root])
    shutil.rmtree(root)
    return sel, ls


def read_quiet(fd, quiet=0.3, limit=10.0):
    """Reads what the pty sends until it has been quiet for `quiet` seconds."""
    data = b""
    end = time.time() + limit
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def bench_per_key(binary, work):
    root = os.path.join(work, "keys")
    os.makedirs(root)
    with open(os.path.join(root, "TITLE.DAT"), "wb") as cat:
        for i in range(10000):
            cat.write(b"F%06d.LG   comment of file %d\r\n" % (i, i))
    for i in range(200):
        with open(os.path.join(root, "F%06d.LG" % i), "wb"):
            pass
    env = selector_env(root, console="terminal")
    env["TERM"] = "xterm-256color"
    env["LANG"] = "C.UTF-8"
    env["LC_ALL"] = "C.UTF-8"
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(root)
        os.execve(binary, [binary], env)
    import fcntl
    import struct
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    first = read_quiet(fd, quiet=0.5)
    os.write(fd, b"\x1b[C")
    move = read_quiet(fd)
    os.write(fd, b"\x1b[6~")
    page = read_quiet(fd)
    os.write(fd, b"\x0c")
    redraw = read_quiet(fd)
    os.write(fd, b"\x1b")
    read_quiet(fd)
    os.waitpid(pid, 0)
    os.close(fd)
    shutil.rmtree(root)
    return len(first), len(move), len(page), len(redraw)


def bench_instructions(binary, work):
    if not shutil.which("valgrind"):
        return None
    root = os.path.join(work, "callgrind")
    os.makedirs(root)
    with open(os.path.join(root, "TITLE.DAT"), "wb") as cat:
        for i in range(10000):
            cat.write(b"F%06d.LG   comment of file %d\r\n" % (i, i))
    for i in range(60):
        with open(os.path.join(root, "F%06d.LG" % i), "wb"):
            pass
    env = selector_env(root)

    def instructions(keys):
        out = os.path.join(root, "cg.out")
        with open(os.path.join(root, "keys"), "wb") as f:
            f.write(keys)
        with open(os.path.join(root, "keys"), "rb") as stdin:
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary],
                           env=env, cwd=root, stdin=stdin, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        total = 0
        with open(out) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    total = int(line.split()[1])
        os.remove(out)
        return total

    moves = 50
    # Right and left in turn stay within the first page.
    base = instructions(b"\x1b")
    many = instructions(b"\x1b[C\x1b[D" * (moves // 2) + b"\x1b")
    shutil.rmtree(root)
    return (many - base) / moves


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/pikosel")
    work = tempfile.mkdtemp(prefix="pikosel-bench-")
    try:
        print("pikosel benchmarks, %d cores, median of %d runs" % (os.cpu_count(), RUNS))
        print()
        print("| measurement | pikosel | peer | ratio |")
        print("|---|---|---|---|")
        for scale in (0.1, 1, 10) if os.environ.get("BENCH_BIG", "1") == "1" else (0.1, 1):
            files, sel, fnd = bench_drive_search(binary, work, scale)
            print("| drive search, %d files | %.3f s | find %.3f s | %.2f |" % (files, sel, fnd, sel / fnd))
            sys.stdout.flush()
        sel, ls = bench_startup(binary, work)
        print("| start-up, 3,000 files, 10,000 titles | %.4f s | ls -f %.4f s | %.2f |" % (sel, ls, sel / ls))
        first, move, page, redraw = bench_per_key(binary, work)
        print("| bytes, first screen | %d | | |" % first)
        print("| bytes, cursor move in a page | %d | limit 128 | |" % move)
        print("| bytes, page turn | %d | limit 4096 | |" % page)
        print("| bytes, full redraw (Ctrl-L) | %d | | |" % redraw)
        per_move = bench_instructions(binary, work)
        if per_move is not None:
            print("| instructions per cursor move | %.0f | | |" % per_move)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
