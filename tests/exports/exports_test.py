#!/usr/bin/python3
"""The CSV and JSON exports of the real binary, read back by Python's own csv and json parsers
and compared with the run's table as worked out here: a log pass whose table is known by hand,
and a merge whose table this script adds up itself in single precision. Hostile call signs (a
double quote, a comma, markup, code page 437 bytes and control bytes) must come back as the
characters the console shows for them. Also the options themselves: standard output, the
usage error of two exports on it, the printer's file, the pre-check, the order of the files
and a failing write.

Run by CTest: LOGTALLY_BIN names the program."""

import csv
import io
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

LOGTALLY = os.environ.get("LOGTALLY_BIN", "")
KEYS = ["conn", "rej_dl", "hrs", "mns", "st", "sp", "sb", "fwd_ul", "killed", "kt"]

# What the PC draws for the control bytes; 0x80-0xFF are Python's cp437 codec. Written out here
# rather than taken from the program, so that a wrong entry in its table shows.
CONTROL_GLYPHS = (
    " \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC"
)


def shown(raw: bytes) -> str:
    out = []
    for b in raw:
        if b < 32:
            out.append(CONTROL_GLYPHS[b])
        elif b == 127:
            out.append("\u2302")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


def f32(x: float) -> float:
    return struct.unpack("<f", struct.pack("<f", x))[0]


def log_line(kind: str, day: int, hour: int, minute: int, code: str, text: bytes) -> bytes:
    return f"{kind}1225{day:02d}{hour:02d}{minute:02d}{code} ".encode() + text + b"\r\n"


def run(args, cwd, stdin=b""):
    return subprocess.run([LOGTALLY] + args, cwd=cwd, input=stdin, capture_output=True,
                          timeout=60)


def program_version() -> str:
    """The version the program itself reports: the second word of --version's first line."""
    first = run(["--version"], cwd=None).stdout.decode().splitlines()[0]
    return first.split()[1]


def no_constants(name):
    raise ValueError(f"JSON holds {name}")


def read_json(path):
    with open(path, "rb") as f:
        raw = f.read()
    return raw, json.loads(raw.decode("utf-8"), parse_constant=no_constants,
                           object_pairs_hook=lambda pairs: pairs)


def as_dict(pairs):
    return dict(pairs)


# ---------------------------------------------------------------- the log pass

BYTES_CALL = b"\x01\x80\xe1\xff\x7f\x1b"

LOG = b"".join([
    log_line("S", 1, 0, 0, "I ", b"System start"),
    log_line("C", 1, 10, 0, "  ", b"w1abc"),
    log_line("M", 1, 10, 1, "D ", b"FILE1.ZIP"),
    log_line("M", 1, 10, 2, "U ", b"FILE2.TXT"),
    log_line("M", 1, 10, 2, "U ", b"FILE2.TXT"),  # a repeat: a duplicate, dropped
    log_line("X", 1, 11, 45, "  ", b"W1ABC off"),  # 1 h 45 min
    log_line("C", 1, 12, 0, "  ", b'"a,b<>'),
    log_line("M", 1, 12, 1, "ST", b"12345"),
    log_line("X", 1, 11, 50, "  ", b"back in time"),  # -10 min
    log_line("C", 1, 13, 0, "  ", BYTES_CALL),
    log_line("M", 1, 13, 1, "K ", b"9"),
    log_line("X", 1, 13, 10, "  ", b"off"),  # 10 min
    log_line("C", 1, 14, 0, "L ", b"w1abc-"),  # local, the same station
    log_line("M", 1, 14, 5, "KT", b"1"),
    log_line("X", 1, 15, 0, "  ", b"off"),  # 1 h
    log_line("C", 1, 16, 0, "  ", b"<scrip"),
    log_line("M", 1, 16, 30, "SB", b"x"),
    log_line("X", 1, 17, 15, "  ", b"off"),  # 1 h 15 min
    log_line("T", 1, 18, 0, "  ", b"Connect kb2xyz"),
    log_line("M", 1, 18, 10, "SP", b"1"),
    log_line("X", 1, 18, 40, "  ", b"off"),  # 40 min
    log_line("C", 1, 19, 0, "  ", b"w1abc"),  # still open at the end: no time, not counted
    log_line("M", 1, 19, 5, "F ", b"fwd"),
])

#                         conn rej hrs mns st sp sb fwd kil kt
LOG_TABLE = [
    (shown(b"W1ABC"), [3, 1, 2, 45, 0, 0, 0, 2, 0, 1]),
    (shown(b'"A,B<>'), [1, 0, 0, -10, 1, 0, 0, 0, 0, 0]),
    (shown(BYTES_CALL), [1, 0, 0, 10, 0, 0, 0, 0, 1, 0]),
    (shown(b"<SCRIP"), [1, 0, 1, 15, 0, 0, 1, 0, 0, 0]),
    (shown(b"KB2XYZ"), [1, 0, 0, 40, 0, 1, 0, 0, 0, 0]),
]
# 100 minutes in all carry into the hours of the totals: 3 + 1 hours, 40 minutes.
LOG_TOTALS = [7, 1, 4, 40, 1, 1, 1, 2, 1, 1]
LOG_COUNTERS = [("system_starts", 1), ("local_connects", 1), ("user_connects", 4),
                ("timer_routines", 1), ("lines_read", 23), ("dupe_lines", 1)]

# ---------------------------------------------------------------- the merge


def data_file(records):
    lines = [b'"START"']
    for name, values in records:
        lines.append(b'"' + name + b'",' + b",".join(v.encode() for v in values))
    return b"".join(line + b"\r\n" for line in lines)


A_RECORDS = [
    (b"<script>", ["1", "0", "0", "40", "0", "0", "0", "0", ".5", "0"]),
    (b"w1abc-", ["2", "1", "1", "30", "0", "0", "0", "0", "0", "0.1"]),
    (b"\x01\x80\xe1\xff \x07", ["1", "0", "0", "-5", "0", "0", "0", "0", "0", "1234567"]),
    (b"END", ["4", "1", "1", "65", "0", "0", "0", "0", ".5", "1234567.1"]),
]
B_RECORDS = [
    (b"W1ABC", ["1", "0", "2", "25", "0", "0", "0", "0", "0", "0.2"]),
    (b"a,b", ["0", "3", "0", "0", "1.25", "0", "0", "0", "0", "1e+20"]),
    (b"END", ["1", "3", "2", "25", "1.25", "0", "0", "0", "0", "0.2"]),
]
MERGE_ORDER = ["A.DAT", "-", "A.DAT"]  # B.DAT comes on standard input


def normalised(name: bytes) -> bytes:
    name = bytes(b - 32 if 97 <= b <= 122 else b for b in name)
    return name.rstrip(b" -")


def carry_hours(hours, minutes):
    if not minutes > 59:
        return hours, minutes
    left = f32(math.fmod(minutes, 60.0))
    return f32(hours + f32(f32(minutes - left) / 60.0)), left


def merged_table():
    """The merge as the program does it: rows matched by the normalised call sign and added in
    single precision, the totals from the END records, then the minutes carried."""
    rows, order, totals, records = {}, [], [0.0] * 10, 0
    files = {"A.DAT": A_RECORDS, "-": B_RECORDS}
    for name in MERGE_ORDER:
        for call, values in files[name]:
            numbers = [f32(float(v)) for v in values]
            if call == b"END":
                totals = [f32(t + n) for t, n in zip(totals, numbers)]
                continue
            records += 1
            key = normalised(call)
            if key not in rows:
                rows[key] = [0.0] * 10
                order.append(key)
            rows[key] = [f32(r + n) for r, n in zip(rows[key], numbers)]
    table = []
    for key in order:
        values = rows[key]
        values[2], values[3] = carry_hours(values[2], values[3])
        table.append((shown(key), values))
    totals[2], totals[3] = carry_hours(totals[2], totals[3])
    return table, totals, records


class ExportsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.cwd = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.cwd, name)

    def write(self, name, data: bytes):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name) -> bytes:
        with open(self.path(name), "rb") as f:
            return f.read()

    def assertValues(self, got, expected, where):
        self.assertEqual(len(got), len(expected), where)
        for key, g, e in zip(KEYS, got, expected):
            # Every value read back, as a single-precision number, is the table's.
            self.assertEqual(f32(float(g)), f32(float(e)), f"{where} {key}: {g!r}")

    def checkCsv(self, raw: bytes, table):
        self.assertFalse(raw.startswith(b"\xef\xbb\xbf"), "no byte order mark")
        self.assertNotIn(b"\r", raw, "LF line ends")
        self.assertTrue(raw.endswith(b"\n"))
        rows = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline="")))
        self.assertEqual(rows[0], ["call"] + KEYS)
        self.assertEqual(len(rows) - 1, len(table), "one row per station, no totals")
        for row, (call, values) in zip(rows[1:], table):
            self.assertEqual(row[0], call)
            self.assertValues(row[1:], values, call)

    def checkJson(self, raw: bytes, table, totals, source, counters):
        document = json.loads(raw.decode("utf-8"), parse_constant=no_constants,
                              object_pairs_hook=lambda pairs: pairs)
        self.assertEqual([k for k, _ in document],
                         ["program", "version", "source", "counters", "stations", "totals"])
        top = dict(document)
        self.assertEqual(top["program"], "logtally")
        self.assertEqual(top["version"], program_version())
        self.assertEqual(top["source"], source)
        self.assertEqual([k for k, _ in top["counters"]], [k for k, _ in counters])
        for (key, got), (_, want) in zip(top["counters"], counters):
            self.assertEqual(f32(got), f32(want), key)
        self.assertEqual(len(top["stations"]), len(table))
        for station, (call, values) in zip(top["stations"], table):
            self.assertEqual([k for k, _ in station], ["call"] + KEYS)
            station = dict(station)
            self.assertEqual(station["call"], call)
            self.assertValues([station[k] for k in KEYS], values, call)
        self.assertEqual([k for k, _ in top["totals"]], KEYS)
        self.assertValues([dict(top["totals"])[k] for k in KEYS], totals, "totals")

    # ------------------------------------------------------------ contents

    def test_log_pass_exports_read_back_as_the_table(self):
        self.write("BBS.LOG", LOG)
        result = run(["--csv=out.csv", "--json=out.json", "BBS.LOG"], self.cwd)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b"")
        self.checkCsv(self.read("out.csv"), LOG_TABLE)
        self.checkJson(self.read("out.json"), LOG_TABLE, LOG_TOTALS, [("log", "BBS.LOG")],
                       LOG_COUNTERS)
        self.assertEqual(sorted(os.listdir(self.cwd)), ["BBS.LOG", "out.csv", "out.json"],
                         "without -o no data file is written")

    def test_merge_exports_read_back_as_the_table(self):
        self.write("A.DAT", data_file(A_RECORDS))
        table, totals, records = merged_table()
        self.assertEqual(table[0][0], "<SCRIPT>")
        result = run(["-m", "--csv=m.csv", "--json=m.json", "-o", "m.dat"] + MERGE_ORDER,
                     self.cwd, stdin=data_file(B_RECORDS))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.checkCsv(self.read("m.csv"), table)
        counters = [("system_starts", 0), ("local_connects", 0), ("user_connects", 0),
                    ("timer_routines", 0), ("lines_read", records), ("dupe_lines", 0)]
        self.checkJson(self.read("m.json"), table, totals, [("merged", MERGE_ORDER)], counters)
        self.assertTrue(self.read("m.dat").startswith(b'"START"\r\n'), "-o still writes it")

    def test_standard_output_gives_the_same_bytes(self):
        self.write("BBS.LOG", LOG)
        self.assertEqual(run(["--csv=f.csv", "--json=f.json", "BBS.LOG"], self.cwd).returncode, 0)
        for option, name in (("--csv=-", "f.csv"), ("--json=-", "f.json")):
            result = run([option, "BBS.LOG"], self.cwd)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, self.read(name), option)
        result = run(["--csv=-", "-"], self.cwd, stdin=LOG)
        self.assertEqual(result.stdout, self.read("f.csv"), "the log itself on standard input")
        raw = run(["--json=-", "-"], self.cwd, stdin=LOG).stdout
        self.assertEqual(dict(json.loads(raw, object_pairs_hook=lambda p: p))["source"],
                         [("log", "-")])

    # ------------------------------------------------------------ the options

    def test_two_exports_on_standard_output_are_a_usage_error(self):
        self.write("BBS.LOG", LOG)
        for options in (["--csv=-", "--json=-"], ["--html=-", "--csv=-"],
                        ["--json=-", "--html=-"]):
            result = run(options + ["BBS.LOG"], self.cwd)
            self.assertEqual(result.returncode, 2, options)
            self.assertEqual(result.stdout, b"")
            self.assertIn(b"Try 'logtally --help'", result.stderr)
        self.assertEqual(os.listdir(self.cwd), ["BBS.LOG"])

    def test_an_export_naming_the_printers_file_is_refused_before_anything_is_written(self):
        self.write("BBS.LOG", LOG)
        self.write("LPT1.PRN", b"printed before\r\n")
        for option in ("--csv=LPT1.PRN", "--json=./LPT1.PRN", "--html=LPT1.PRN"):
            result = run(["-o", "out.dat", "-t", "report.txt", option, "BBS.LOG"], self.cwd)
            self.assertEqual(result.returncode, 1, option)
            name = option.split("=", 1)[1]
            self.assertEqual(result.stderr,
                             f"logtally: {name}: is the printer's file (error 70)\n".encode())
            self.assertEqual(self.read("LPT1.PRN"), b"printed before\r\n")
            self.assertEqual(sorted(os.listdir(self.cwd)), ["BBS.LOG", "LPT1.PRN"],
                             "refused in the pre-check: not even the text report is written")
        # A printer of another name leaves LPT1.PRN an ordinary name for an export.
        result = run(["--printer=other.prn", "--csv=LPT1.PRN", "BBS.LOG"], self.cwd)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.read("LPT1.PRN").startswith(b"call,conn,"))

    def test_the_pre_check_refuses_an_export_before_any_input_is_read(self):
        self.write("BBS.LOG", LOG)
        result = run(["-o", "out.dat", "--csv=ok.csv", "--html=missing/dir/page.html",
                      "BBS.LOG"], self.cwd)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(),
                         r"^logtally: missing/dir/page.html: [^\n]+ \(error 76\)\n$")
        self.assertEqual(os.listdir(self.cwd), ["BBS.LOG"], "nothing written")

    def test_a_failing_export_is_the_failure_line_and_later_files_are_not_written(self):
        self.write("BBS.LOG", LOG)
        self.write("out.dat", b"the earlier data file\r\n")
        result = run(["-o", "out.dat", "-t", "report.txt", "--csv=/dev/full", "BBS.LOG"],
                     self.cwd)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"logtally: /dev/full: No space left on device (error 61)\n")
        self.assertTrue(os.path.exists(self.path("report.txt")), "the report came before")
        self.assertEqual(self.read("out.dat"), b"the earlier data file\r\n",
                         "the data file comes after the exports")

    def test_exports_are_written_after_the_reports_and_before_the_data_file(self):
        # A FIFO as the CSV target blocks the run at the CSV until this test reads it: by then
        # the text report must exist and the data file must not.
        self.write("BBS.LOG", LOG)
        os.mkfifo(self.path("out.csv"))
        process = subprocess.Popen([LOGTALLY, "-o", "out.dat", "-t", "report.txt",
                                    "--csv=out.csv", "BBS.LOG"], cwd=self.cwd,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            with open(self.path("out.csv"), "rb") as fifo:
                seen_report = os.path.exists(self.path("report.txt"))
                seen_data = os.path.exists(self.path("out.dat"))
                csv_bytes = fifo.read()
            _, err = process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
        self.assertEqual(process.returncode, 0, err)
        self.assertTrue(seen_report, "the text report is written before the exports")
        self.assertFalse(seen_data, "the data file is written after the exports")
        self.assertTrue(csv_bytes.startswith(b"call,conn,"))
        self.assertTrue(os.path.exists(self.path("out.dat")))

    def test_an_existing_export_is_replaced_whole(self):
        self.write("BBS.LOG", LOG)
        self.write("out.json", b"x" * 100000)
        os.chmod(self.path("out.json"), 0o640)
        self.assertEqual(run(["--json=out.json", "BBS.LOG"], self.cwd).returncode, 0)
        raw = self.read("out.json")
        self.assertTrue(raw.endswith(b"}}\n"))
        self.assertNotIn(b"x" * 10, raw)
        self.assertEqual(os.stat(self.path("out.json")).st_mode & 0o777, 0o640)


if __name__ == "__main__":
    if not LOGTALLY or not os.access(LOGTALLY, os.X_OK):
        print(f"LOGTALLY_BIN does not name the program: {LOGTALLY!r}", file=sys.stderr)
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
