#!/usr/bin/env python3
"""Writes the small hostile workbooks the reader and the importer are tested on.

Each file holds one fault a spreadsheet from outside may carry (or a lie that
must cost nothing); tests/masterdata/tst_hostileworkbooks.cpp reads every one
of them on every run. Run once and commit the output:

    tools/make_hostile_workbooks.py tests/masterdata/data/hostile

The .xlsx files are zip archives written by hand, so that their headers can
lie; the .xls files reuse the compound-file writers of make_biff8.py and
make_test_workbooks.py.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_biff8 as biff  # noqa: E402
import make_test_workbooks as cases  # noqa: E402

GOODS = ["货品编码", "货品条码", "货品名称", "规格型号", "计量单位", "送货单价", "备注"]
EMPLOYEES = ["工号", "姓名", "联系电话", "联系地址", "入职日期", "备注"]


# ---- .xlsx ------------------------------------------------------------------

def zip_archive(members):
    """members: list of (name, data, options); options may set "declared"
    (the unpacked size the headers claim) and "stored" (no compression)."""
    out = b""
    central = b""
    for name, data, opts in members:
        raw = name.encode()
        if opts.get("stored"):
            method, packed = 0, data
        else:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            method, packed = 8, c.compress(data) + c.flush()
        size = opts.get("declared", len(data))
        crc = zlib.crc32(data) & 0xFFFFFFFF
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, len(packed), size,
                           len(raw), 0) + raw + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, len(packed),
                               size, len(raw), 0, 0, 0, 0, 0, offset) + raw
    at = len(out)
    return out + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members),
                                       len(central), at, 0)


def esc(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def cell(ref, value, style=None):
    s = ' s="%d"' % style if style is not None else ""
    if value is None:
        return '<c r="%s"%s/>' % (ref, s)
    if isinstance(value, str):
        return '<c r="%s"%s t="inlineStr"><is><t>%s</t></is></c>' % (ref, s, esc(value))
    return '<c r="%s"%s><v>%r</v></c>' % (ref, s, value)


def col_name(c):
    name = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        name = chr(65 + r) + name
    return name


def row_xml(number, values, extra=""):
    cells = "".join(cell("%s%d" % (col_name(c), number), v) for c, v in enumerate(values) if v is not None)
    return '<row r="%d">%s%s</row>' % (number, cells, extra)


def sheet_xml(rows, head="", prolog=""):
    return (prolog + '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + head +
            "<sheetData>" + "".join(rows) + "</sheetData></worksheet>").encode()


STYLES = (b'<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          b'<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>')


def xlsx(sheet, sheet_opts=None, shared=None, name="Sheet1"):
    members = [
        ("[Content_Types].xml",
         b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         b'<Default Extension="xml" ContentType="application/xml"/></Types>', {}),
        ("xl/workbook.xml",
         ('<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
          '<sheets><sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>' % name).encode(), {}),
        ("xl/_rels/workbook.xml.rels",
         b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         b'<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/></Relationships>', {}),
        ("xl/styles.xml", STYLES, {}),
        ("xl/worksheets/sheet1.xml", sheet, sheet_opts or {}),
    ]
    if shared is not None:
        members.append(("xl/sharedStrings.xml", shared, {}))
    return zip_archive(members)


def goods_row(number, code):
    return row_xml(number, [code, "69%011d" % number, "螺丝刀%d" % number, "10寸", "把", 12.5, None])


def xlsx_files():
    title = row_xml(1, GOODS)
    files = {}

    # A column of seven letters once overflowed the column number.
    files["column-seven-letters.xlsx"] = xlsx(sheet_xml(
        [title, goods_row(2, "S0001"), '<row r="3"><c r="AAAAAAA3"><v>1</v></c></row>']))

    # The size record claims 2^31 rows; only the cells count.
    files["dimension-2g-rows.xlsx"] = xlsx(sheet_xml(
        [title, goods_row(2, "S0001"), goods_row(3, "S0002")], head='<dimension ref="A1:XFD2147483648"/>'))

    # One value in the last cell of the grid.
    files["value-at-xfd1048576.xlsx"] = xlsx(sheet_xml(
        [title, goods_row(2, "S0001"), '<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>']))

    # 2,000 rows, each with a value in column XFD.
    rows = [title] + [row_xml(n, ["G%05d" % n, None, "货品"], '<c r="XFD%d"><v>1</v></c>' % n)
                      for n in range(2, 2002)]
    files["values-in-xfd-2000-rows.xlsx"] = xlsx(sheet_xml(rows))

    # 2,000 rows, each with an empty formatted cell in column XFD: fine.
    rows = [title] + [row_xml(n, ["G%05d" % n, None, "货品"], '<c r="XFD%d" s="0"/>' % n)
                      for n in range(2, 2002)]
    files["empty-cells-in-xfd-2000-rows.xlsx"] = xlsx(sheet_xml(rows))

    # The last row of the grid holds goods: fine, and cheap.
    files["row-1048576.xlsx"] = xlsx(sheet_xml([title, goods_row(2, "S0001"), goods_row(1048576, "S0002")]))

    # One row past the grid.
    files["row-1048577.xlsx"] = xlsx(sheet_xml([title, goods_row(2, "S0001"), goods_row(1048577, "S0002")]))

    # A sheet claiming to unpack to 400 MB.
    small = sheet_xml([title, goods_row(2, "S0001")])
    files["zip-bomb-declared-400mb.xlsx"] = xlsx(small, {"declared": 400 * 1024 * 1024})

    # A sheet claiming to unpack to 200 MB, a thousand times its packed size.
    files["zip-bomb-declared-200mb.xlsx"] = xlsx(small, {"declared": 200 * 1024 * 1024})

    # A sheet that claims its true small size but unpacks to megabytes of
    # rows: reading stops one byte past the claim.
    bomb = sheet_xml([title, goods_row(2, "S0001")] + ["<row/>"] * 700000)
    files["zip-bomb-lying-size.xlsx"] = xlsx(bomb, {"declared": len(small)})

    # An external entity in the sheet.
    prolog = ('<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY secret SYSTEM "file:///etc/passwd">]>')
    files["external-entity.xlsx"] = xlsx(sheet_xml(
        [title, '<row r="2"><c r="A2" t="inlineStr"><is><t>&secret;</t></is></c></row>'], prolog=prolog))

    # Entities expanding a thousandfold at each of ten levels, in the shared strings.
    dtd = '<!ENTITY a0 "lol">' + "".join('<!ENTITY a%d "%s">' % (i, ("&a%d;" % (i - 1)) * 10) for i in range(1, 10))
    shared = ('<?xml version="1.0"?><!DOCTYPE sst [%s]><sst><si><t>&a9;</t></si></sst>' % dtd).encode()
    files["entity-expansion.xlsx"] = xlsx(sheet_xml(
        [title, '<row r="2"><c r="A2" t="s"><v>0</v></c></row>']), shared=shared)

    # A price formatted as a date, holding no day a calendar has.
    files["bad-date-in-price-column.xlsx"] = xlsx(sheet_xml(
        [title, goods_row(2, "S0001"),
         '<row r="3">%s%s%s<c r="F3" s="1"><v>1E+300</v></c></row>' % (
             cell("A3", "S0002"), cell("B3", "6900"), cell("C3", "扳手"))]))

    # A joining date past 9999-12-31.
    files["bad-date-in-date-column.xlsx"] = xlsx(sheet_xml(
        [row_xml(1, EMPLOYEES),
         '<row r="2">%s%s<c r="E2" s="1"><v>3000000</v></c></row>' % (cell("A2", "E001"), cell("B2", "张三"))]))
    return files


# ---- .xls -------------------------------------------------------------------

def label_sst(r, c, index, xf=0):
    return biff.record(0x00FD, struct.pack("<HHHI", r, c, xf, index))


def number(r, c, value, xf=0):
    return biff.record(0x0203, struct.pack("<HHHd", r, c, xf, value))


def xls_stream(sheets, strings, sst_count=None):
    """sheets: list of (name, body records without BOF/EOF)."""
    def globals_part(offsets):
        g = biff.record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
        g += biff.record(0x0042, struct.pack("<H", 0x04B0))
        g += biff.xf(0) + biff.xf(14)
        for (name, _), off in zip(sheets, offsets):
            g += biff.record(0x0085, struct.pack("<IBB", off, 0, 0) + biff.short_string(name))
        if strings is not None:
            count = len(strings) if sst_count is None else sst_count
            body = struct.pack("<II", count, count) + b"".join(biff.xl_string16(s) for s in strings)
            g += biff.record(0x00FC, body)
        g += biff.record(0x000A)
        return g

    bodies = [biff.record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6)) + body +
              biff.record(0x000A) for _, body in sheets]
    size = len(globals_part([0] * len(sheets)))
    offsets = []
    for b in bodies:
        offsets.append(size)
        size += len(b)
    return globals_part(offsets) + b"".join(bodies)


def dimension(rows, cols):
    return biff.record(0x0200, struct.pack("<IIHHH", 0, rows, 0, cols, 0))


def goods_sheet(strings, rows):
    """Title row and goods rows as LABELSST and NUMBER records."""
    def sst(text):
        if text not in strings:
            strings.append(text)
        return strings.index(text)
    body = b"".join(label_sst(0, c, sst(t)) for c, t in enumerate(GOODS))
    for r, code in enumerate(rows, start=1):
        body += label_sst(r, 0, sst(code)) + label_sst(r, 2, sst("扳手" + code)) + number(r, 5, 8.0)
    return body


def xls_files():
    files = {}

    # The size record claims 2^31 rows of 256 columns.
    strings = []
    body = dimension(2 ** 31, 256) + goods_sheet(strings, ["S0001", "S0002"])
    files["dimension-2g-rows.xls"] = biff.compound_file("Workbook", xls_stream([("商品", body)], strings))

    # Eight sheets, each claiming the whole grid of an .xls sheet.
    strings = []
    sheets = [("商品", dimension(65536, 256) + goods_sheet(strings, ["S0001"]))]
    sheets += [("Sheet%d" % i, dimension(65536, 256) + number(0, 0, i)) for i in range(2, 9)]
    files["eight-full-sheets-declared.xls"] = biff.compound_file("Workbook", xls_stream(sheets, strings))

    # Joining dates formatted as dates two billion days on.
    strings = []
    body = b"".join(label_sst(0, c, len(strings) + c) for c in range(len(EMPLOYEES)))
    strings += EMPLOYEES
    strings += ["E001", "张三"]
    body += label_sst(1, 0, len(EMPLOYEES)) + label_sst(1, 1, len(EMPLOYEES) + 1) + number(1, 4, 2e9, xf=1)
    files["date-two-billion-days.xls"] = biff.compound_file("Workbook", xls_stream([("职员", body)], strings))

    # A value in column 301, past the 256 columns of the format.
    strings = []
    body = goods_sheet(strings, ["S0001"]) + number(1, 300, 1.0)
    files["column-beyond-iv.xls"] = biff.compound_file("Workbook", xls_stream([("商品", body)], strings))

    # The shared text table claims 2^31 entries and holds a few: fine.
    strings = []
    body = goods_sheet(strings, ["S0001"])
    files["shared-strings-claim-2g.xls"] = biff.compound_file(
        "Workbook", xls_stream([("商品", body)], strings, sst_count=0x7FFFFFFF))

    # A text split across the shared text table and its CONTINUE record:
    # one byte a character before the split, two after it, as the option
    # byte that starts the CONTINUE record says. Fine.
    strings = []
    body = goods_sheet(strings, ["S0001"]) + label_sst(1, 6, len(strings))
    head, tail = "NOTE-", "长文字" * 10
    first = struct.pack("<HB", len(head + tail), 0) + head.encode("latin-1")
    files["shared-string-split.xls"] = biff.compound_file("Workbook", _split_stream(body, strings, first, tail))

    # A record claiming 65,535 bytes.
    strings = []
    stream = xls_stream([("商品", goods_sheet(strings, ["S0001"]) + struct.pack("<HH", 0x0203, 0xFFFF))], strings)
    files["record-too-long.xls"] = biff.compound_file("Workbook", stream)

    # The file cut in the middle of its Workbook stream.
    strings = []
    codes = ["S%04d" % i for i in range(1, 200)]
    whole = biff.compound_file("Workbook", xls_stream([("商品", goods_sheet(strings, codes))], strings))
    files["truncated-stream.xls"] = whole[:len(whole) - 3000]

    # The sector chain of the directory runs in a circle.
    strings = []
    whole = bytearray(biff.compound_file("Workbook", xls_stream([("商品", goods_sheet(strings, ["S0001"]))], strings)))
    struct.pack_into("<I", whole, 512 + 4 * 1, 1)  # the directory's sector (1) follows itself
    files["sector-chain-loop.xls"] = bytes(whole)

    # An Excel 95 workbook, its texts in the GBK code page: fine.
    files["excel95-gbk.xls"] = biff.compound_file("Book", _excel95())

    # Directories the container library must not be given: a chain of
    # entries deeper than its stack takes kindly, and more entries than it
    # walks in good time.
    strings = []
    stream = xls_stream([("商品", goods_sheet(strings, ["S0001"]))], strings)
    empty = [("E%04d" % i, b"") for i in range(1100)]
    files["directory-chain-1100-deep.xls"] = cases.compound_file([("Workbook", stream)] + empty)
    empty = [("E%04d" % i, b"") for i in range(4100)]
    files["directory-4100-entries.xls"] = cases.compound_file([("Workbook", stream)] + empty, chained=False)
    return files


def _split_stream(body, strings, first, tail):
    """The stream of shared-string-split.xls: the last entry of the table
    starts in the SST record and ends in a CONTINUE record."""
    count = len(strings) + 1
    sst = struct.pack("<II", count, count) + b"".join(biff.xl_string16(s) for s in strings) + first
    cont = b"\x01" + tail.encode("utf-16-le")

    def globals_part(offset):
        g = biff.record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
        g += biff.record(0x0042, struct.pack("<H", 0x04B0)) + biff.xf(0) + biff.xf(14)
        g += biff.record(0x0085, struct.pack("<IBB", offset, 0, 0) + biff.short_string("商品"))
        g += biff.record(0x00FC, sst) + biff.record(0x003C, cont) + biff.record(0x000A)
        return g

    sheet = biff.record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6)) + body
    sheet += biff.record(0x000A)
    return globals_part(len(globals_part(0))) + sheet


def _excel95():
    def text(s):
        return s.encode("gbk")

    def label(r, c, s):
        raw = text(s)
        return biff.record(0x0204, struct.pack("<HHHH", r, c, 0, len(raw)) + raw)

    body = b"".join(label(0, c, t) for c, t in enumerate(GOODS))
    body += label(1, 0, "S0001") + label(1, 2, "扳手") + number(1, 5, 8.5)
    body += label(2, 0, "S0002") + label(2, 2, "钳子") + number(2, 5, 6.0)
    bof = lambda dt: biff.record(0x0809, struct.pack("<HHHH", 0x0500, dt, 0x0DBB, 0x07CC))  # noqa: E731
    sheet = bof(0x0010) + body + biff.record(0x000A)
    name = text("商品")

    def globals_part(offset):
        g = bof(0x0005) + biff.record(0x0042, struct.pack("<H", 936))
        g += biff.record(0x00E0, bytes(16)) + biff.record(0x00E0, struct.pack("<HH", 0, 14) + bytes(12))
        g += biff.record(0x0085, struct.pack("<IBBB", offset, 0, 0, len(name)) + name)
        return g + biff.record(0x000A)

    return globals_part(len(globals_part(0))) + sheet


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, data in {**xlsx_files(), **xls_files()}.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
