#!/usr/bin/env python3
"""Writes the shipped report templates into resources/reports/.

The delivery-note forms and the nine list reports share their column
geometry rules; generating them keeps the cells of header, detail and sum
rows aligned. Run from the source root after changing a layout.
"""
import json
import os

OUT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'reports')


def text(name, x, y, w, h, txt, size=9, bold=False, align='left', valign='center', border=None,
         fmt=None, fill=None, wrap=False):
    o = {"type": "text", "name": name, "x": round(x, 2), "y": round(y, 2), "width": round(w, 2),
         "height": round(h, 2), "text": txt, "font": {"size": size}, "align": align, "valign": valign}
    if bold:
        o["font"]["bold"] = True
    if border:
        o["border"] = border
        o["borderWidth"] = 0.2
    if fmt:
        o["format"] = fmt
    if fill:
        o["fill"] = fill
    if wrap:
        o["wrap"] = True
    return o


def line(name, x1, y1, x2, y2, width=0.2):
    return {"type": "line", "name": name, "x": x1, "y": y1, "width": x2 - x1, "height": y2 - y1,
            "lineWidth": width}


def band(kind, height, objects, **extra):
    b = {"type": kind, "height": height, "objects": objects}
    b.update(extra)
    return b


def template(name, width, height, margins, bands):
    return {"schemaVersion": 1, "name": name,
            "page": {"width": width, "height": height,
                     "margins": dict(zip(("left", "top", "right", "bottom"), margins))},
            "bands": bands,
            "variables": [
                {"name": "SumRow", "category": "用户变量", "value": "10"},
                {"name": "RecordCount", "category": "用户变量", "value": "0"},
                {"name": "CompanyName", "category": "公司信息", "value": "'公司名称'"},
                {"name": "CompanyPhone", "category": "公司信息", "value": "''"},
                {"name": "CompanyFax", "category": "公司信息", "value": "''"},
                {"name": "CompanyMan", "category": "公司信息", "value": "''"},
                {"name": "CompanyEmail", "category": "公司信息", "value": "''"},
                {"name": "CompanyAddress", "category": "公司信息", "value": "''"},
            ]}


def save(t):
    with open(os.path.join(OUT, t["name"] + ".json"), "w", encoding="utf-8") as f:
        json.dump(t, f, ensure_ascii=False, indent=1)
        f.write("\n")


# ------------------------------------------------------------ delivery notes

NOTE_COLUMNS = [  # title, field, relative width, align, format
    ("序号", "[Line#]", 10, "center", None),
    ("商品编码", '[从表."商品编码"]', 24, "left", None),
    ("商品名称", '[从表."商品名称"]', 50, "left", None),
    ("规格型号", '[从表."规格型号"]', 28, "left", None),
    ("单位", '[从表."单位"]', 12, "center", None),
    ("数量", '[从表."数量"]', 18, "right", "0.##"),
    ("单价", '[从表."单价"]', 20, "right", "0.00"),
    ("金额", '[从表."金额"]', 26, "right", "0.00"),
    ("备注", '[从表."备注"]', 37, "left", None),
]


def note_columns(width):
    total = sum(c[2] for c in NOTE_COLUMNS)
    xs, x = [], 0.0
    for c in NOTE_COLUMNS:
        w = width * c[2] / total
        xs.append((x, w))
        x += w
    return xs


def line_height(points):
    # Noto Sans CJK: ascent plus descent is 1.448 em.
    return round(points * 25.4 / 72 * 1.448 + 0.3, 1)


def delivery_note(name, width, height, margins, size, company_size, title_size, row_h, pad_mode, pad_rows,
                  rows_per_page, gap):
    content = width - margins[0] - margins[2]
    cols = note_columns(content)
    fs = size
    company_h = line_height(company_size)
    title_h = line_height(title_size)
    header = [
        text("txtCompany", 0, 0, content, company_h, "[CompanyName]", company_size, True, "center"),
        text("txtTitle", 0, company_h, content, title_h, "送 货 单", title_size, True, "center"),
    ]
    y = company_h + title_h
    half = content * 0.58
    rows = [
        [("txtUnit", '客户名称：[主表."TheUnit"]', None), ("txtBillCode", '单号：[主表."BillCode"]', None)],
        [("txtAddr", '送货地址：[主表."UnitAddr"]', None), ("txtDate", '日期：[主表."dDate"]', "yyyy-MM-dd")],
        [("txtContact", '联系人：[主表."UnitMan"]　电话：[主表."UnitPhone"]', None),
         ("txtMan", '经手人：[主表."SXMan"]', None)],
        [("txtOrder", '订单号：[主表."DBillCode"]　结算方式：[主表."MoneyType"]', None),
         ("txtPickup", '提货方式：[主表."ShType"]', None)],
    ]
    for left, right in rows:
        header.append(text(left[0], 0, y, half, gap, left[1], fs, fmt=left[2]))
        header.append(text(right[0], half, y, content - half, gap, right[1], fs, fmt=right[2]))
        y += gap
    header_h = y + 1
    col_head = [text("hdr%d" % i, x, 0, w, row_h, c[0], fs, True, "center", border="lrtb")
                for i, ((x, w), c) in enumerate(zip(cols, NOTE_COLUMNS))]
    # Text columns wrap: a name longer than its cell is cut at the cell edge
    # (only the lines that fit the row are printed) instead of running into
    # the next column.
    detail = [text("cell%d" % i, x, 0, w, row_h, c[1], fs, False, c[3], border="lrtb", fmt=c[4],
                   wrap=c[4] is None and i > 0)
              for i, ((x, w), c) in enumerate(zip(cols, NOTE_COLUMNS))]
    qty_x = cols[5][0]
    footer = [
        text("txtSumLabel", 0, 0, qty_x, row_h, "合计", fs, True, "center", border="lrtb"),
        text("txtSumQty", cols[5][0], 0, cols[5][1], row_h, '[SUM(从表."数量")]', fs, True, "right",
             border="lrtb", fmt="0.##"),
        text("txtSumBlank", cols[6][0], 0, cols[6][1], row_h, "", fs, border="lrtb"),
        text("txtSumMoney", cols[7][0], 0, cols[7][1], row_h, '[SUM(从表."金额")]', fs, True, "right",
             border="lrtb", fmt="0.00"),
        text("txtSumNote", cols[8][0], 0, cols[8][1], row_h, "", fs, border="lrtb"),
        text("txtCapital", 0, row_h, cols[6][0], row_h, '金额大写：[SmallToBig(主表."YsMoney")]', fs, True,
             border="lrtb"),
        text("txtYsMoney", cols[6][0], row_h, content - cols[6][0], row_h,
             '优惠：[主表."YhMoney"]　应收：￥[主表."YsMoney"]', fs, border="lrtb", fmt="0.00"),
    ]
    sig_y = 1
    summary = [
        text("txtNote", 0, sig_y, content * 0.4, gap, '备注：[主表."SxNote"]', fs),
        text("txtDeliverer", content * 0.42, sig_y, 16, gap, "送货人：", fs),
        line("lnDeliverer", content * 0.42 + 16, sig_y + gap, content * 0.66, sig_y + gap),
        text("txtReceiver", content * 0.69, sig_y, 22, gap, "收货人签字：", fs),
        line("lnReceiver", content * 0.69 + 22, sig_y + gap, content, sig_y + gap),
    ]
    page_footer = [
        text("txtPage", 0, 0, content, 4, "第 [Page#] 页 / 共 [TotalPages#] 页", fs - 1, align="center"),
    ]
    bands = [
        band("pageHeader", round(header_h, 2), header),
        band("columnHeader", row_h, col_head),
        band("detail", row_h, detail, padding=pad_mode, paddingRows=pad_rows, **(
            {"rowsPerPage": rows_per_page} if rows_per_page else {})),
        band("detailFooter", row_h * 2, footer),
        band("summary", round(gap + 2, 2), summary),
        band("pageFooter", 4.5, page_footer),
    ]
    save(template(name, width, height, margins, bands))


delivery_note("送货单(A4)", 210, 297, (10, 10, 10, 10), 10, 18, 14, 8, "fill", "[SumRow]", 0, 6)
delivery_note("送货单(241×93三等分)", 241, 93.13, (8, 4, 8, 3), 9, 13, 10, 5.2, "multiple", "5", 5, 4.8)
delivery_note("送货单(241×140二等分)", 241, 139.7, (8, 5, 8, 4), 9, 15, 11, 6.2, "multiple", "10", 10, 5.4)

# ------------------------------------------------------------ list reports

MONEY = "0.00"
QTY = "0.##"
DATE = "yyyy-MM-dd"


def list_report(name, title, columns, landscape=False):
    """columns: (title, field, width, align, format, summed)"""
    width, height = (297, 210) if landscape else (210, 297)
    margins = (12, 12, 12, 12)
    content = width - margins[0] - margins[2]
    total = sum(c[2] for c in columns)
    xs, x = [], 0.0
    for c in columns:
        w = content * c[2] / total
        xs.append((x, w))
        x += w
    title_band = [
        text("txtTitle", 0, 0, content, 10, title, 16, True, "center"),
        text("txtCompany", 0, 10, content / 2, 6, "[CompanyName]", 9),
        text("txtPeriod", content / 2, 10, content / 2, 6, "统计期间：[mvBeginDate] 至 [mvEndDate]", 9,
             align="right", fmt=DATE),
    ]
    head = [text("hdr%d" % i, x, 0, w, 8, c[0], 9, True, "center", border="lrtb", fill="#eeeeee", wrap=True)
            for i, ((x, w), c) in enumerate(zip(xs, columns))]
    detail = [text("cell%d" % i, x, 0, w, 6.5, '[从表."%s"]' % c[1], 9, False, c[3], border="lrtb", fmt=c[4],
                   wrap=c[4] is None)
              for i, ((x, w), c) in enumerate(zip(xs, columns))]
    first_sum = next(i for i, c in enumerate(columns) if c[5])
    sums = [text("txtSumLabel", 0, 0, xs[first_sum][0], 7, "合计", 9, True, "center", border="lrtb")]
    for i, ((x, w), c) in enumerate(zip(xs, columns)):
        if i < first_sum:
            continue
        txt = '[SUM(从表."%s")]' % c[1] if c[5] else ""
        sums.append(text("sum%d" % i, x, 0, w, 7, txt, 9, True, "right", border="lrtb", fmt=c[4]))
    footer = [
        text("txtPrinted", 0, 0, content / 2, 5, "打印日期：[Date]", 8, fmt=DATE),
        text("txtPage", content / 2, 0, content / 2, 5, "第 [Page#] 页 / 共 [TotalPages#] 页", 8,
             align="right"),
    ]
    t = template(name, width, height, margins, [
        band("reportTitle", 18, title_band),
        band("columnHeader", 8, head),
        band("detail", 6.5, detail),
        band("summary", 7, sums),
        band("pageFooter", 6, footer),
    ])
    for v in t["variables"]:
        if v["category"] == "用户变量":
            v["category"] = "Movanta软件变量"
        else:
            v["category"] = "企业信息"
    t["variables"] += [
        {"name": "mvBeginDate", "category": "Movanta软件变量", "value": "Date"},
        {"name": "mvEndDate", "category": "Movanta软件变量", "value": "Date"},
    ]
    save(t)


SALE_SUMS = [("单据总金额", "单据总金额", 22, "right", MONEY, True),
             ("优惠总金额", "优惠总金额", 22, "right", MONEY, True),
             ("应收总金额", "应收总金额", 22, "right", MONEY, True),
             ("已收总金额", "已收总金额", 22, "right", MONEY, True),
             ("运费总金额", "运费总金额", 22, "right", MONEY, True)]

list_report("日销售报表", "日销售报表", [("日期", "日期", 26, "center", DATE, False)] + SALE_SUMS)
list_report("月度销售报表", "月度销售报表", [("月份", "月份", 26, "center", None, False)] + SALE_SUMS)
list_report("年终销售报表", "年终销售报表", [("年份", "年份", 26, "center", None, False)] + SALE_SUMS)
list_report("应收账款对单", "应收客户账款对账单", [
    ("单据编号", "BillCode", 30, "left", None, False),
    ("送货日期", "dDate", 20, "center", DATE, False),
    ("客户名称", "TheUnit", 40, "left", None, False),
    ("经手人", "SXMan", 16, "center", None, False),
    ("单据金额", "BillMoney", 20, "right", MONEY, True),
    ("优惠金额", "YhMoney", 18, "right", MONEY, True),
    ("本单应收金额", "YsMoney", 20, "right", MONEY, True),
    ("已收金额", "GetedMoney", 20, "right", MONEY, True),
    ("应收余额", "NoGet", 20, "right", MONEY, True),
], landscape=True)
list_report("销售出货明细", "送货单明细报表", [
    ("单据编号", "BillCode", 30, "left", None, False),
    ("送货日期", "dDate", 19, "center", DATE, False),
    ("客户名称", "TheUnit", 34, "left", None, False),
    ("经手人", "SXMan", 14, "center", None, False),
    ("货品编码", "SpCode", 16, "left", None, False),
    ("货品名称", "SpName", 30, "left", None, False),
    ("规格型号", "SpKg", 18, "left", None, False),
    ("单位", "SpDw", 10, "center", None, False),
    ("数量", "SpQty", 14, "right", QTY, True),
    ("单价", "SpPrice", 16, "right", MONEY, False),
    ("金额", "SpMoney", 18, "right", MONEY, True),
    ("备注", "SpNote", 24, "left", None, False),
], landscape=True)
list_report("应收总帐", "应收客户账款总帐", [
    ("往来单位编码", "UnitCode", 24, "left", None, False),
    ("往来单位名称", "TheUnit", 50, "left", None, False),
    ("应收款总金额", "BillMoney", 26, "right", MONEY, True),
    ("已收款总金额", "GetedMoney", 26, "right", MONEY, True),
    ("本期应收余额", "NoGetMoney", 26, "right", MONEY, True),
])
list_report("客户统计", "按客户统计报表", [
    ("客户编码", "UnitCode", 24, "left", None, False),
    ("客户名称", "TheUnit", 60, "left", None, False),
    ("销售总数量", "SpQty", 26, "right", QTY, True),
    ("销售总金额", "SpMoney", 30, "right", MONEY, True),
])
list_report("经手人统计", "按经手人统计报表", [
    ("经手人", "SXMan", 50, "left", None, False),
    ("销售总数量", "SpQty", 30, "right", QTY, True),
    ("销售总金额", "SpMoney", 30, "right", MONEY, True),
])
list_report("货品统计", "按货品统计报表", [
    ("货品编码", "SpCode", 22, "left", None, False),
    ("货品名称", "SpName", 44, "left", None, False),
    ("规格型号", "SpKg", 28, "left", None, False),
    ("单位", "SpDW", 12, "center", None, False),
    ("销售总数量", "SpQty", 22, "right", QTY, True),
    ("销售总金额", "SpMoney", 26, "right", MONEY, True),
])

# ------------------------------------------------------------ customer statement


def customer_statement():
    """One customer's account for a period, sent to the customer: the notes
    with a running balance between what was owed before and after."""
    name = "客户对账单"
    width, height = 210, 297
    margins = (12, 12, 12, 12)
    content = width - margins[0] - margins[2]
    columns = [  # title, field, width, align, format
        ("日期", "dDate", 22, "center", DATE),
        ("单据编号", "BillCode", 38, "left", None),
        ("经手人", "SXMan", 18, "center", None),
        ("应收金额", "YsMoney", 24, "right", MONEY),
        ("已收金额", "GetedMoney", 24, "right", MONEY),
        ("结欠余额", "Balance", 24, "right", MONEY),
        ("摘要", "SxNote", 36, "left", None),
    ]
    total = sum(c[2] for c in columns)
    xs, x = [], 0.0
    for c in columns:
        w = content * c[2] / total
        xs.append((x, w))
        x += w
    row_h = 6.5
    half = content * 0.6
    title_band = [
        text("txtCompany", 0, 0, content, 9, "[CompanyName]", 16, True, "center"),
        text("txtTitle", 0, 9, content, 8, "客户对账单", 14, True, "center"),
        text("txtCustomer", 0, 19, half, 6, '客户名称：[主表."CustomerName"]', 10, True),
        text("txtCustomerCode", half, 19, content - half, 6, '客户编号：[主表."CustomerCode"]', 10, align="right"),
        text("txtAddr", 0, 25, half, 6, '地址：[主表."CustomerAddr"]', 9),
        text("txtPhone", half, 25, content - half, 6, '电话：[主表."CustomerPhone"]', 9, align="right"),
        text("txtPeriod", 0, 31, half, 6, '对账期间：[主表."BeginDate"] 至 [主表."EndDate"]', 9, fmt=DATE),
        text("txtOpening", half, 31, content - half, 6, '上期结欠：[主表."OpeningBalance"]', 9, True, "right",
             fmt=MONEY),
    ]
    head = [text("hdr%d" % i, x, 0, w, 8, c[0], 9, True, "center", border="lrtb", fill="#eeeeee")
            for i, ((x, w), c) in enumerate(zip(xs, columns))]
    # The balance brought forward opens the table on the first page, so the
    # running balance of the first note reads on from it.
    balance_x = xs[5][0]
    opening_row = [
        text("txtOpeningLabel", 0, 0, balance_x, row_h, "上期结欠", 9, True, "center", border="lrtb"),
        text("txtOpeningBalance", balance_x, 0, xs[5][1], row_h, '[主表."OpeningBalance"]', 9, True, "right",
             border="lrtb", fmt=MONEY),
        text("txtOpeningNote", xs[6][0], 0, xs[6][1], row_h, "", 9, border="lrtb"),
    ]
    head_band = band("columnHeader", 8, head)
    head_band["children"] = [band("detail", row_h, opening_row, condition="[Page#] = 1")]
    detail = [text("cell%d" % i, x, 0, w, row_h, '[从表."%s"]' % c[1], 9, False, c[3], border="lrtb", fmt=c[4],
                   wrap=c[4] is None)
              for i, ((x, w), c) in enumerate(zip(xs, columns))]
    due_x = xs[3][0]
    summary = [
        text("txtSumLabel", 0, 0, due_x, row_h, "本期合计", 9, True, "center", border="lrtb"),
        text("txtSumDue", due_x, 0, xs[3][1], row_h, '[主表."PeriodDue"]', 9, True, "right", border="lrtb",
             fmt=MONEY),
        text("txtSumReceived", xs[4][0], 0, xs[4][1], row_h, '[主表."PeriodReceived"]', 9, True, "right",
             border="lrtb", fmt=MONEY),
        text("txtSumBalance", balance_x, 0, xs[5][1], row_h, '[主表."ClosingBalance"]', 9, True, "right",
             border="lrtb", fmt=MONEY),
        text("txtSumNote", xs[6][0], 0, xs[6][1], row_h, "", 9, border="lrtb"),
        text("txtClosing", 0, row_h, due_x, 7, '期末结欠：￥[主表."ClosingBalance"]', 10, True, border="lrtb",
             fmt=MONEY),
        text("txtClosingInWords", due_x, row_h, content - due_x, 7, '大写：[主表."ClosingInWords"]', 10, True,
             border="lrtb"),
        text("txtFormula", 0, row_h + 8, content, 5,
             '上期结欠 [主表."OpeningBalance"] + 本期应收 [主表."PeriodDue"] − 本期已收 [主表."PeriodReceived"]'
             ' = 期末结欠 [主表."ClosingBalance"]', 8, fmt=MONEY),
        text("txtConfirm", 0, row_h + 14, content, 5, "请核对以上账目，如有不符请及时与我们联系。", 8),
        text("txtIssuer", 0, row_h + 22, content / 2, 6, "对账单位（盖章）：", 9),
        text("txtSigner", content / 2, row_h + 22, content / 2, 6, "客户确认（签章）：", 9),
    ]
    footer = [
        text("txtFooterCustomer", 0, 0, content / 2, 5, '[主表."CustomerName"] 对账单　打印日期：[Date]', 8,
             fmt=DATE),
        text("txtPage", content / 2, 0, content / 2, 5, "第 [Page#] 页 / 共 [TotalPages#] 页", 8, align="right"),
    ]
    t = template(name, width, height, margins, [
        band("reportTitle", 39, title_band),
        head_band,
        band("detail", row_h, detail),
        band("summary", round(row_h + 30, 2), summary),
        band("pageFooter", 6, footer),
    ])
    for v in t["variables"]:
        v["category"] = "Movanta软件变量" if v["category"] == "用户变量" else "企业信息"
    t["variables"] += [
        {"name": "mvBeginDate", "category": "Movanta软件变量", "value": "Date"},
        {"name": "mvEndDate", "category": "Movanta软件变量", "value": "Date"},
    ]
    save(t)


customer_statement()
