#!/usr/bin/env python3
"""Differential of two builds: makes many small seeded trees of many shapes
and runs both builds on a drive search of each (drive A the tree, drive B a
start directory with a hand-over file that records source 2 on drive A,
the pc98 console, PageDown to the last page and then the end of input,
which the program takes as Esc). Compares the whole pc98 output stream,
the hand-over file left behind, the exit status and what is said on
standard error. Prints one line for each tree that differs, with its seed,
and a summary; exit status 0 when every tree agrees, 1 when one differs.

Usage: differential.py OLD_BINARY NEW_BINARY [--trees N] [--seed S] [--tree SEED] [--keep DIR] [--work DIR]

--tree SEED makes and compares only the tree of that seed (as printed);
--keep DIR leaves the trees there to look at. Directories of modes 000 and
711 bind only a user without root's overrides: run as root, the builds run
as an unprivileged user (nobody) where one is there, and those trees are
left out with a notice where none is. user.DOSATTRIB values are set only
where the file system of the work directory keeps user extended
attributes, with a notice where it does not.
"""
import argparse
import errno
import os
import pwd
import random
import re
import shutil
import subprocess
import sys
import tempfile

HANDOVER = b"TEMP.$$$"
PAGE_KEY = b"\x1b[6~"
PAGE_RE = re.compile(rb"Page +(\d+)/(\d+)")
PAGE_ENTRIES = 63
RUN_TIMEOUT = 60          # seconds; a run past it is a difference of its own
DOS_ATTRIBUTES = "user.DOSATTRIB"

# Name pools. Bytes, so that names need be neither UTF-8 nor valid anything.
SHORT_STEMS = [b"TURTLE", b"KAME", b"STAR", b"a", b"X1", b"SPIRAL", b"house", b"Flower", b"_UNDER", b"A-B", b"1999"]
LONG_STEMS = [b"my first drawing", b"Star Pattern", b"a.b.c", b"spiral of squares 2", b"long_name_without_blanks",
              b"MixedCase Name", b"trailing dot.", b"plus+sign", b"semi;colon", b"[brackets]", b"equal=sign",
              b"comma,name", b"  leading blanks"]
UTF8_NAMES = ["かめ", "星のもよう", "ﾃｽﾄ", "表", "ソフト", "日本語のながいなまえ", "資料", "ｶﾞｿﾞｳ"]
# Shift-JIS bytes as PC-98 archives unpacked them: かめ, 表 (its trail byte is
# a backslash), データ, ソ (trail byte 7C), and bytes valid in no code set.
SJIS_NAMES = [b"\x82\xa9\x82\xdf", b"\x95\x5c", b"\x83\x66\x81\x5b\x83\x5e", b"\x83\x5c\x83\x74\x83\x67",
              b"\xff\xfe", b"\x82\xa0\x82"]
OTHER_EXTS = [b"TXT", b"lgx", b"l", b"LG~", b"bak", b"", b"dat", b"lg.bak"]
LG_EXTS = [b"lg", b"LG", b"Lg", b"lG"]
NEVER_LISTED = [b"STARTUP.LG", b"BASIC.LG", b"normal.lg", b"ADVANCED.LG"]
DIR_NAMES = [b"SUB", b"D1", b"LOGO", b"work", b"Old Files", b"proj", b"MyPrograms", b"2024", b"ZZZ", b"A"]
ATTRIBUTE_VALUES = [b"0x0", b"0x1", b"0x2", b"0x4", b"0x20", b"0x21", b"0x22", b"0X10", b"0x12", b"0x11", b"0x30",
                    b"zz", b"0x", b"0x1ff"]


class Tree:
    """One seeded tree under `root` (bytes paths throughout)."""

    def __init__(self, root, seed, can_xattr, modes_bind):
        self.root = root
        self.rng = random.Random(seed)
        self.can_xattr = can_xattr
        self.modes_bind = modes_bind
        self.dirs = [root]
        self.logo_names = 0
        self.modes_to_set = []  # (path, mode), set once the tree is made

    def directory(self, parent, name):
        path = os.path.join(parent, name)
        if os.path.lexists(path):
            return path if os.path.isdir(path) and not os.path.islink(path) else None
        os.mkdir(path)
        self.dirs.append(path)
        return path

    def file(self, parent, name, text=b""):
        path = os.path.join(parent, name)
        if os.path.lexists(path):
            return None
        with open(path, "wb") as f:
            f.write(text)
        if name.lower().endswith(b".lg"):
            self.logo_names += 1
        return path

    def any_dir(self):
        return self.rng.choice(self.dirs)

    def logo_name(self):
        rng = self.rng
        kind = rng.random()
        ext = rng.choice(LG_EXTS)
        if kind < 0.35:
            return rng.choice(SHORT_STEMS)[:8] + b"%d." % rng.randrange(100) + ext
        if kind < 0.60:
            return rng.choice(LONG_STEMS) + b" %d." % rng.randrange(1000) + ext
        if kind < 0.80:
            return rng.choice(UTF8_NAMES).encode() + b"%d." % rng.randrange(100) + ext
        if kind < 0.90:
            return rng.choice(SJIS_NAMES) + b"." + ext
        return rng.choice(NEVER_LISTED)

    def other_name(self):
        rng = self.rng
        ext = rng.choice(OTHER_EXTS)
        return rng.choice(SHORT_STEMS + LONG_STEMS) + b"%d" % rng.randrange(1000) + (b"." + ext if ext else b"")

    def scatter(self, files, dirs, depth=3):
        """A plain small tree: dirs directories up to depth levels, files names of both kinds."""
        for _ in range(dirs):
            parent = self.any_dir()
            if parent.count(b"/") - self.root.count(b"/") < depth:
                self.directory(parent, self.rng.choice(DIR_NAMES) + b"%d" % self.rng.randrange(50))
        for _ in range(files):
            self.file(self.any_dir(), self.logo_name() if self.rng.random() < 0.6 else self.other_name())

    # ---- shapes

    def deep(self):
        path = self.root
        for level in range(self.rng.randint(8, 30)):
            path = self.directory(path, self.rng.choice([b"D%02d" % level, b"LEVEL%d" % level, b"L%d" % level]))
            if path is None:
                return
            if self.rng.random() < 0.7:
                self.file(path, b"AT%02d.LG" % level)

    def wide(self):
        parent = self.directory(self.root, b"WIDE")
        for i in range(self.rng.randint(70, 250)):
            sub = self.directory(parent, b"S%04d" % i)
            if i % 3 == 0:
                self.file(sub, b"F%04d.lg" % i)

    def links(self):
        base = self.directory(self.root, b"LINKS")
        target_dir = self.directory(self.root, b"TARGET")
        self.file(target_dir, b"REAL.LG")
        self.file(base, b"HERE.LG")
        for name, target in [(b"TOFILE.LG", b"HERE.LG"),
                             (b"UP.LG", b"../TARGET/REAL.LG"),
                             (b"SIBLING", b"../TARGET"),
                             (b"LOOP", b".."),
                             (b"SELF", b"."),
                             (b"ROOTLOOP", self.root),
                             (b"ABSOLUTE", os.path.join(target_dir)),
                             (b"OUTSIDE", b"/usr/share"),
                             (b"OUTFILE.LG", b"/etc/hostname"),
                             (b"BROKEN.LG", b"missing.lg"),
                             (b"BROKEN", b"NOWHERE")]:
            if self.rng.random() < 0.8 and not os.path.lexists(os.path.join(base, name)):
                os.symlink(target, os.path.join(base, name))

    def aliases(self):
        parent = self.directory(self.root, b"ALIASES")
        for i in range(1, self.rng.randint(100, 120) + 1):
            self.file(parent, b"banana%d.lg" % i)
        for name in [b"Turtle.lg", b"TURTLE.LG", b"turtle.LG", b"my drawing.lg", b"my drawing 2.lg", b"mydraw~1.lg",
                     b"MYDRAW~1.LG", b"a+b.lg", b"x=y.lg", b"[1].lg", b"a.b.c.lg", b"12345678.lg", b"123456789.lg",
                     b"x.lgx", b"NOEXT", b"foo.lg.bak"]:
            if self.rng.random() < 0.8:
                self.file(parent, name)

    def japanese(self):
        for name in UTF8_NAMES:
            if self.rng.random() < 0.6:
                sub = self.directory(self.root, name.encode())
                if sub:
                    self.file(sub, name.encode() + b".lg")
            self.file(self.root, name.encode() + b".lg")
        self.file(self.root, "😀.lg".encode())
        self.file(self.root, "한국.lg".encode())

    def sjis(self):
        for name in SJIS_NAMES:
            self.file(self.root, name + b".lg")
            if self.rng.random() < 0.5:
                sub = self.directory(self.root, name)
                if sub:
                    self.file(sub, b"IN.LG")
                    self.file(sub, name + b".lg")

    def hidden(self):
        self.file(self.root, b".hidden.lg")
        self.file(self.root, b".lg")
        sub = self.directory(self.root, b".config")
        self.file(sub, b"SECRET.LG")
        sub = self.directory(self.any_dir(), b".git")
        if sub:
            self.file(sub, b"X.LG")

    def dotted_dirs(self):
        for name in [b"proj.d", b"v1.0", b"x.y.z", b"NAME.EXT", b"trail."]:
            sub = self.directory(self.any_dir(), name)
            if sub:
                self.file(sub, b"INSIDE.LG")

    def dos_attributes(self):
        if not self.can_xattr:
            return
        self.scatter(10, 4)
        for path in self.dirs[1:] + [os.path.join(d, n) for d in self.dirs for n in os.listdir(d)]:
            if self.rng.random() < 0.3 and not os.path.islink(path):
                try:
                    os.setxattr(path, DOS_ATTRIBUTES, self.rng.choice(ATTRIBUTE_VALUES))
                except OSError:
                    pass

    def long_paths(self):
        path = self.root
        for level in range(self.rng.randint(6, 12)):
            # Eight bytes of DOS name a level, long or 8.3: the limit falls
            # between the 7th and the 8th level.
            path = self.directory(path, self.rng.choice([b"DIRECTRY", b"Long directory name %d" % level,
                                                         b"LONGNAME%d" % level]))
            if path is None:
                return
            self.file(path, b"L%d.LG" % level)
            self.file(path, b"a long file name at level %d.lg" % level)

    def modes(self):
        if not self.modes_bind:
            return
        # Neither read nor search, or search alone, for the owner (311,
        # 100) and for others (711, 311): never read without search.
        for mode in (0o000, 0o711, 0o311, 0o100):
            sub = self.directory(self.any_dir(), b"MODE%o" % mode)
            if not sub:
                continue
            self.file(sub, b"IN%o.LG" % mode)
            inner = self.directory(sub, b"INNER")
            self.file(inner, b"DEEPER.LG")
            self.modes_to_set.append((sub, mode))
        for name, mode in ((b"LOCKED.LG", 0o000), (b"RDONLY.LG", 0o444)):
            path = self.file(self.root, name)
            if path:
                self.modes_to_set.append((path, mode))

    def set_modes(self):
        """Last, and the deepest first: a directory without search for its
        owner would stop the making of anything below it."""
        for path, mode in sorted(self.modes_to_set, key=lambda item: -len(item[0])):
            os.chmod(path, mode)

    def empty(self):
        kind = self.rng.randrange(3)
        if kind == 1:
            self.scatter(0, 5)
        elif kind == 2:
            for _ in range(self.rng.randint(1, 20)):
                self.file(self.any_dir(), self.other_name())

    def pages(self):
        for _ in range(self.rng.randint(64, 220)):
            self.file(self.any_dir() if self.rng.random() < 0.3 else self.root, self.logo_name())

    def catalogues(self):
        self.scatter(30, 3)
        for directory in self.dirs:
            if self.rng.random() < 0.7:
                names = [n for n in os.listdir(directory) if n.lower().endswith(b".lg")]
                lines = []
                for name in names[:20]:
                    comment = self.rng.choice(["comment", "コメント", "星をかく"])
                    coded = comment.encode("cp932") if self.rng.random() < 0.5 else comment.encode()
                    lines.append(name.upper() + self.rng.choice([b"  ", b"\t"]) + coded)
                self.file(directory, b"TITLE.DAT", b"\r\n".join(lines) + b"\r\n")

    def make(self, shape):
        if shape == "empty":
            self.empty()
            return
        self.scatter(self.rng.randint(0, 30), self.rng.randint(0, 6))
        getattr(self, shape)()
        # Each tree mixes in one or two other shapes too.
        for extra in self.rng.sample(MIXED_IN, self.rng.randint(0, 2)):
            getattr(self, extra)()
        self.set_modes()


SHAPES = ["deep", "wide", "links", "aliases", "japanese", "sjis", "hidden", "dotted_dirs", "dos_attributes",
          "long_paths", "modes", "empty", "pages", "catalogues"]
MIXED_IN = ["links", "japanese", "sjis", "hidden", "dotted_dirs", "long_paths", "pages", "catalogues"]


def unlock(tree_root):
    """Gives every directory back its owner's rights, so that the tree can be
    removed (each before os.walk goes into it)."""
    for parent, dirs, _ in os.walk(tree_root):
        for name in dirs:
            path = os.path.join(parent, name)
            if not os.path.islink(path):
                os.chmod(path, 0o755)


def keeps_user_xattrs(directory):
    probe = os.path.join(directory, b"xattr-probe")
    open(probe, "wb").close()
    try:
        os.setxattr(probe, DOS_ATTRIBUTES, b"0x20")
        return True
    except OSError as e:
        if e.errno in (errno.ENOTSUP, errno.EOPNOTSUPP, errno.EPERM):
            return False
        raise
    finally:
        os.remove(probe)


def unprivileged_user():
    """(uid, gid, how to run a command as them) of a user without root's
    overrides, or None. setpriv (util-linux) first, then runuser."""
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        return None
    if shutil.which("setpriv"):
        return user.pw_uid, user.pw_gid, ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                                          "--clear-groups", "--"]
    if shutil.which("runuser"):
        return user.pw_uid, user.pw_gid, ["runuser", "-u", user.pw_name, "--"]
    return None


class Runner:
    """Runs a build on a tree as the chosen user and keeps what it left."""

    def __init__(self, work, as_user):
        self.work = work
        self.as_user = as_user
        self.start = os.path.join(work, b"start")
        self.home = os.path.join(work, b"home")
        for path in (self.start, self.home):
            os.mkdir(path)
            if as_user:
                os.chown(path, as_user[0], as_user[1])

    def run(self, binary, drive, keys):
        handover = os.path.join(self.start, HANDOVER)
        for name in os.listdir(self.start):
            os.remove(os.path.join(self.start, name))
        with open(handover, "wb") as f:
            f.write(b";2\r\n;A\r\n")
        if self.as_user:
            os.chown(handover, self.as_user[0], self.as_user[1])
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin").encode(), "HOME": self.home, "LANG": b"C.UTF-8",
               "LC_ALL": b"C.UTF-8", "PIKOSEL_CONSOLE": b"pc98", "PIKOSEL_DRIVE_A": drive,
               "PIKOSEL_DRIVE_B": self.start, "XDG_STATE_HOME": os.path.join(self.home, b"state")}
        command = (self.as_user[2] if self.as_user else []) + [binary]
        try:
            done = subprocess.run(command, input=keys, capture_output=True, cwd=self.start, env=env,
                                  timeout=RUN_TIMEOUT)
            status, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as e:
            status, out, err = "timed out", e.stdout or b"", e.stderr or b""
        try:
            with open(handover, "rb") as f:
                left = f.read()
        except OSError:
            left = None
        # The start directory's name goes: each run may have a work directory of its own.
        return {"output": out, "hand-over file": left, "exit status": status,
                "standard error": err.replace(self.work, b"WORK")}


def pages_of(output):
    found = PAGE_RE.findall(output)
    return int(found[-1][1]) if found else 0


def compare_tree(seed, shape, binaries, work, can_xattr, modes_bind, as_user):
    """Makes the tree of seed and runs both builds; returns (what differs, facts of the tree)."""
    drive = os.path.join(work, b"drive")
    os.mkdir(drive)
    tree = Tree(drive, seed, can_xattr, modes_bind)
    tree.make(shape)
    runner = Runner(work, as_user)
    # As many page turns as the old build's first screen says it has pages.
    probe = runner.run(binaries[0], drive, b"")
    keys = PAGE_KEY * max(0, pages_of(probe["output"]) - 1)
    old = runner.run(binaries[0], drive, keys)
    new = runner.run(binaries[1], drive, keys)
    differs = [describe_difference(part, old[part], new[part]) for part in old if old[part] != new[part]]
    return differs, {"pages": pages_of(old["output"]), "names": tree.logo_names, "status": old["exit status"]}


def describe_difference(part, old, new):
    """The part, and where two byte strings first part ways, with a few bytes of each from there."""
    if not isinstance(old, bytes) or not isinstance(new, bytes):
        return "%s (old %r, new %r)" % (part, old, new)
    at = next((i for i, (x, y) in enumerate(zip(old, new)) if x != y), min(len(old), len(new)))
    return "%s (from byte %d of %d and %d: old %r, new %r)" % (part, at, len(old), len(new), old[at:at + 24],
                                                              new[at:at + 24])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old", help="the build that is right today")
    parser.add_argument("new", help="the build to compare with it")
    parser.add_argument("--trees", type=int, default=140, help="trees to make (at least 100 for a verdict)")
    parser.add_argument("--seed", type=int, default=1, help="the first tree's seed; tree k has seed S + k")
    parser.add_argument("--tree", type=int, help="only the tree of this seed (its shape follows from it)")
    parser.add_argument("--keep", help="leave the trees in this directory")
    parser.add_argument("--work", help="where to make the trees (default: the system's temporary directory)")
    args = parser.parse_args()
    binaries = []
    for path in (args.old, args.new):
        path = os.path.abspath(path)
        if not os.access(path, os.X_OK):
            sys.exit("differential: no program at %s" % path)
        binaries.append(path)

    as_user, modes_bind = None, True
    if os.geteuid() == 0:
        as_user = unprivileged_user()
        if as_user:
            print("running as root, for whom modes 000 and 711 do not bind: the builds run as uid %d (nobody)"
                  % as_user[0])
        else:
            modes_bind = False
            print("running as root, for whom modes 000 and 711 do not bind, with no unprivileged user to run as: "
                  "the directories of those modes are left out")
    base = args.keep or tempfile.mkdtemp(prefix="pikosel-differential-", dir=args.work)
    os.makedirs(base, exist_ok=True)
    os.chmod(base, 0o755)
    base = os.fsencode(os.path.abspath(base))
    can_xattr = keeps_user_xattrs(base)
    if not can_xattr:
        print("the file system of %s keeps no user extended attributes: no user.DOSATTRIB values are set"
              % os.fsdecode(base))

    # The builds are copied where the unprivileged user can run them.
    copies = []
    for label, path in zip((b"old", b"new"), binaries):
        copy = os.path.join(base, b"build-" + label)
        shutil.copy2(path, copy)
        os.chmod(copy, 0o755)
        copies.append(copy)

    seeds = [args.tree] if args.tree is not None else [args.seed + k for k in range(args.trees)]
    differing, pages, statuses = 0, 0, {}
    try:
        for seed in seeds:
            shape = SHAPES[seed % len(SHAPES)]
            work = os.path.join(base, b"tree-%d" % seed)
            os.mkdir(work)
            try:
                differs, facts = compare_tree(seed, shape, copies, work, can_xattr, modes_bind, as_user)
            finally:
                unlock(work)
                if not args.keep:
                    shutil.rmtree(work)
            pages += facts["pages"]
            statuses[facts["status"]] = statuses.get(facts["status"], 0) + 1
            if differs:
                differing += 1
                print("tree %d (%s, %d pages): %s differ; make it again with --tree %d --keep DIR"
                      % (seed, shape, facts["pages"], "; ".join(differs), seed))
    finally:
        if args.keep:
            print("trees kept in %s" % os.fsdecode(base))
        else:
            shutil.rmtree(base)
    agreed = len(seeds) - differing
    print("%d of %d trees agree (%.0f %%), %d differ; %d pages compared; exit statuses of the old build: %s"
          % (agreed, len(seeds), 100.0 * agreed / len(seeds), differing, pages,
             ", ".join("%s: %d" % item for item in sorted(statuses.items(), key=str))))
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
