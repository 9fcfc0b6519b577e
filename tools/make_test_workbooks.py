#!/usr/bin/env python3
"""Writes the small workbooks that show how spreadsheets really come in.

One file per case the readers must get right, in both formats where the case
exists in both: cells computed by formulas (their saved values are the data),
error and TRUE/FALSE cells, dates, times and durations by their number format,
charts inside a sheet, chart, macro and dialog sheets beside the data, an
empty text among the shared strings, cells outside the size a sheet declares,
Excel 5 files in a Chinese and a Macintosh code page, a workbook stream of
exactly 4,096 bytes, a password, cells without a value and Excel's "_xHHHH_"
escapes. tests/masterdata/tst_workbook.cpp says what each file must read as;
tst_importer.cpp and tst_excelimport.cpp import the goods among them. Run once
and commit the output:

    tools/make_test_workbooks.py tests/masterdata/data/cases

Nothing here needs a package: the .xls files (compound file and BIFF8 or BIFF5
records) and the .xlsx files (zip of XML parts) are put together by hand.
"""
import os
import struct
import sys
import zlib

GOODS = ["货品编码", "货品条码", "货品名称", "规格型号", "计量单位", "送货单价", "备注"]

# ---- the compound file ------------------------------------------------------

ENDOFCHAIN = 0xFFFFFFFE
FREESECT = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF
SECTOR = 512
MINI_SECTOR = 64
CUTOFF = 4096


def _entry(name, etype, left, right, child, start, size):
    raw = name.encode("utf-16-le") + b"\0\0"
    return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), etype, 1) +
            struct.pack("<III", left, right, child) + bytes(16) + bytes(4) + bytes(16) +
            struct.pack("<III", start, size, 0))


def compound_file(streams, chained=True):
    """streams: list of (name, bytes). Streams under 4,096 bytes go to the
    mini stream, as Excel puts them; the others to sectors of their own.
    The entries are siblings in the order the format sorts names (length,
    then upper case): each the right sibling of the one before when chained,
    else a balanced tree as Excel writes it."""
    order = sorted(range(len(streams)), key=lambda i: (len(streams[i][0]), streams[i][0].upper()))
    left, right = {}, {}

    def tree(lo, hi):
        if lo >= hi:
            return NOSTREAM
        if chained:
            for k in range(lo, hi):
                left[order[k]] = NOSTREAM
                right[order[k]] = order[k + 1] + 1 if k + 1 < hi else NOSTREAM
            return order[lo] + 1
        mid = (lo + hi) // 2
        left[order[mid]] = tree(lo, mid)
        right[order[mid]] = tree(mid + 1, hi)
        return order[mid] + 1

    mini = b""
    mini_fat = []
    big = []  # (index, data)
    placed = {}
    for i, (name, data) in enumerate(streams):
        if len(data) < CUTOFF:
            start = len(mini) // MINI_SECTOR
            n = (len(data) + MINI_SECTOR - 1) // MINI_SECTOR
            mini_fat += [start + k + 1 for k in range(n - 1)] + ([ENDOFCHAIN] if n else [])
            mini += data.ljust(n * MINI_SECTOR, b"\0")
            placed[i] = ("mini", start if n else ENDOFCHAIN)
        else:
            big.append((i, data))

    def sectors(n_bytes):
        return (n_bytes + SECTOR - 1) // SECTOR

    n_dir = sectors(128 * (len(streams) + 1))
    n_minifat = sectors(4 * len(mini_fat))
    n_mini = sectors(len(mini))
    n_big = sum(sectors(len(d)) for _, d in big)
    n_fat = 1
    while n_fat * (SECTOR // 4) < n_fat + n_dir + n_minifat + n_mini + n_big:
        n_fat += 1
    assert n_fat <= 109

    fat = [FATSECT] * n_fat
    body = b""

    def chain(data):
        nonlocal fat, body
        start = len(fat)
        n = sectors(len(data))
        fat += [start + k + 1 for k in range(n - 1)] + [ENDOFCHAIN]
        body += data.ljust(n * SECTOR, b"\0")
        return start

    dir_start = len(fat)
    fat += [dir_start + k + 1 for k in range(n_dir - 1)] + [ENDOFCHAIN]
    body += bytes(n_dir * SECTOR)  # the directory, filled in below
    minifat_start = chain(struct.pack("<%dI" % len(mini_fat), *mini_fat)) if mini_fat else ENDOFCHAIN
    mini_start = chain(mini) if mini else ENDOFCHAIN
    for i, data in big:
        placed[i] = ("big", chain(data))
    fat += [FREESECT] * (n_fat * (SECTOR // 4) - len(fat))

    top = tree(0, len(order))
    directory = _entry("Root Entry", 5, NOSTREAM, NOSTREAM, top, mini_start, len(mini))
    for i, (name, data) in enumerate(streams):
        directory += _entry(name, 2, left[i], right[i], NOSTREAM, placed[i][1], len(data))
    directory = directory.ljust(n_dir * SECTOR, b"\0")
    body = directory + body[len(directory):]

    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16) +
              struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + bytes(6) +
              struct.pack("<IIIIIIIII", 0, n_fat, dir_start, 0, CUTOFF, minifat_start, n_minifat,
                          ENDOFCHAIN, 0) +
              struct.pack("<109I", *(list(range(n_fat)) + [FREESECT] * (109 - n_fat))))
    return header + struct.pack("<%dI" % len(fat), *fat) + body


# ---- BIFF records -----------------------------------------------------------

def record(rtype, data=b""):
    return struct.pack("<HH", rtype, len(data)) + data


class Biff:
    """Records of BIFF8 (Excel 97-2003) or, with biff5, BIFF5 (Excel 5.0/95)
    in the code page `encoding`."""

    def __init__(self, biff5=False, encoding="cp1252"):
        self.biff5 = biff5
        self.encoding = encoding

    def bof(self, kind):
        if self.biff5:
            return record(0x0809, struct.pack("<HHHH", 0x0500, kind, 0x0DBB, 0x07CC))
        return record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))

    def text(self, s, count_bytes=2):
        """A string with its count: BIFF8 as UTF-16, BIFF5 in the code page."""
        if self.biff5:
            raw = s.encode(self.encoding)
            return struct.pack("<B" if count_bytes == 1 else "<H", len(raw)) + raw
        return struct.pack("<B" if count_bytes == 1 else "<H", len(s)) + b"\x01" + s.encode("utf-16-le")

    def boundsheet(self, offset, name, kind=0):
        return record(0x0085, struct.pack("<IBB", offset, 0, kind) + self.text(name, 1))

    def xf(self, fmt):
        if self.biff5:
            return record(0x00E0, struct.pack("<HHHBBII", 0, fmt, 0x0001, 0x20, 0, 0, 0))
        return record(0x00E0, struct.pack("<HHHBBBBIIH", 0, fmt, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))

    def format(self, index, code):
        return record(0x041E, struct.pack("<H", index) + self.text(code, 1 if self.biff5 else 2))

    def label(self, r, c, s, xf=0):
        return record(0x0204, struct.pack("<HHH", r, c, xf) + self.text(s))

    def string(self, s):
        return record(0x0207, self.text(s))


def number(r, c, value, xf=0):
    return record(0x0203, struct.pack("<HHHd", r, c, xf, value))


def rk(r, c, encoded, xf=0):
    return record(0x027E, struct.pack("<HHHI", r, c, xf, encoded))


def mulrk(r, c, encoded, xf=0):
    body = struct.pack("<HH", r, c) + b"".join(struct.pack("<HI", xf, v) for v in encoded)
    return record(0x00BD, body + struct.pack("<H", c + len(encoded) - 1))


def label_sst(r, c, index, xf=0):
    return record(0x00FD, struct.pack("<HHHI", r, c, xf, index))


def boolerr(r, c, value, error=False, xf=0):
    return record(0x0205, struct.pack("<HHHBB", r, c, xf, value, 1 if error else 0))


ERRORS = {"#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0F, "#REF!": 0x17, "#NAME?": 0x1D, "#NUM!": 0x24,
          "#N/A": 0x2A}


def formula(r, c, result, xf=0, shared=False):
    """A FORMULA record with its saved result: a float, "text" (its STRING
    record follows), True/False, ("error", name) or "" (empty text). The
    formula itself (=1) does not matter to a reader of values."""
    if isinstance(result, bool):
        value = struct.pack("<BBBBBBH", 1, 0, int(result), 0, 0, 0, 0xFFFF)
    elif isinstance(result, tuple):
        value = struct.pack("<BBBBBBH", 2, 0, ERRORS[result[1]], 0, 0, 0, 0xFFFF)
    elif result == "":
        value = struct.pack("<BBBBBBH", 3, 0, 0, 0, 0, 0, 0xFFFF)
    elif isinstance(result, str):
        value = struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF)
    else:
        value = struct.pack("<d", result)
    tokens = b"\x1E\x01\x00"  # tInt 1
    flags = 0x0008 if shared else 0
    return record(0x0006, struct.pack("<HHH", r, c, xf) + value + struct.pack("<HIH", flags, 0, len(tokens)) + tokens)


def shrfmla(first_row, last_row, col):
    tokens = b"\x1E\x01\x00"
    return record(0x04BC, struct.pack("<HHBBBBH", first_row, last_row, col, col, 0, 1, len(tokens)) + tokens)


def dimensions(rows, cols):
    return record(0x0200, struct.pack("<IIHHH", 0, rows, 0, cols, 0))


def sst(strings):
    body = struct.pack("<II", len(strings), len(strings))
    body += b"".join(struct.pack("<HB", len(s), 1) + s.encode("utf-16-le") for s in strings)
    return record(0x00FC, body)


def workbook_stream(biff, sheets, before_sheets=b"", after_sheets=b""):
    """sheets: list of (name, kind, bof kind, records between BOF and EOF).
    kind is the sheet's type in its BOUNDSHEET (0 worksheet, 1 macro sheet,
    2 chart, 6 module); bof kind the sub-stream's (0x10 worksheet, 0x20
    chart, 0x40 macro sheet, 0x06 module)."""
    bodies = [biff.bof(bof) + body + record(0x000A) for _, _, bof, body in sheets]

    def globals_part(offsets):
        g = biff.bof(0x0005) + before_sheets
        for (name, kind, _, _), off in zip(sheets, offsets):
            g += biff.boundsheet(off, name, kind)
        return g + after_sheets + record(0x000A)

    offsets = []
    at = len(globals_part([0] * len(sheets)))
    for b in bodies:
        offsets.append(at)
        at += len(b)
    return globals_part(offsets) + b"".join(bodies)


def standard_globals(biff, codepage=1200, formats=(), xfs=(0,), date1904=False):
    """CODEPAGE, DATEMODE, the FORMAT records (index, code) and one XF for
    each number format in xfs (the XF's number is its place)."""
    g = record(0x0042, struct.pack("<H", codepage)) + record(0x0022, struct.pack("<H", 1 if date1904 else 0))
    g += b"".join(biff.format(i, code) for i, code in formats)
    g += b"".join(biff.xf(f) for f in xfs)
    return g


def xls(stream, stream_name="Workbook", extra=()):
    return compound_file([(stream_name, stream)] + list(extra))


def goods_titles(strings):
    out = b""
    for c, t in enumerate(GOODS):
        strings.append(t)
        out += label_sst(0, c, len(strings) - 1)
    return out


def sst_index(strings, text):
    if text not in strings:
        strings.append(text)
    return strings.index(text)


# ---- the .xls cases ---------------------------------------------------------

def xls_files():
    b8 = Biff()
    files = {}

    # Goods whose code, name, price and note are computed by formulas; the
    # values saved with them are the data. A shared formula puts its SHRFMLA
    # record between a formula and its text; a long text goes on in CONTINUE
    # records, the first part one byte a character, the next two, the last one.
    strings = []
    body = dimensions(3, 9) + goods_titles(strings)
    body += label_sst(0, 7, sst_index(strings, "校验")) + label_sst(0, 8, sst_index(strings, "长文字"))
    body += formula(1, 0, "text") + b8.string("S0001")
    body += label_sst(1, 1, sst_index(strings, "6901234567892"))
    body += formula(1, 2, "text") + b8.string("螺丝刀")
    body += b8.label(1, 3, "10寸") + b8.label(1, 4, "把")
    body += formula(1, 5, 12.5) + formula(1, 6, True) + formula(1, 7, ("error", "#DIV/0!"))
    head, middle, tail = "L" * 4000, "长" * 4000, "x" * 1000
    body += formula(1, 8, "text")
    body += record(0x0207, struct.pack("<HB", 9000, 0) + head.encode("latin-1"))
    body += record(0x003C, b"\x01" + middle.encode("utf-16-le")) + record(0x003C, b"\x00" + tail.encode("latin-1"))
    body += label_sst(2, 0, sst_index(strings, "S0002"))
    body += formula(2, 2, "text", shared=True) + shrfmla(2, 2, 2) + b8.string("扳手")
    body += formula(2, 5, 8.0) + formula(2, 6, "") + formula(2, 7, False)
    stream = workbook_stream(b8, [("商品", 0, 0x10, body)], standard_globals(b8), sst(strings))
    files["formulas.xls"] = xls(stream)

    # A price computed by a lookup that found nothing: #N/A, in row 3.
    strings = []
    body = goods_titles(strings)
    body += label_sst(1, 0, sst_index(strings, "S0001")) + label_sst(1, 2, sst_index(strings, "扳手"))
    body += number(1, 5, 5.0)
    body += label_sst(2, 0, sst_index(strings, "S0002")) + label_sst(2, 2, sst_index(strings, "钳子"))
    body += formula(2, 5, ("error", "#N/A"))
    files["error-price.xls"] = xls(workbook_stream(b8, [("商品", 0, 0x10, body)], standard_globals(b8),
                                                   sst(strings)))

    # Every error Excel writes, as a cell (column A) and as a formula's
    # result (column B).
    body = b""
    for r, name in enumerate(ERRORS):
        body += boolerr(r, 0, ERRORS[name], error=True) + formula(r, 1, ("error", name))
    files["errors.xls"] = xls(workbook_stream(b8, [("错误", 0, 0x10, body)], standard_globals(b8)))

    # TRUE and FALSE as cells and as results.
    body = boolerr(0, 0, 1) + boolerr(1, 0, 0) + formula(0, 1, True) + formula(1, 1, False)
    files["booleans.xls"] = xls(workbook_stream(b8, [("Sheet1", 0, 0x10, body)], standard_globals(b8)))

    # Numbers by their format: dates, a date and time, times, durations, the
    # first days of the 1900 calendar with Excel's 29 February, and numbers.
    formats = [(164, 'yyyy"年"m"月"d"日"'), (165, "[h]:mm"), (166, "[h]:mm:ss"), (167, "hh:mm;@"),
               (168, "0.00"), (169, "[Red]#,##0.00"), (170, 'h"时"mm"分"')]
    xfs = [0, 14, 164, 22, 20, 165, 166, 47, 167, 168, 169, 170]
    cells = [(1, 45351.0), (2, 45351.0), (3, 45351.5), (4, 0.5), (5, 1.5), (6, 1.0001), (7, 60 / 86400),
             (1, 1.0), (1, 59.0), (1, 60.0), (1, 61.0), (8, 2.0), (9, 1234.5), (10, -3.25), (11, 0.75)]
    body = b"".join(number(r, 0, v, xf) for r, (xf, v) in enumerate(cells))
    files["dates.xls"] = xls(workbook_stream(b8, [("日期", 0, 0x10, body)],
                                             standard_globals(b8, formats=formats, xfs=xfs)))

    # Numbers in all the ways BIFF keeps them: RK as an integer, RK of a
    # hundredth, RK of a float's upper bits, MULRK, NUMBER.
    body = rk(0, 0, (12345 << 2) | 2) + rk(1, 0, (1234 << 2) | 3) + rk(2, 0, 0x3FE00000)
    body += mulrk(3, 0, [(1 << 2) | 2, (-7 << 2 & 0xFFFFFFFF) | 2, (250 << 2) | 3]) + number(4, 0, 1e-7)
    files["numbers.xls"] = xls(workbook_stream(b8, [("Sheet1", 0, 0x10, body)], standard_globals(b8)))

    # A chart inside the sheet: drawing records, then the chart's own
    # sub-stream with records that look like cells, then more cells.
    strings = []
    chart = b8.bof(0x0020) + record(0x1002, bytes(16)) + b8.label(0, 0, "图表标题") + number(5, 5, 99.0)
    chart += record(0x000A)
    body = label_sst(0, 0, sst_index(strings, "月份")) + label_sst(0, 1, sst_index(strings, "数量"))
    body += label_sst(1, 0, sst_index(strings, "一月")) + number(1, 1, 3.0)
    body += record(0x00EC, bytes(40)) + record(0x005D, bytes(26)) + chart
    body += label_sst(2, 0, sst_index(strings, "二月")) + number(2, 1, 4.0)
    files["chart-in-sheet.xls"] = xls(workbook_stream(b8, [("Sheet1", 0, 0x10, body)], standard_globals(b8),
                                                      sst(strings)))

    # A data sheet between a chart sheet, an Excel 4 macro sheet, a dialog
    # sheet and a module; only the data sheet is offered.
    sheets = [("图表1", 2, 0x20, record(0x1002, bytes(16)) + number(0, 0, 1.0)),
              ("数据", 0, 0x10, b8.label(0, 0, "编码") + number(1, 0, 7.0)),
              ("宏1", 1, 0x40, number(0, 0, 2.0)),
              ("对话框1", 0, 0x10, record(0x0081, struct.pack("<H", 0x0010)) + number(0, 0, 3.0)),
              ("模块1", 6, 0x06, b"")]
    files["chart-and-macro-sheets.xls"] = xls(workbook_stream(b8, sheets, standard_globals(b8)))

    # Protected by a password: a FILEPASS record (RC4 with CryptoAPI) before
    # the records it would scramble.
    filepass = record(0x002F, struct.pack("<HHHI", 1, 4, 2, 0) + bytes(64))
    stream = workbook_stream(b8, [("Sheet1", 0, 0x10, bytes(40))], filepass + standard_globals(b8))
    files["password.xls"] = xls(stream)

    # One empty text among the shared strings, and the texts after it.
    strings = ["名称", "", "扳手"]
    body = label_sst(0, 0, 0) + label_sst(1, 0, 1) + label_sst(2, 0, 2) + label_sst(1, 1, 2)
    files["empty-shared-string.xls"] = xls(workbook_stream(b8, [("Sheet1", 0, 0x10, body)], standard_globals(b8),
                                                           sst(strings)))

    # The sheet declares A1:B2 and holds a value in E5 as well.
    body = dimensions(2, 2) + number(0, 0, 1.0) + number(1, 1, 2.0) + number(4, 4, 5.0)
    files["outside-dimensions.xls"] = xls(workbook_stream(b8, [("Sheet1", 0, 0x10, body)], standard_globals(b8)))

    # Excel 95 from a Chinese Windows: BIFF5 "Book" in GBK (code page 936),
    # texts as LABEL records, a formula's text in GBK, a Chinese date format.
    b5 = Biff(biff5=True, encoding="gbk")
    body = b"".join(b5.label(0, c, t) for c, t in enumerate(["编码", "名称", "单价", "日期", "有货"]))
    body += b5.label(1, 0, "S0001") + b5.label(1, 1, "扳手") + rk(1, 2, (850 << 2) | 3) + number(1, 3, 45351.0, 1)
    body += boolerr(1, 4, 1)
    body += b5.label(2, 0, "S0002") + formula(2, 1, "text") + b5.string("钳子") + number(2, 2, 6.0)
    body += formula(2, 3, 45352.0, 1) + formula(2, 4, False)
    globals_ = standard_globals(b5, codepage=936, formats=[(164, 'yyyy"年"m"月"d"日"')], xfs=[0, 164])
    files["excel5-gbk.xls"] = xls(workbook_stream(b5, [("商品", 0, 0x10, body)], globals_), "Book")

    # Excel 5 from an old Macintosh: Mac Roman (code page 10000) and days
    # counted from 1904.
    mac = Biff(biff5=True, encoding="mac_roman")
    body = mac.label(0, 0, "Café crème") + number(1, 0, 0.0, 1) + number(2, 0, 43700.0, 1)
    globals_ = standard_globals(mac, codepage=10000, xfs=[0, 14], date1904=True)
    files["excel5-mac.xls"] = xls(workbook_stream(mac, [("Feuille", 0, 0x10, body)], globals_), "Book")

    # A workbook stream of exactly 4,096 bytes: the first size kept out of
    # the mini stream. And one of less, in the mini stream.
    body = b"".join(label_sst(r, 0, 0) for r in range(10)) + label_sst(10, 0, 1)
    stream = workbook_stream(b8, [("Sheet1", 0, 0x10, body)], standard_globals(b8), sst(["test", "ok"]))
    assert len(stream) < 4096
    summary = struct.pack("<HH", 0xFFFE, 0) + bytes(44)
    files["stream-4096.xls"] = xls(stream.ljust(4096, b"\0"), extra=[("\x05SummaryInformation", summary)])
    files["stream-mini.xls"] = xls(stream, extra=[("\x05SummaryInformation", summary)])
    return files


# ---- .xlsx ------------------------------------------------------------------

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
RELTYPE = REL + "/"


def zip_archive(members):
    out = b""
    central = b""
    for name, data in members:
        raw = name.encode()
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = c.compress(data) + c.flush()
        crc = zlib.crc32(data) & 0xFFFFFFFF
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(packed), len(data), len(raw),
                           0) + raw + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, len(packed), len(data),
                               len(raw), 0, 0, 0, 0, 0, offset) + raw
    return out + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                                       len(out), 0)


def esc(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def xlsx(sheets, shared=None, styles=None, date1904=False, extra=()):
    """sheets: list of (name, relationship type, part name, xml)."""
    sheet_list = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (esc(n), i + 1, i + 1)
                         for i, (n, _, _, _) in enumerate(sheets))
    rels = "".join('<Relationship Id="rId%d" Type="%s" Target="%s"/>' % (i + 1, t, p)
                   for i, (_, t, p, _) in enumerate(sheets))
    pr = '<workbookPr date1904="1"/>' if date1904 else ""
    members = [
        ("_rels/.rels", ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                         '<Relationship Id="rId1" Type="%sofficeDocument" Target="xl/workbook.xml"/>'
                         '</Relationships>' % RELTYPE).encode()),
        ("xl/workbook.xml", ('<workbook xmlns="%s" xmlns:r="%s">%s<sheets>%s</sheets></workbook>'
                             % (MAIN, REL, pr, sheet_list)).encode()),
        ("xl/_rels/workbook.xml.rels",
         ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
          '</Relationships>' % rels).encode()),
    ]
    members += [("xl/" + p, xml.encode()) for _, _, p, xml in sheets]
    if shared is not None:
        members.append(("xl/sharedStrings.xml", shared.encode()))
    if styles is not None:
        members.append(("xl/styles.xml", styles.encode()))
    members += list(extra)
    overrides = "".join('<Override PartName="/%s" ContentType="%s"/>' % (name, CONTENT_TYPES[kind])
                        for name, _ in members for kind in CONTENT_TYPES if name.startswith("xl/" + kind))
    types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>%s</Types>' % overrides)
    return zip_archive([("[Content_Types].xml", types.encode())] + members)


SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
CONTENT_TYPES = {
    "workbook.xml": SML + "sheet.main+xml",
    "worksheets/sheet": SML + "worksheet+xml",
    "chartsheets/": SML + "chartsheet+xml",
    "dialogsheets/": SML + "dialogsheet+xml",
    "macrosheets/": "application/vnd.ms-excel.macrosheet+xml",
    "sharedStrings.xml": SML + "sharedStrings+xml",
    "styles.xml": SML + "styles+xml",
    "drawings/drawing": "application/vnd.openxmlformats-officedocument.drawing+xml",
    "charts/": "application/vnd.openxmlformats-officedocument.drawingml.chart+xml",
}


def worksheet(rows, head="", tail=""):
    return '<worksheet xmlns="%s" xmlns:r="%s">%s<sheetData>%s</sheetData>%s</worksheet>' % (
        MAIN, REL, head, "".join(rows), tail)


def one_sheet(rows, name="Sheet1", **kw):
    return xlsx([(name, RELTYPE + "worksheet", "worksheets/sheet1.xml", worksheet(rows))], **kw)


def inline(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, esc(text))


def shared_strings(strings):
    return '<sst xmlns="%s">%s</sst>' % (MAIN, "".join("<si><t>%s</t></si>" % esc(s) if s else "<si><t/></si>"
                                                       for s in strings))


def goods_title_row():
    return '<row r="1">%s</row>' % "".join(inline("%s1" % chr(65 + c), t) for c, t in enumerate(GOODS))


def xlsx_files():
    files = {}

    files["formulas.xlsx"] = one_sheet([
        goods_title_row()[:-6] + inline("H1", "校验") + "</row>",
        '<row r="2"><c r="A2" t="str"><f>"S"&amp;"0001"</f><v>S0001</v></c>' + inline("B2", "6901234567892") +
        '<c r="C2" t="str"><f>"螺丝"&amp;"刀"</f><v>螺丝刀</v></c>' + inline("D2", "10寸") +
        inline("E2", "把") +
        '<c r="F2"><f>10+2.5</f><v>12.5</v></c><c r="G2" t="b"><f>TRUE()</f><v>1</v></c>'
        '<c r="H2" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>',
        '<row r="3">' + inline("A3", "S0002") +
        '<c r="C3" t="str"><f t="shared" ref="C3:C3" si="0">"扳手"</f><v>扳手</v></c>'
        '<c r="F3"><f>4*2</f><v>8</v></c><c r="G3" t="str"><f>""</f><v></v></c>'
        '<c r="H3" t="b"><f>FALSE()</f><v>0</v></c></row>'])

    files["error-price.xlsx"] = one_sheet([
        goods_title_row(),
        '<row r="2">%s%s<c r="F2"><v>5</v></c></row>' % (inline("A2", "S0001"), inline("C2", "扳手")),
        '<row r="3">%s%s<c r="F3" t="e"><f>VLOOKUP(A3,价目!A:B,2,0)</f><v>#N/A</v></c></row>'
        % (inline("A3", "S0002"), inline("C3", "钳子"))], name="商品")

    files["errors.xlsx"] = one_sheet(
        ['<row r="%d"><c r="A%d" t="e"><v>%s</v></c><c r="B%d" t="e"><f>1</f><v>%s</v></c></row>'
         % (r, r, esc(e), r, esc(e)) for r, e in enumerate(ERRORS, start=1)], name="错误")

    files["booleans.xlsx"] = one_sheet([
        '<row r="1"><c r="A1" t="b"><v>1</v></c><c r="B1" t="b"><f>1=1</f><v>1</v></c></row>',
        '<row r="2"><c r="A2" t="b"><v>0</v></c><c r="B2" t="b"><f>1=2</f><v>0</v></c></row>'])

    numfmts = [(164, 'yyyy"年"m"月"d"日"'), (165, "[h]:mm"), (166, "[h]:mm:ss"), (167, "hh:mm;@"),
               (168, "0.00"), (169, "[Red]#,##0.00"), (170, 'h"时"mm"分"')]
    xfs = [0, 14, 164, 22, 20, 165, 166, 47, 167, 168, 169, 170]
    styles = ('<styleSheet xmlns="%s"><numFmts count="%d">%s</numFmts><cellXfs count="%d">%s</cellXfs></styleSheet>'
              % (MAIN, len(numfmts), "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % (i, esc(c))
                                             for i, c in numfmts),
                 len(xfs), "".join('<xf numFmtId="%d"/>' % f for f in xfs)))
    cells = [(1, "45351"), (2, "45351"), (3, "45351.5"), (4, "0.5"), (5, "1.5"), (6, "1.0001"),
             (7, repr(60 / 86400)), (1, "1"), (1, "59"), (1, "60"), (1, "61"), (8, "2"), (9, "1234.5"),
             (10, "-3.25"), (11, "0.75")]
    files["dates.xlsx"] = one_sheet(['<row r="%d"><c r="A%d" s="%d"><v>%s</v></c></row>' % (r, r, s, v)
                                     for r, (s, v) in enumerate(cells, start=1)], name="日期", styles=styles)

    # A chart inside the sheet: a drawing part that holds it.
    drawing = ('<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"/>')
    sheet = worksheet(['<row r="1">%s%s</row>' % (inline("A1", "月份"), inline("B1", "数量")),
                       '<row r="2">%s<c r="B2"><v>3</v></c></row>' % inline("A2", "一月")],
                      tail='<drawing r:id="rId1"/>')
    files["chart-in-sheet.xlsx"] = xlsx(
        [("Sheet1", RELTYPE + "worksheet", "worksheets/sheet1.xml", sheet)],
        extra=[("xl/worksheets/_rels/sheet1.xml.rels",
                ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 '<Relationship Id="rId1" Type="%sdrawing" Target="../drawings/drawing1.xml"/>'
                 '</Relationships>' % RELTYPE).encode()),
               ("xl/drawings/drawing1.xml", drawing.encode()),
               ("xl/charts/chart1.xml", b'<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/'
                                        b'drawingml/2006/chart"/>')])

    files["chart-and-macro-sheets.xlsx"] = xlsx([
        ("图表1", RELTYPE + "chartsheet", "chartsheets/sheet1.xml",
         '<chartsheet xmlns="%s"><sheetPr/></chartsheet>' % MAIN),
        ("数据", RELTYPE + "worksheet", "worksheets/sheet1.xml",
         worksheet(['<row r="1">%s</row>' % inline("A1", "编码"), '<row r="2"><c r="A2"><v>7</v></c></row>'])),
        ("宏1", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "macrosheets/sheet1.xml",
         worksheet(['<row r="1"><c r="A1"><v>2</v></c></row>'])),
        ("对话框1", RELTYPE + "dialogsheet", "dialogsheets/sheet1.xml",
         worksheet(['<row r="1"><c r="A1"><v>3</v></c></row>']))])

    # An .xlsx saved with a password is a compound file holding the
    # encrypted package.
    files["password.xlsx"] = compound_file([("EncryptionInfo", struct.pack("<HHI", 4, 4, 0x40) + bytes(200)),
                                            ("EncryptedPackage", struct.pack("<Q", 5000) + bytes(5008))])

    files["empty-shared-string.xlsx"] = one_sheet([
        '<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
        '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="s"><v>2</v></c></row>',
        '<row r="3"><c r="A3" t="s"><v>2</v></c></row>'], shared=shared_strings(["名称", "", "扳手"]))

    sheet = worksheet(['<row r="1"><c r="A1"><v>1</v></c></row>', '<row r="2"><c r="B2"><v>2</v></c></row>',
                       '<row r="5"><c r="E5"><v>5</v></c></row>'], head='<dimension ref="A1:B2"/>')
    files["outside-dimensions.xlsx"] = xlsx([("Sheet1", RELTYPE + "worksheet", "worksheets/sheet1.xml", sheet)])

    # An ERP export of barcodes and quantities: text cells without a value.
    files["empty-values.xlsx"] = one_sheet([
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>',
        '<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2" t="s"/><c r="C2"><v>2</v></c></row>',
        '<row r="3"><c r="A3" t="s"><v>4</v></c><c r="B3" t="s"><v/></c><c r="C3"><v/></c></row>',
        '<row r="4"><c r="A4" t="s"><v>5</v></c><c r="B4" t="s"><v>6</v></c><c r="C4"><v>12</v></c></row>'],
        shared=shared_strings(["条码", "订单号", "数量", "0630996510285", "0630996410233", "9001890119712",
                               "04656-2020"]))

    files["escapes.xlsx"] = one_sheet([
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>',
        '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" t="s"><v>3</v></c></row>',
        '<row r="3">%s<c r="B3" t="str"><f>A1</f><v>Tab_x0009_here</v></c></row>' % inline("A3", "行_x000A_二"),
        ], shared=shared_strings(["ABC_x000D__x000A_DEF", "keep_x005F_x000D_", "_x4E2D__x6587_",
                                  "bad_x00G0_ and _x41_"]))
    return files


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, data in {**xls_files(), **xlsx_files()}.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
