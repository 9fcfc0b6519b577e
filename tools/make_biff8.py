#!/usr/bin/env python3
"""Writes the small Excel 97-2003 workbooks the import tests read.

Nothing on the build machine writes .xls, so the files are put together by
hand: an OLE2 compound file (512-byte sectors, one FAT sector, no mini
stream) holding a BIFF8 "Workbook" stream. Run once and commit the output:

    tools/make_biff8.py tests/masterdata/data
"""
import datetime
import os
import struct
import sys

ENDOFCHAIN = 0xFFFFFFFE
FREESECT = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF
SECTOR = 512


def record(rtype, data=b""):
    return struct.pack("<HH", rtype, len(data)) + data


def bof(kind):
    return record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def xl_string16(text):
    """XLUnicodeString (two-byte count), always stored as UTF-16."""
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def short_string(text):
    """ShortXLUnicodeString (one-byte count), always stored as UTF-16."""
    return struct.pack("<BB", len(text), 1) + text.encode("utf-16-le")


def xf(fmt):
    return record(0x00E0, struct.pack("<HHHBBBBIIH", 0, fmt, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))


def excel_serial(day):
    return float((day - datetime.date(1899, 12, 30)).days)


def workbook_stream(sheets, encrypted=False):
    """sheets: list of (name, rows); a row is a list of None, str, float or date."""
    strings = []
    index = {}
    for _, rows in sheets:
        for row in rows:
            for v in row:
                if isinstance(v, str) and v not in index:
                    index[v] = len(strings)
                    strings.append(v)

    bodies = []
    for _, rows in sheets:
        cells = b""
        ncols = max((len(r) for r in rows), default=0)
        for r, row in enumerate(rows):
            for c, v in enumerate(row):
                if v is None:
                    continue
                if isinstance(v, str):
                    cells += record(0x00FD, struct.pack("<HHHI", r, c, 0, index[v]))
                elif isinstance(v, datetime.date):
                    cells += record(0x0203, struct.pack("<HHHd", r, c, 1, excel_serial(v)))
                else:
                    cells += record(0x0203, struct.pack("<HHHd", r, c, 0, float(v)))
        dim = record(0x0200, struct.pack("<IIHHH", 0, len(rows), 0, ncols, 0))
        bodies.append(bof(0x0010) + dim + cells + record(0x000A))

    def globals_part(offsets):
        g = bof(0x0005)
        if encrypted:
            # RC4 "FILEPASS": the rest of the stream would be encrypted.
            g += record(0x002F, struct.pack("<HHH", 1, 1, 1) + bytes(48))
        g += record(0x0042, struct.pack("<H", 0x04B0))
        g += record(0x0022, struct.pack("<H", 0))
        g += xf(0) + xf(14)
        for (name, _), off in zip(sheets, offsets):
            g += record(0x0085, struct.pack("<IBB", off, 0, 0) + short_string(name))
        sst = struct.pack("<II", len(strings), len(strings)) + b"".join(xl_string16(s) for s in strings)
        g += record(0x00FC, sst)
        g += record(0x000A)
        return g

    size = len(globals_part([0] * len(sheets)))
    offsets = []
    pos = size
    for b in bodies:
        offsets.append(pos)
        pos += len(b)
    return globals_part(offsets) + b"".join(bodies)


def dir_entry(name, etype, child, start, size):
    raw = name.encode("utf-16-le") + b"\0\0"
    return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), etype, 1) +
            struct.pack("<III", NOSTREAM, NOSTREAM, child) + bytes(16) + struct.pack("<I", 0) +
            bytes(16) + struct.pack("<IIIxxxx", start, size, 0)[:8] + bytes(4))


def compound_file(stream_name, data):
    # Streams under 4096 bytes would live in the mini stream; padding keeps
    # this writer to the plain FAT.
    data = data.ljust(4096, b"\0")
    nsect = (len(data) + SECTOR - 1) // SECTOR
    assert nsect + 2 <= SECTOR // 4
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16) +
              struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + bytes(6) +
              struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, ENDOFCHAIN, 0, ENDOFCHAIN, 0) +
              struct.pack("<I", 0) + struct.pack("<I", FREESECT) * 108)
    fat = [FATSECT, ENDOFCHAIN] + [i + 1 for i in range(2, 2 + nsect - 1)] + [ENDOFCHAIN]
    fat += [FREESECT] * (SECTOR // 4 - len(fat))
    fat_sector = struct.pack("<%dI" % len(fat), *fat)
    empty = bytes(64) + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM) + bytes(48)
    dirs = (dir_entry("Root Entry", 5, 1, ENDOFCHAIN, 0) + dir_entry(stream_name, 2, NOSTREAM, 2, len(data)) +
            empty + empty)
    body = data.ljust(nsect * SECTOR, b"\0")
    return header + fat_sector + dirs + body


def main(out):
    os.makedirs(out, exist_ok=True)
    goods = [
        ["货品编码", "货品名称", "规格型号", "送货单价", "日期"],
        ["S0001", "螺丝刀", "10寸", 12.5, datetime.date(2024, 3, 15)],
        [1002.0, "扳手", None, 8.0, None],
        [None, None, None, None, None],
    ]
    files = {
        "goods.xls": compound_file("Workbook", workbook_stream([("商品", goods), ("Sheet2", [])])),
        "empty.xls": compound_file("Workbook", workbook_stream([("Sheet1", [])])),
        "protected.xls": compound_file("Workbook", workbook_stream([("Sheet1", goods)], encrypted=True)),
        "encrypted.xlsx": compound_file("EncryptedPackage", bytes(4096)),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
