#!/usr/bin/env python3
"""The soak's checks of the register windows' saves against the change history.

   soak_history.py ALL.LOG HISTORY.TSV

ALL.LOG: the workstations' lines (station, action, exit, ms, token or message, errors); every save
of a window carries a token of its own ("P<station>-<n>") in the file number. HISTORY.TSV: the
"Değişiklik" rows of the windows' users as the mariadb client prints them in batch mode (id, time,
user, fields). Prints two lines of tab-separated figures:
  tokens  ok saved failed unknown bad first-bad...
  last    ok stored-value rows-of-SON-1 rows-of-SON-2 SON-2-after-SON-1
A save reported as done must have exactly one history row with its token as the file number's new
value, a failed one none, one whose outcome is not known at most one. Of the two saves of the
shared record, turn 1's ("SON-1") came first: the record must hold "SON-2", each with one row, the
second after the first.
"""
import re
import sys

log_path, history_path, stored = sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ""
saved, failed, unknown = set(), set(), set()
for line in open(log_path, encoding="utf-8"):
    f = line.rstrip("\n").split("\t")
    if len(f) < 5 or not f[1].startswith("pencere") or not re.fullmatch(r"P\d+-\d+", f[4]):
        continue
    {"0": saved, "1": failed, "3": unknown}.get(f[2], failed).add(f[4])

new_value = re.compile(r'\["ysDosyaNo", (?:null|"(?:[^"\\]|\\.)*"), "((?:[^"\\]|\\.)*)"\]')
rows = {}
order = []  # (time, id, value) of the SON rows
for line in open(history_path, encoding="utf-8"):
    f = line.rstrip("\n").split("\t")
    if len(f) < 4:
        continue
    for value in new_value.findall(f[3].replace("\\\\", "\\")):
        rows[value] = rows.get(value, 0) + 1
        if value in ("SON-1", "SON-2"):
            order.append((f[1], int(f[0]), value))

bad = sorted([t for t in saved if rows.get(t, 0) != 1] + [t for t in failed if rows.get(t, 0) != 0]
             + [t for t in unknown if rows.get(t, 0) > 1])
print("tokens\t%d\t%d\t%d\t%d\t%d\t%s" % (0 if bad else 1, len(saved), len(failed), len(unknown), len(bad),
                                          " ".join(bad[:5])))
order.sort()
after = [v for _, _, v in order] == ["SON-1", "SON-2"]
ok = stored == "SON-2" and rows.get("SON-1", 0) == 1 and rows.get("SON-2", 0) == 1 and after
print("last\t%d\t%s\t%d\t%d\t%s" % (1 if ok else 0, stored or "-", rows.get("SON-1", 0), rows.get("SON-2", 0),
                                    "evet" if after else "hayır"))
