"""The bench's trees: seeded generators, each tree made once into the cache
directory and reused (a stamp names the generator, its sizes and
GEN_VERSION; a tree whose stamp differs is made again).

A tree is a drive (the directory searched) and a start directory (drive B,
where the hand-over file is written). Every file is empty. The DOS path of
a directory is counted as the floor counts it (each element min(its length,
8) bytes, a backslash between): the trees whose paths reach the 63-byte
limit have 8.3 names or long ASCII names of 8 bytes and more without
blanks, whose alias is 8 bytes, so that the count is exact there.
"""
import os
import random
import shutil
import stat
import sys
import time

GEN_VERSION = 1           # bump when a generator changes: cached trees are made again

VARIED_SIZES = [10000, 100000, 1000000]
NETWORK_FILES = 5000
WIDE_DIRS = 70000
STARTUP_FILES = 100000
CATALOGUE_LINES = 10000

SCHOOL_CLASSES = 40
SCHOOL_PUPILS = 30        # a class
SCHOOL_FILES = (5, 40)    # .lg files a pupil, smallest and largest
BIG_DIR_FILES = 200000
BIG_DIR_LG = 10000
DEEP_CHAINS = 60
DEEP_LEVELS = 60
HUGE_FILES = 2000000
HUGE_DIRS = 166666
HUGE_BARE_SHARE = 0.40    # of all files, without an extension
LG_PERCENT = 3            # of the files of a varied tree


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


def make_varied(files, seed, n_dirs=None, file_name=varied_file_name):
    """One directory for every ten files unless told, hung under parents of
    heavy-tailed weight, at most 5 levels; file_name(rng, i, is_lg) names
    the files (LG_PERCENT of them .lg)."""
    def make(drive):
        rng = random.Random(seed)
        if n_dirs is None:
            dirs_wanted = max(1, files // 10)
        else:
            dirs_wanted = n_dirs
        dirs = [(drive, 0)]
        os.makedirs(drive)
        # Uneven fan-out: a directory is picked as parent in proportion to
        # a heavy-tailed weight of its own; the deepest take no children.
        parents = [0] * 20
        for i in range(1, dirs_wanted):
            parent, depth = dirs[parents[rng.randrange(len(parents))]]
            path = os.path.join(parent, varied_dir_name(rng, i))
            os.mkdir(path)
            dirs.append((path, depth + 1))
            if depth + 1 < 5:
                parents.extend([len(dirs) - 1] * min(50, int(rng.paretovariate(1.2))))
        holders = []
        for k in range(len(dirs)):
            holders.extend([k] * min(200, int(rng.paretovariate(1.0))))
        lg = bare = 0
        for i in range(files):
            is_lg = (i + 1) * LG_PERCENT // 100 > i * LG_PERCENT // 100
            lg += is_lg
            # The holder is drawn before the name, as the trees in the cache were made.
            holder = dirs[holders[rng.randrange(len(holders))]][0]
            name = file_name(rng, i, is_lg)
            bare += "." not in name
            touch(os.path.join(holder, name))
        return {"dirs": len(dirs), "files": files, "lg": lg, "bare": bare}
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


def write_catalogue(path, lines):
    with open(path, "wb") as cat:
        for i in range(lines):
            name = b"f%07d.lg" % i if i % 2 else b"F%07d" % i
            sep = b"\t" if i % 5 == 0 else b"  "
            cat.write(b"%s%scomment of file number %d\r\n" % (name, sep, i))



# ---------------------------------------------------------------- a school's server

GIVEN_NAMES = ["Hanako", "Taro", "Yuki", "Kenji", "Aiko", "Sota", "Mei", "Haruto", "Emma", "Lucas", "Sakura", "Ren",
               "Mio", "Daiki", "Nana", "Kaito", "Rin", "Yuto", "Hina", "Riku", "Anna", "Leo", "Koharu", "Minato"]
FAMILY_NAMES = ["Yamada", "Suzuki", "Tanaka", "Sato", "Takahashi", "Watanabe", "Ito", "Nakamura", "Kobayashi",
                "Kato", "Yoshida", "Yamamoto", "Sasaki", "Matsumoto", "Inoue", "Kimura", "Hayashi", "Shimizu",
                "Mori", "Abe", "Smith", "Garcia"]
GIVEN_NAMES_JA = ["花子", "太郎", "由紀", "健二", "愛子", "蒼太", "芽衣", "陽翔", "さくら", "蓮", "ひかり", "大輝"]
FAMILY_NAMES_JA = ["山田", "鈴木", "田中", "佐藤", "高橋", "渡辺", "伊藤", "中村", "小林", "加藤", "吉田", "森"]
DRAWINGS = ["KAME", "HOSHI", "MARU", "SHIKAKU", "TURTLE", "STAR", "SPIRAL", "HOUSE", "FLOWER", "CLOCK"]
DRAWINGS_LONG = ["my first drawing", "Star Pattern", "spiral of squares", "House and Tree", "flower garden",
                 "turtle race", "Clock Face", "rainbow"]
DRAWINGS_JA = ["お絵かき", "かめ", "ほし", "ぐるぐる", "花", "おうち"]
COMMENTS = ["first try", "turtle draws a star", "homework", "draws a house with a roof", "spiral, 36 steps",
            "not finished", "best one", "with colours"]
COMMENTS_JA = ["はじめてのプログラム", "星をかく", "しゅくだい", "まだとちゅう", "いちばんよくできた"]


def pupil_name(rng, taken):
    """A pupil's directory: given and family name with a blank, one in four
    Japanese (family name first, some with an ideographic blank)."""
    while True:
        if rng.random() < 0.25:
            name = "%s%s%s" % (rng.choice(FAMILY_NAMES_JA), rng.choice([" ", " ", "\u3000"]),
                               rng.choice(GIVEN_NAMES_JA))
        else:
            name = "%s %s" % (rng.choice(GIVEN_NAMES), rng.choice(FAMILY_NAMES))
        if name.lower() not in taken:
            taken.add(name.lower())
            return name


def pupil_file_name(rng, k):
    """A pupil's k-th LOGO file: 8.3 in both cases, long with blanks, or Japanese."""
    kind = rng.random()
    if kind < 0.45:
        stem = "%s%d" % (rng.choice(DRAWINGS), k)
        return ("%s.LG" if rng.random() < 0.7 else "%s.lg") % (stem if len(stem) <= 8 else stem[-8:])
    if kind < 0.80:
        return "%s %d.%s" % (rng.choice(DRAWINGS_LONG), k, rng.choice(["lg", "LG"]))
    return "%s%d.lg" % (rng.choice(DRAWINGS_JA), k)


def write_pupil_catalogue(path, rng, short_names):
    """A few lines `NAME.LG comment` for some of the 8.3 names, CR LF, the
    Japanese comments in Shift-JIS as the PC-98 wrote them."""
    with open(path, "wb") as cat:
        for name in short_names[:rng.randint(2, 6)]:
            if rng.random() < 0.3:
                comment = rng.choice(COMMENTS_JA).encode("cp932")
            else:
                comment = rng.choice(COMMENTS).encode("ascii")
            cat.write(name.upper().encode("ascii") + b"  " + comment + b"\r\n")


def make_school(seed):
    def make(drive):
        rng = random.Random(seed)
        os.makedirs(drive)
        dirs, lg = 1, 0
        for c in range(SCHOOL_CLASSES):
            # Classes as a school names them: 8.3 or Japanese (1年2組).
            klass = "CLASS%02d" % (c + 1) if c % 2 == 0 else "%d年%d組" % (c // 8 + 1, c % 8 + 1)
            class_dir = os.path.join(drive, klass)
            os.mkdir(class_dir)
            dirs += 1
            taken = set()
            for _ in range(SCHOOL_PUPILS):
                pupil = os.path.join(class_dir, pupil_name(rng, taken))
                os.mkdir(pupil)
                dirs += 1
                names, folded = [], set()
                wanted = rng.randint(*SCHOOL_FILES)
                while len(names) < wanted:
                    name = pupil_file_name(rng, len(names) + 1)
                    if name.lower() not in folded:
                        folded.add(name.lower())
                        names.append(name)
                for name in names:
                    touch(os.path.join(pupil, name))
                lg += len(names)
                short = [name for name in names if name.isascii() and " " not in name]
                write_pupil_catalogue(os.path.join(pupil, "TITLE.DAT"), rng, short)
        return {"dirs": dirs, "files": lg + SCHOOL_CLASSES * SCHOOL_PUPILS, "lg": lg}
    return make


# ---------------------------------------------------------------- one directory of many names

def make_big_directory(files, lg_files, seed):
    """One directory of `files` names of the varied mix, lg_files of them .lg."""
    def make(drive):
        rng = random.Random(seed)
        os.makedirs(drive)
        step = files // lg_files
        bare = 0
        for i in range(files):
            name = varied_file_name(rng, i, i % step == 0)
            bare += "." not in name
            touch(os.path.join(drive, name))
        return {"dirs": 1, "files": files, "lg": (files + step - 1) // step, "bare": bare}
    return make


# ---------------------------------------------------------------- deep narrow chains

def deep_element(chain, level):
    """The name of a chain's directory at a level (1 the topmost): chains of
    3- to 8-byte 8.3 names (D07, D0007, ...), and one in ten of 11-byte
    names whose alias is 8 bytes, so the 63-byte limit cuts each chain at
    its own depth."""
    width = 11 if chain % 10 == 9 else 3 + chain % 6
    head = "C" if level == 1 else "D"
    number = chain if level == 1 else level
    return head + str(number).zfill(width - 1)


def deep_entered_levels(chain):
    """Levels of a chain within the DOS path limit (each element its bytes, at most 8, and a backslash)."""
    element = min(len(deep_element(chain, 1)), 8)
    return min(DEEP_LEVELS, (63 + 1) // (element + 1))


def make_deep(chains, levels):
    def make(drive):
        os.makedirs(drive)
        files = lg = 0
        for chain in range(chains):
            path = drive
            for level in range(1, levels + 1):
                path = os.path.join(path, deep_element(chain, level))
                os.mkdir(path)
                # A few LOGO files at each level, and one file of another kind.
                count = 2 + level % 3
                for k in range(count):
                    name = "L%02d%d.LG" % (level, k) if k % 2 == 0 else "step %d of %d.lg" % (k, level)
                    touch(os.path.join(path, name))
                touch(os.path.join(path, "NOTES.TXT"))
                files += count + 1
                lg += count
        entered = sum(deep_entered_levels(chain) for chain in range(chains))
        return {"dirs": chains * levels + 1, "files": files, "lg": lg, "entered": entered + 1}
    return make


# ---------------------------------------------------------------- 2M files, many without extension

BARE_KINDS = ["README", "Makefile", "LICENSE", "core", "ChangeLog", "data_", "notes"]
# The share of the non-LOGO names made bare here, beside the 15 % that the
# varied mix already leaves bare, so that HUGE_BARE_SHARE of all files are.
EXTRA_BARE = (HUGE_BARE_SHARE / (1 - LG_PERCENT / 100) - 0.15) / 0.85


def bare_heavy_file_name(rng, i, is_lg):
    if is_lg or rng.random() >= EXTRA_BARE:
        return varied_file_name(rng, i, is_lg)
    kind = rng.random()
    if kind < 0.40:
        return "%s%s" % (rng.choice(["F", "DATA", "OBJ", "TMP"]), b36(i))
    if kind < 0.70:
        return "%s%d" % (rng.choice(BARE_KINDS), i)
    if kind < 0.85:
        return "%s %s %d" % (rng.choice(WORDS), rng.choice(WORDS), i)
    return "%s%d" % (rng.choice(JAPANESE), i)


def school_tree(cache):
    return Tree(cache, "school").build("school %dx%d seed 31 v%d" % (SCHOOL_CLASSES, SCHOOL_PUPILS, GEN_VERSION),
                                       make_school(31))


def big_directory_tree(cache):
    return Tree(cache, "bigdir-200k").build("bigdir %d %d seed 32 v%d" % (BIG_DIR_FILES, BIG_DIR_LG, GEN_VERSION),
                                            make_big_directory(BIG_DIR_FILES, BIG_DIR_LG, 32))


def deep_tree(cache):
    return Tree(cache, "deep-60x60").build("deep %dx%d v%d" % (DEEP_CHAINS, DEEP_LEVELS, GEN_VERSION),
                                           make_deep(DEEP_CHAINS, DEEP_LEVELS))


def huge_tree(cache):
    return Tree(cache, "huge-2M").build("huge %d in %d seed 33 v%d" % (HUGE_FILES, HUGE_DIRS, GEN_VERSION),
                                        make_varied(HUGE_FILES, 33, HUGE_DIRS, bare_heavy_file_name))


def network_tree(cache):
    return Tree(cache, "network-%dk" % (NETWORK_FILES // 1000)).build(
        "varied %d seed 29 v%d" % (NETWORK_FILES, GEN_VERSION), make_varied(NETWORK_FILES, 29))
