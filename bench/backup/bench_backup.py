#!/usr/bin/env python3
"""Backup and restore of a generated database folder, against zip -9 -r and unzip in the same run.

    python3 bench/backup/bench_backup.py [--build BUILD_DIR] [--size-mb 1024] [--runs 2] [--work DIR]
    python3 bench/backup/bench_backup.py --folder DB_FOLDER [--small-folder DB_FOLDER] [--runs 2] [--work DIR]

The folder looks like a MariaDB database folder: a few large .ibd files, many middle-sized ones and
a few hundred small .frm files, made of 16 KiB pages holding Turkish register rows, numbers and
free space, so that it compresses about as a real one does. `yedekleme backup` writes its archive
from it (no service commands; the settings name a closed port, so nothing is waited for) and
`yedekleme restore` puts it back into an empty folder; `zip -9 -r` and `unzip` do the same on the same
folder. Times are wall-clock (best of --runs), memory is the peak resident size of each process
(VmHWM, read while it runs).
A second, quarter-size folder shows whether our memory stays flat as the folder grows.

A restore needs an administrator's login, checked against the settings' server, and stops that
server before it writes and starts it again afterwards; so the bench starts a small server of its
own (tools/localdb.sh in the work folder, a made-up administrator with a password drawn for the
run), names its stop and start commands in the restore's settings, and watches the restore's
staging folder: the time from its appearing (the server stopped) to its going (every file in place)
is the figure set beside unzip; the whole command, with the login check and the server's stop and
start, is printed too.

With --folder the folder is a copy of a real database folder (for example the database of a
generated register, copied while its server is stopped), and --small-folder a smaller one for the
memory comparison.
"""
import argparse
import os
import random
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

PAGE = 16384
NAMES = ["Ayşe", "Fatma", "Emine", "Hatice", "Zeynep", "Elif", "Mehmet", "Mustafa", "Ahmet", "Ali",
         "Hüseyin", "Hasan", "İbrahim", "İsmail", "Ömer", "Çağrı", "Gülşen", "Şükrü", "Ümit", "Özlem"]
SURNAMES = ["Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Yıldız", "Yıldırım", "Öztürk", "Aydın",
            "Özdemir", "Arslan", "Doğan", "Kılıç", "Aslan", "Çetin", "Kara", "Koç", "Kurt", "Özkan", "Şimşek"]
PLACES = ["Merkez", "Kestane Mah.", "Cumhuriyet Cad.", "Atatürk Bulvarı", "Yeşilyurt Köyü", "Gazi Mah.",
          "İstasyon Sok.", "Fatih Mah.", "Hürriyet Cad.", "Çamlık Köyü"]


def make_pages(count, seed):
    rnd = random.Random(seed)
    pages = []
    for _ in range(count):
        body = bytearray(rnd.randbytes(38))  # page header: checksums, numbers
        fill = rnd.uniform(0.55, 0.95)  # share of the page holding rows
        while len(body) < PAGE * fill:
            row = "%011d\t%s\t%s\t%s %d\t%02d.%02d.%04d\tEvet\t%s\n" % (
                rnd.randrange(10**10, 10**11), rnd.choice(NAMES), rnd.choice(SURNAMES), rnd.choice(PLACES),
                rnd.randrange(1, 200), rnd.randrange(1, 29), rnd.randrange(1, 13), rnd.randrange(1940, 2010),
                rnd.choice(PLACES))
            body += rnd.randbytes(6) + row.encode("latin-1", "replace")
        body = body[:PAGE]
        body += bytes(PAGE - len(body))  # free space
        body[-8:] = rnd.randbytes(8)  # trailer
        pages.append(bytes(body))
    return pages


def write_file(path, size, pages, rnd):
    with open(path, "wb") as f:
        written = 0
        chunk = []
        while written < size:
            page = bytearray(rnd.choice(pages))
            page[4:8] = (written // PAGE).to_bytes(4, "little")  # page number
            n = min(PAGE, size - written)
            chunk.append(bytes(page[:n]))
            written += n
            if len(chunk) >= 256:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def generate(folder, size_mb, seed=1):
    rnd = random.Random(seed)
    pages = make_pages(512, seed)
    os.makedirs(folder)
    total = size_mb * 1024 * 1024
    sizes = []
    big = int(total * 0.55)  # a few large tables
    for i in range(4):
        sizes.append(("yesil_kart_%d.ibd" % i, big // 4))
    middle = int(total * 0.40)
    for i in range(60):
        sizes.append(("tablo_%02d.ibd" % i, middle // 60))
    rest = total - sum(s for _, s in sizes)
    for i in range(300):
        sizes.append(("tablo_%03d.frm" % i, max(1, rest // 300)))
    sub = os.path.join(folder, "arsiv")
    os.makedirs(sub)
    for n, (name, size) in enumerate(sizes):
        write_file(os.path.join(sub if n % 7 == 3 else folder, name), size, pages, rnd)
    with open(os.path.join(folder, "db.opt"), "w") as f:
        f.write("default-character-set=latin5\ndefault-collation=latin5_turkish_ci\n")


def folder_size(folder):
    files = 0
    total = 0
    for root, _, names in os.walk(folder):
        for name in names:
            files += 1
            total += os.path.getsize(os.path.join(root, name))
    return files, total


def peak_mb(pid):
    """The process's own peak resident size (VmHWM, counted from its exec)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def run(args, cwd=None, stdin_text=None, watch=None):
    """Runs a command; returns (seconds, peak resident MB). watch: (folder, name prefix): also returns the
    seconds during which an entry of folder starting with the prefix existed (None if never seen)."""
    start = time.monotonic()
    proc = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            stdin=subprocess.PIPE if stdin_text is not None else subprocess.DEVNULL)
    if stdin_text is not None:
        proc.stdin.write(stdin_text.encode())
        proc.stdin.close()
    peak = 0.0
    seen = gone = None
    while proc.poll() is None:
        # read while it runs: the peak of a process that has ended is gone with it
        peak = max(peak, peak_mb(proc.pid))
        if watch:
            there = any(n.startswith(watch[1]) for n in os.listdir(watch[0]))
            now = time.monotonic()
            if there and seen is None:
                seen = now
            elif not there and seen is not None and gone is None:
                gone = now
        time.sleep(0.02)
    seconds = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(args), proc.returncode, err))
    if watch:
        return seconds, peak, (gone or time.monotonic()) - seen if seen is not None else None
    return seconds, peak


def settings_file(work, data_parent, server=None, name="ayarlar.ini"):
    """server: (port, stop command, start command) of the server the restore checks the login on."""
    path = os.path.join(work, name)
    port, extra = 1, ""
    if server:
        port = server[0]
        extra = ("USERNAME=root\r\nPASSWORD=\r\nDB_TYPE=mysql-5\r\nSERVIS_DURDUR=%s\r\nSERVIS_BASLAT=%s\r\n"
                 % (server[1], server[2]))
    with open(path, "wb") as f:
        f.write(("[SECURITY]\r\nDB_YOLU=%s/\r\nDB_NAME=kestane\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%d\r\n%s"
                 % (data_parent, port, extra)).encode("cp1254"))
    return path


class LoginServer:
    """A small server of the bench's own holding an administrator, for the restore's login check."""

    def __init__(self, build, work):
        top = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        self.localdb = os.path.join(top, "tools", "localdb.sh")
        self.dir = os.path.join(work, "server")
        self.password = secrets.token_urlsafe(12)
        subprocess.run([self.localdb, "--dir", self.dir, "start"], check=True, stdout=subprocess.DEVNULL)
        port = int(subprocess.run([self.localdb, "--dir", self.dir, "port"], check=True, capture_output=True,
                                  text=True).stdout.strip())
        self.server = (port, "%s --dir %s stop" % (self.localdb, self.dir),
                       "%s --dir %s start" % (self.localdb, self.dir))
        settings = settings_file(work, os.path.join(work, "unused"), self.server, "giris.ini")
        cli = os.path.join(build, "src", "cli", "yesilkart")
        subprocess.run([cli, "--settings", settings, "db", "init"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([cli, "--settings", settings, "user", "add", "yonetici", "--rol", "yonetici"], check=True,
                       input=self.password + "\n", text=True, stdout=subprocess.DEVNULL)

    def close(self):
        subprocess.run([self.localdb, "--dir", self.dir, "stop"], stdout=subprocess.DEVNULL)


def measure(exe, work, size_mb, runs, source=None, login=None):
    data_parent = os.path.join(work, "data")
    folder = os.path.join(data_parent, "kestane")
    t = time.monotonic()
    if source:
        shutil.copytree(source, folder)
    else:
        generate(folder, size_mb)
    files, total = folder_size(folder)
    print("%s %d files, %.1f MB in %.0f s" % ("copied" if source else "generated", files, total / 1048576,
                                             time.monotonic() - t), flush=True)
    settings = settings_file(work, data_parent)
    restore_settings = settings_file(work, data_parent, login.server, "geri.ini")
    out_ours = os.path.join(work, "yedek")
    out_zip = os.path.join(work, "zip")
    best = {}

    def keep(key, value):
        if key not in best or value[0] < best[key][0]:
            best[key] = (value[0], max(value[1], best.get(key, (0, 0))[1]))

    for r in range(runs):
        for d in (out_ours, out_zip):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        # alternate the order, so that neither side always finds the page cache warmed by the other
        order = ["zip", "ours"] if r % 2 == 0 else ["ours", "zip"]
        for side in order:
            if side == "zip":
                keep("zip -9 -r", run(["zip", "-9", "-r", "-q", os.path.join(out_zip, "ref.zip"), "."], cwd=folder))
            else:
                keep("yedekleme backup", run([exe, "--settings", settings, "backup", "--to", out_ours]))
        archive = os.path.join(out_ours, os.listdir(out_ours)[0])
        for side in order:
            target = os.path.join(work, "geri_" + side)
            shutil.rmtree(target, ignore_errors=True)
            if side == "zip":
                keep("unzip", run(["unzip", "-q", os.path.join(out_zip, "ref.zip"), "-d", target]))
            else:
                seconds, peak, window = run(
                    [exe, "--settings", restore_settings, "restore", archive, "--user", "yonetici", "--target",
                     target], stdin_text=login.password + "\n", watch=(work, ".geri_ours.geri-donus-"))
                if window is None:
                    sys.exit("the restore's staging folder was not seen")
                keep("yedekleme restore (whole)", (seconds, peak))
                keep("yedekleme restore", (window, peak))
            got = folder_size(target)
            if got != (files, total):
                sys.exit("%s put back %s, expected %s" % (side, got, (files, total)))
            shutil.rmtree(target)
    sizes = (os.path.getsize(archive), os.path.getsize(os.path.join(out_zip, "ref.zip")))
    shutil.rmtree(work)
    return best, total, sizes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--size-mb", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--work", default=None, help="folder for the generated data (default: a temporary one)")
    parser.add_argument("--folder", default=None, help="a database folder to copy instead of a generated one")
    parser.add_argument("--small-folder", default=None, help="with --folder: the smaller folder for memory")
    a = parser.parse_args()
    exe = os.path.join(a.build, "src", "backup", "ui", "yedekleme")
    if not os.access(exe, os.X_OK) and os.access(os.path.join(a.build, "yedekleme"), os.X_OK):
        exe = os.path.join(a.build, "yedekleme")
    if not os.access(exe, os.X_OK):
        sys.exit("no %s; build the target yedekleme first" % exe)
    for tool in ("zip", "unzip"):
        if not shutil.which(tool):
            sys.exit("%s is missing; run tools/install-deps.sh" % tool)

    results = {}
    login_work = tempfile.mkdtemp(prefix="bench-backup-server-", dir=a.work)
    login = LoginServer(os.path.abspath(a.build), login_work)
    big, small_key = a.size_mb, max(1, a.size_mb // 4)
    sources = {big: None, small_key: None}
    if a.folder:
        big, small_key = "big", "small"
        sources = {big: a.folder, small_key: a.small_folder or a.folder}
    for size in (big, small_key):
        work = tempfile.mkdtemp(prefix="bench-backup-", dir=a.work)
        print("== %s folder" % (sources[size] or "%d MB" % size), flush=True)
        results[size] = measure(exe, work, size if not a.folder else 0, a.runs if size == big else 1,
                                sources[size], login)
    login.close()
    shutil.rmtree(login_work)

    best, total, (ours_size, zip_size) = results[big]
    small_total = results[small_key][1]
    print()
    print("%.0f MB folder, best of %d runs:" % (total / 1048576, a.runs))
    for ours, base in (("yedekleme backup", "zip -9 -r"), ("yedekleme restore", "unzip")):
        print("  %-18s %7.1f s  %6.1f MB peak   %-10s %7.1f s  %6.1f MB peak   time ratio %.2f" % (
            ours, best[ours][0], best[ours][1], base, best[base][0], best[base][1], best[ours][0] / best[base][0]))
    print("  restore as a whole %.1f s (with the login check and the server's stop and start; the figure above is"
          " the files' extraction and placing)" % best["yedekleme restore (whole)"][0])
    print("  archive: ours %.1f MB, zip %.1f MB (folder %.1f MB)" % (
        ours_size / 1048576, zip_size / 1048576, total / 1048576))
    small = results[small_key][0]
    print("%.0f MB folder, one run: backup %.1f s / zip %.1f s (%.2f), restore %.1f s / unzip %.1f s (%.2f)" % (
        small_total / 1048576, small["yedekleme backup"][0], small["zip -9 -r"][0],
        small["yedekleme backup"][0] / small["zip -9 -r"][0], small["yedekleme restore"][0], small["unzip"][0],
        small["yedekleme restore"][0] / small["unzip"][0]))
    for ours in ("yedekleme backup", "yedekleme restore"):
        print("  %s peak memory: %.1f MB at %.0f MB, %.1f MB at %.0f MB" % (
            ours, small[ours][1], small_total / 1048576, best[ours][1], total / 1048576))


if __name__ == "__main__":
    main()
