#!/usr/bin/env python3
"""Checks the month report of chart_report_test.sh by parsing its HTML.

  report_check.py pages LOG_DIR WORK_DIR   the report pages against the logs
  report_check.py png FILE...              each screenshot is not blank

The expected numbers are counted here from the W3C logs themselves, not taken
from the program, so a wrong sum, a lost day or a wrong unit shows up.
Standard library only (html.parser, zlib)."""
import collections
import glob
import html.parser
import os
import re
import struct
import sys
import zlib


def fail(message):
    print("report_check: " + message, file=sys.stderr)
    sys.exit(1)


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children, self.text = tag, dict(attrs), parent, [], ""

    def all(self, tag=None, cls=None, **attrs):
        """Descendants by tag, class and attributes (data_name= is data-name=)."""
        for child in self.children:
            if ((tag is None or child.tag == tag) and (cls is None or cls in child.attrs.get("class", "").split())
                    and all(child.attrs.get(k.replace("_", "-")) == v for k, v in attrs.items())):
                yield child
            yield from child.all(tag, cls, **attrs)

    def one(self, tag=None, cls=None, **attrs):
        found = list(self.all(tag, cls, **attrs))
        if len(found) != 1:
            fail("expected one <%s %s>, found %d" % (tag, attrs, len(found)))
        return found[0]

    def content(self):
        return (self.text + "".join(c.content() for c in self.children)).strip()


VOID = {"meta", "br", "img", "link", "input", "hr", "path", "line"}


class Tree(html.parser.HTMLParser):
    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.root = self.node = Node("#root", {}, None)
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.node)
        self.node.children.append(node)
        if tag not in VOID:
            self.node = node

    def handle_startendtag(self, tag, attrs):
        self.node.children.append(Node(tag, attrs, self.node))

    def handle_endtag(self, tag):
        node = self.node
        while node is not None and node.tag != tag:
            node = node.parent
        if node is not None and node.parent is not None:
            self.node = node.parent

    def handle_data(self, data):
        # Text after a child goes into a text node so content() keeps order.
        text = Node("#text", {}, self.node)
        text.text = data
        self.node.children.append(text)


def page(path):
    with open(path, encoding="utf-8") as f:  # fails on bytes that are not UTF-8
        text = f.read()
    for forbidden in ("<script", "<link", " src=", "@import", "url("):
        if forbidden in text:
            fail("%s is not self-contained: it holds %r" % (path, forbidden))
    return Tree(text).root


def grouped(n):
    return "{:,}".format(int(round(n))) if n == int(n) else "{:,.2f}".format(n).rstrip("0").rstrip(".")


def byte_text(n):
    units = ["B", "KiB", "MiB", "GiB", "TiB"]
    unit = 0
    while abs(n) >= 1024 and unit + 1 < len(units):
        n /= 1024
        unit += 1
    if unit == 0:
        return grouped(n) + " B"
    return ("%.2f %s" if abs(n) < 10 else "%.1f %s" if abs(n) < 100 else "%.0f %s") % (n, units[unit])


def read_logs(log_dir):
    """Per day, per postoffice and per user: count, Bytes, Delivered, Rejected, Spam, Sessions."""
    fields = ["count", "Bytes", "Delivered", "Rejected", "Spam", "Sessions"]
    day = collections.defaultdict(lambda: collections.Counter())
    po = collections.defaultdict(lambda: collections.Counter())
    user = collections.defaultdict(lambda: collections.Counter())
    for path in sorted(glob.glob(os.path.join(log_dir, "ex*.log"))):
        d = int(os.path.basename(path)[6:8])
        columns = []
        for line in open(path, encoding="latin-1"):
            line = line.rstrip("\r\n")
            if line.startswith("#Fields: "):
                columns = line[9:].split(" ")
                continue
            if not line or line.startswith("#"):
                continue
            r = dict(zip(columns, line.split(" ")))
            v = collections.Counter(count=1, Bytes=int(r["sc-bytes"]) + int(r["cs-bytes"]))
            v["Delivered"] = int(r["cs-method"] == "DATA" and r["sc-status"] == "250")
            v["Rejected"] = int(r["cs-method"] == "RCPT" and r["sc-status"] == "550")
            v["Spam"] = int("x-spam-flag:yes" in r["cs-uri-query"].lower())
            v["Sessions"] = int(r["cs-method"] == "EHLO")
            day[d].update(v)
            po[r["x-postoffice"]].update(v)
            user[r["cs-username"]].update(v)
    return fields, day, po, user


def cells(tr):
    return [c.content() for c in tr.children if c.tag in ("td", "th")]


def rows_of(table):
    return [cells(tr) for tr in table.all("tr")]


def check_pages(log_dir, work):
    fields, day, po, user = read_logs(log_dir)
    month = {f: sum(day[d][f] for d in day) for f in fields}
    if sorted(day) != [d for d in range(1, 31) if d != 17]:
        fail("the generated logs do not cover November without day 17: %s" % sorted(day))

    # The System report: overview, postoffices, charts.
    root = page(os.path.join(work, "report.html"))
    title = root.one("head").one("title").content()
    if title != "SMTP statistics, November 2026" or "D2026M11" in root.one("h1").content():
        fail("title %r: expected the month in words, no period key" % title)
    state = root.one(id="month-state").content()
    if state != "29 of 30 days; 17 November has no log.":
        fail("month state %r" % state)
    totals = {tr.attrs["data-key"]: tr for tr in root.one("table", id="totals").all("tr") if "data-key" in tr.attrs}
    for key in ("Delivered", "Rejected", "Spam", "Sessions", "Bytes"):
        if key not in totals:
            fail("the overview lacks %s" % key)
        if float(totals[key].attrs["data-total"]) != month[key]:
            fail("%s total %s, the logs hold %s" % (key, totals[key].attrs["data-total"], month[key]))
        shown = byte_text(month[key]) if key == "Bytes" else grouped(month[key])
        if cells(totals[key])[1] != shown:
            fail("%s shown as %r, expected %r" % (key, cells(totals[key])[1], shown))
    if not re.fullmatch(r"[0-9.]+ (MiB|GiB)", cells(totals["Bytes"])[1]):
        fail("Bytes is not shown in MiB/GiB: %r" % cells(totals["Bytes"])[1])
    change = "%+.1f %%" % ((month["Delivered"] - 7000) / 7000 * 100)
    if cells(totals["Delivered"])[2:] != ["7,000", change]:
        fail("Delivered against October: %r, expected ['7,000', %r]" % (cells(totals["Delivered"])[2:], change))

    table = root.one("section", id="postoffices")
    listed = [tr.attrs["data-postoffice"] for tr in table.all("tr") if "data-postoffice" in tr.attrs]
    expected = sorted(po, key=lambda p: (-po[p]["count"], p))
    if listed != expected:
        fail("postoffices %s, expected by Total: %s" % (listed, expected))
    header = rows_of(table)[0]
    for tr in table.all("tr"):
        name = tr.attrs.get("data-postoffice")
        if not name:
            continue
        row = cells(tr)
        if row[header.index("Delivered")] != grouped(po[name]["Delivered"]):
            fail("%s Delivered %r, the logs hold %d" % (name, row[header.index("Delivered")], po[name]["Delivered"]))
        link = tr.one("a").attrs["href"]
        own = page(os.path.join(work, link))
        if own.one("head").one("title").content() != "SMTP statistics for %s, November 2026" % name:
            fail("%s links to %s titled %r" % (name, link, own.one("head").one("title").content()))
        back = [a for a in own.all("a") if a.attrs.get("href") == "report.html"]
        if not back:
            fail("%s does not link back to report.html" % link)

    charts = list(root.one("section", id="charts").all("figure"))
    if [f.attrs["data-key"] for f in charts] != list(totals):
        fail("one small chart per key expected, found %s" % [f.attrs.get("data-key") for f in charts])
    for figure in charts:
        svg = figure.one("svg")
        if [r.attrs["data-day"] for r in svg.all("rect", cls="no-data")] != ["17"]:
            fail("chart %s does not shade day 17 alone" % figure.attrs["data-key"])
        tips = {r.attrs["data-day"]: r.content() for r in svg.all("rect", cls="day-hover")}
        if len(tips) != 30 or tips["17"] != "Tue 17 Nov 2026: no log":
            fail("chart %s hover texts: %d days, day 17 %r" % (figure.attrs["data-key"], len(tips), tips.get("17")))
    delivered_chart = [f for f in charts if f.attrs["data-key"] == "Delivered"][0]
    points = {int(c.attrs["data-day"]): float(c.attrs["data-value"]) for c in delivered_chart.all("circle")}
    if points != {d: float(day[d]["Delivered"]) for d in day}:
        fail("the Delivered chart's points differ from the logs' day counts")
    tip = [r for r in delivered_chart.all("rect", cls="day-hover") if r.attrs["data-day"] == "5"][0].content()
    if tip != "Thu 5 Nov 2026\nDelivered: %s" % grouped(day[5]["Delivered"]):
        fail("hover text of 5 November: %r" % tip)

    # The user report (a group list read with its definition).
    users = page(os.path.join(work, "users.html"))
    cards = {c.attrs["data-field"]: c for c in users.all("div", cls="top")}
    if list(cards) != fields:
        fail("top lists %s, expected one per field of the definition %s" % (list(cards), fields))
    user["ren\u00e9@acme.example"].update(count=5000, Bytes=1048576, Delivered=1, Sessions=1)
    for tr in users.one("table", id="totals").all("tr"):
        if "data-key" in tr.attrs and float(tr.attrs["data-total"]) != sum(u[tr.attrs["data-key"]] for u in user.values()):
            fail("user report: %s total %s, the logs hold %s"
                 % (tr.attrs["data-key"], tr.attrs["data-total"], sum(u[tr.attrs["data-key"]] for u in user.values())))
    for field, card in cards.items():
        rows = [tr for tr in card.all("tr") if "data-name" in tr.attrs]
        total = sum(u[field] for u in user.values())
        best = sorted(user, key=lambda u: (-user[u][field], u))[:20]
        if [r.attrs["data-name"] for r in rows] != best:
            fail("top %s: %s, expected %s" % (field, [r.attrs["data-name"] for r in rows][:5], best[:5]))
        first = cells(rows[0])
        share = "%.1f %%" % (user[best[0]][field] / total * 100)
        value = byte_text(user[best[0]][field]) if field == "Bytes" else grouped(user[best[0]][field])
        if first[1:] != [best[0], value, share]:
            fail("first row of top %s: %r, expected %r" % (field, first[1:], [best[0], value, share]))
    if cards["count"].one("tr", **{"data_name": "ren\u00e9@acme.example"}) is None or "?" in cards["count"].content():
        fail("the code page 1252 name is not shown as ren\u00e9")
    if int(users.one(id="group-count").attrs["data-groups"]) != len(user):
        fail("distinct users %s, expected %d" % (users.one(id="group-count").attrs["data-groups"], len(user)))

    # Without the definition the fields are numbered.
    plain = page(os.path.join(work, "users-plain.html"))
    names = [c.attrs["data-field"] for c in plain.all("div", cls="top")]
    if names != ["count"] + ["field %d" % i for i in range(1, 6)]:
        fail("top lists without a definition: %s" % names)

    combined = page(os.path.join(work, "combined.html"))
    svgs = list(combined.one("section", id="charts").all("svg"))
    if len(svgs) != 1 or [g.attrs["data-key"] for g in svgs[0].all("g", cls="series")] != ["Delivered", "Rejected"]:
        fail("--combine: expected one chart of Delivered and Rejected")


def png_pixels(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is not a PNG file" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            if depth != 8 or colour not in (2, 6):
                fail("%s: unexpected PNG format (depth %d, colour type %d)" % (path, depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        filt, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def check_png(path):
    width, height, channels, rows = png_pixels(path)
    bands, colours, inked = 12, set(), 0
    inked_bands = [0] * bands
    for y in range(0, height, 2):
        line = rows[y]
        for x in range(0, width, 2):
            r, g, b = line[x * channels:x * channels + 3]
            if r < 235 or g < 235 or b < 235:
                inked += 1
                inked_bands[y * bands // height] += 1
                colours.add((r >> 4, g >> 4, b >> 4))
    sampled = ((height + 1) // 2) * ((width + 1) // 2)
    covered = sum(1 for n in inked_bands if n > sampled / bands / 200)
    if inked < sampled / 50 or covered < bands * 2 // 3 or len(colours) < 12:
        fail("%s looks blank: %.1f %% inked, %d of %d bands with content, %d colours"
             % (path, inked * 100 / sampled, covered, bands, len(colours)))
    print("%s: %dx%d, %.1f %% inked, %d of %d bands, %d colours"
          % (os.path.basename(path), width, height, inked * 100 / sampled, covered, bands, len(colours)))


if __name__ == "__main__":
    if sys.argv[1] == "pages":
        check_pages(sys.argv[2], sys.argv[3])
    else:
        for name in sys.argv[2:]:
            check_png(name)
