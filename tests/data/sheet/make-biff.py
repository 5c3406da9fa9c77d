#!/usr/bin/env python3
"""Writes the hand-made .xls fixtures: record streams of the kinds other programs write and the
spreadsheet program of make-fixtures.sh does not (BIFF5 with and without a code page, a bare
BIFF2 sheet, a workbook of many sheets whose shared strings run over CONTINUE records, a formula
whose text value was never stored, a password-protected workbook). Run it again after a change."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def compound(stream_name, stream):
    """An OLE compound file holding one stream (512-byte sectors; the stream padded to 4096 bytes
    so that it lies in the main sectors)."""
    stream = stream + b"\0" * max(0, 4096 - len(stream))
    size = len(stream)
    stream = stream + b"\0" * (-len(stream) % 512)
    n = len(stream) // 512
    assert n <= 126
    fat = [0xFFFFFFFD, 0xFFFFFFFE] + [3 + i if i < n - 1 else 0xFFFFFFFE for i in range(n)]
    fat += [0xFFFFFFFF] * (128 - len(fat))
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF) * 108
    assert len(header) == 512

    def entry(name, kind, child, start, size):
        raw = name.encode("utf-16-le") + b"\0\0"
        e = raw + b"\0" * (64 - len(raw))
        e += struct.pack("<HBB", len(raw), kind, 1)
        e += struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child)
        e += b"\0" * 16 + b"\0" * 4 + b"\0" * 16
        e += struct.pack("<IQ", start, size)
        assert len(e) == 128
        return e

    directory = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry(stream_name, 2, 0xFFFFFFFF, 2, size)
    directory += b"\0" * (512 - len(directory))
    return header + struct.pack("<128I", *fat) + directory + stream


def bof(version, kind):
    return rec(0x0809, struct.pack("<HHHHII", version, kind, 0x0DBB, 0x07CC, 0, 0x06))


def workbook(globals_records, sheets):
    """Globals then sheets; BOUNDSHEET offsets filled in. sheets: (name bytes, records, offset ok)."""
    def boundsheets(offsets):
        out = b""
        for (name, _, ok, biff8), off in zip(sheets, offsets):
            body = bytes([len(name), 0]) + name if biff8 else bytes([len(name)]) + name
            out += rec(0x0085, struct.pack("<IBB", off if ok else 0, 0, 0) + body)
        return out

    head = globals_records[0]
    rest = globals_records[1]
    glob = head + boundsheets([0] * len(sheets)) + rest + rec(0x000A)
    offsets, at = [], len(glob)
    for _, body, _, _ in sheets:
        offsets.append(at)
        at += len(body)
    glob = head + boundsheets(offsets) + rest + rec(0x000A)
    return glob + b"".join(body for _, body, _, _ in sheets)


def cell(row, col, xf=15):
    return struct.pack("<HHH", row, col, xf)


def biff8_string(text, length_bytes=2):
    raw = text.encode("utf-16-le")
    return struct.pack("<H" if length_bytes == 2 else "<B", len(text)) + b"\x01" + raw


def biff5_label(row, col, text):
    raw = text.encode("cp1254")
    return rec(0x0204, cell(row, col) + struct.pack("<H", len(raw)) + raw)


def formula_text(row, col, biff8=True, stored=True, text=""):
    result = b"\x00\0\0\0\0\0\xFF\xFF"
    body = rec(0x0006, cell(row, col) + result + struct.pack("<HI", 0, 0) + b"\x03\x00\x17\x00\x00")
    if stored:
        if biff8:
            body += rec(0x0207, biff8_string(text))
        else:
            raw = text.encode("cp1254")
            body += rec(0x0207, struct.pack("<H", len(raw)) + raw)
    return body


def number(row, col, value, xf=15):
    return rec(0x0203, cell(row, col, xf) + struct.pack("<d", value))


def biff5_book(codepage, offsets_ok):
    head = bof(0x0500, 0x0005)
    rest = (rec(0x0042, struct.pack("<H", codepage)) if codepage else b"")
    sheet = bof(0x0500, 0x0010)
    sheet += biff5_label(0, 0, "TC Kimlik No") + biff5_label(0, 1, "Aile Hekimi")
    sheet += number(1, 0, 12345678950) + biff5_label(1, 1, "Dr. Şükrü Öğüt")
    sheet += formula_text(2, 0, biff8=False, text="10000000146") + biff5_label(2, 1, "Dr. Ayşe Çığır")
    sheet += rec(0x000A)
    return workbook((head, rest), [(b"Liste", sheet, offsets_ok, False)])


def biff8_many_sheets():
    # Shared strings: the doctor's name is cut in the middle by a CONTINUE record, which carries
    # the rest in one byte per character (its first byte says so).
    strings = ["TC Kimlik No", "Aile Hekimi", "Dr. Ayşe Çığır", "ikinci sayfa"]
    sst = struct.pack("<II", 6, len(strings))
    for s in strings[:2]:
        sst += biff8_string(s)
    cut = "Dr. Ayşe Çığır"
    first = biff8_string(cut)[:3 + 2 * 6]  # header and "Dr. Ay"
    sst += first
    cont = b"\x01" + cut[6:].encode("utf-16-le") + biff8_string(strings[3])
    glob_rest = rec(0x0042, struct.pack("<H", 1200)) + rec(0x00FC, sst) + rec(0x003C, cont)
    sheets = []
    for i in range(10):
        body = bof(0x0600, 0x0010)
        if i == 0:
            body += rec(0x00FD, cell(0, 0) + struct.pack("<I", 0))
            body += rec(0x00FD, cell(0, 1) + struct.pack("<I", 1))
            # 11 digits as an RK value would not fit: a NUMBER; the doctor as a shared string.
            body += number(1, 0, 10000000146) + rec(0x00FD, cell(1, 1) + struct.pack("<I", 2))
            # A text formula whose value was never stored, and a boolean cell.
            body += formula_text(2, 0, stored=False) + rec(0x0205, cell(2, 1) + b"\x01\x00")
            # RK of an integer: 10000000078 does not fit, so a small one in column C.
            body += rec(0x027E, cell(3, 2) + struct.pack("<I", (7 << 2) | 2))
            body += number(3, 0, 10000000078) + formula_text(3, 1, text="Dr. Şükrü Öğüt")
        else:
            body += rec(0x00FD, cell(0, 0) + struct.pack("<I", 3))
        body += rec(0x000A)
        sheets.append((("Sayfa%d" % (i + 1)).encode(), body, True, True))
    return workbook((bof(0x0600, 0x0005), glob_rest), sheets)


def protected_book():
    rest = rec(0x002F, b"\x01\x00" + b"\x01\x00\x01\x00" + b"\0" * 48) + rec(0x0042, struct.pack("<H", 1200))
    sheet = bof(0x0600, 0x0010) + number(0, 0, 1) + rec(0x000A)
    return workbook((bof(0x0600, 0x0005), rest), [(b"A", sheet, True, True)])


def biff2_sheet():
    def c2(row, col):
        return struct.pack("<HH", row, col) + b"\0\0\0"
    out = rec(0x0009, struct.pack("<HH", 0x0002, 0x0010))
    out += rec(0x0042, struct.pack("<H", 1254))
    out += rec(0x0004, c2(0, 0) + bytes([12]) + b"TC Kimlik No")
    out += rec(0x0004, c2(0, 1) + bytes([11]) + b"Aile Hekimi")
    out += rec(0x0003, c2(1, 0) + struct.pack("<d", 12345678950))
    doctor = "Dr. Şükrü Öğüt".encode("cp1254")
    out += rec(0x0004, c2(1, 1) + bytes([len(doctor)]) + doctor)
    out += rec(0x0006, c2(2, 0) + b"\x00\0\0\0\0\0\xFF\xFF" + b"\x00\x01\x17")
    out += rec(0x0007, bytes([11]) + b"10000000146")
    out += rec(0x0002, c2(2, 1) + struct.pack("<H", 42))
    out += rec(0x000A)
    return out


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


write("biff5.xls", compound("Book", biff5_book(1254, True)))
write("biff5-kodsuz.xls", compound("Book", biff5_book(None, True)))
write("biff8-on-sayfa.xls", compound("Workbook", biff8_many_sheets()))
write("korumali.xls", compound("Workbook", protected_book()))
write("biff2.xls", biff2_sheet())
