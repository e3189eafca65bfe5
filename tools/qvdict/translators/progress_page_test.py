#!/usr/bin/python3
# The progress page in a real browser: Debian's chromium, headless, renders
# qvdict's page to PNG and dumps its DOM, whose numbers must equal those of
# `qvdict stats --json` for a folder with translated, reviewed, flagged and
# untranslated lines. Usage: progress_page_test.py QVDICT
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE, TRANSLATION = "\u25cb0000\u25cb", "\u25cf0000\u25cf"
SIG = "//00" + "0A" * 31
BOM = "\ufeff"
CHROMIUM = ["/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync"]


def pair(source, translation):
    return f"{SOURCE}{source}\r\n{TRANSLATION}{translation}\r\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


class Numbers(html.parser.HTMLParser):
    """The numbers of each row: {(kind, name): {(measure, share): int}}."""

    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell = {}, None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr" and "data-kind" in a:
            self.row = self.rows.setdefault((a["data-kind"], a["data-name"]), {})
        elif tag == "td" and "data-share" in a and self.row is not None:
            self.cell = (a["data-measure"], a["data-share"])
        elif tag == "script":
            raise AssertionError("the page holds a script")

    def handle_data(self, data):
        if self.cell is not None:
            self.row[self.cell] = int(data)
            self.cell = None

    def handle_endtag(self, tag):
        if tag == "tr":
            self.row = None


def main():
    qvdict = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qvdict-progress-")
    failures = []
    try:
        game = os.path.join(work, "game")
        # SCENE01: translated, marked for review, flagged and empty pairs;
        # SCENE02: a translated pair and a journaled line still missing, flagged too.
        write(os.path.join(game, "mes_chs", "a.txt"),
              BOM + "; SCENE01\r\n" + pair("あいう" + SIG, "你好") + ";review\r\n" + pair("まみむめも", "嘛") +
              pair("かきくけ", "世界") + pair("さし", "") +
              "; SCENE02\r\n" + pair("たちつてと", "谢谢"))
        write(os.path.join(game, "mes_chs", "b.txt"), "; SCENE02\r\n" + pair("なに", "什么"))
        write(os.path.join(game, "text_jp.txt"),
              BOM + "\r\n; \u25a02026-01-01 00:00:00\u25a0\r\n\r\n; SCENE02\r\n\r\n" + pair("はひふ" + SIG, "") + "\r\n")
        write(os.path.join(game, "text_flag.txt"),
              BOM + "\r\n; SCENE01\r\n\r\n; SCENE01     : 00010h, 2026-01-01 00:00:00\r\n" + pair("かきくけ" + SIG, "世界") +
              "\r\n; SCENE02\r\n\r\n; SCENE02     : 00020h, 2026-01-01 00:00:00\r\n" + pair("はひふ" + SIG, "") + "\r\n")
        stats = json.loads(subprocess.run([qvdict, "stats", game, "--json"], check=True, capture_output=True).stdout)
        page = os.path.join(work, "progress.html")
        subprocess.run([qvdict, "stats", game, "--html", page], check=True, capture_output=True)

        expected = {("total", "total"): stats["progress"]["total"]}
        for row in stats["progress"]["scripts"]:
            expected[("script", row["script"])] = row
        for row in stats["progress"]["files"]:
            expected[("file", row["file"])] = row
        shares = sorted(stats["progress"]["total"]["lines"])
        # What the folder holds, so that an empty page could not pass.
        total = stats["progress"]["total"]
        want = {"translated": 3, "review": 1, "flagged": 1, "untranslated": 2}
        if total["lines"] != want:
            failures.append(f"stats --json total lines {total['lines']}, expected {want}")

        def browse(*args):
            profile = tempfile.mkdtemp(dir=work)
            return subprocess.run(CHROMIUM + [f"--user-data-dir={profile}"] + list(args) + ["file://" + page],
                                  capture_output=True, timeout=120)

        shot = os.path.join(work, "progress.png")
        browse(f"--screenshot={shot}", "--window-size=1200,900")
        with open(shot, "rb") as f:
            png = f.read()
        if not png.startswith(b"\x89PNG\r\n\x1a\n") or len(png) < 1000:
            failures.append(f"screenshot: not a PNG of a page ({len(png)} bytes)")
        dom = browse("--dump-dom").stdout.decode("utf-8")
        parser = Numbers()
        parser.feed(dom)
        if set(parser.rows) != set(expected):
            failures.append(f"rows in the page {sorted(parser.rows)}, in stats --json {sorted(expected)}")
        for key, row in expected.items():
            for measure in ("lines", "characters"):
                for share in shares:
                    got = parser.rows.get(key, {}).get((measure, share))
                    if got != row[measure][share]:
                        failures.append(f"{key} {measure} {share}: page {got}, stats --json {row[measure][share]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    print("progress page:", "failed" if failures else "the same numbers as stats --json")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
