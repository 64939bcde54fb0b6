#!/usr/bin/python3
"""The HTML export of the real binary in headless Chromium through its WebDriver: the table's
rows are the run's stations, each chart has its bars in the right order with the right labels,
the page logs no console error and loads nothing, with scripts on and with scripts off; it
follows the reader's dark scheme, fits a phone's width and drops its scrolling on paper. Two
runs: a merged month of 27 stations (so each chart shows 20), and the log pass of the CSV and
JSON test, with fewer stations than bars, a double quote, a comma, control bytes and negative
minutes. The JSON export of the same run is the table the page is held against (the CSV and
JSON test reads that back against the table itself). A screenshot of the month's page is kept
in the build folder.

Run by CTest: LOGTALLY_BIN names the program, EXPORTS_ARTIFACTS the folder for the picture."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import exports_test  # the log pass with the hostile call signs

LOGTALLY = os.environ.get("LOGTALLY_BIN", "")
ARTIFACTS = os.environ.get("EXPORTS_ARTIFACTS", "")
KEYS = ["conn", "rej_dl", "hrs", "mns", "st", "sp", "sb", "fwd_ul", "killed", "kt"]
CHROMEDRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    SELENIUM_MISSING = ""
except ImportError as e:  # reported by every test as what is missing
    SELENIUM_MISSING = f"python3-selenium is missing ({e}); run tools/install-deps"


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# A month of a small BBS: 27 stations, so that the charts show 20 of them; equal connects and
# equal times to test the order of ties; a negative count and negative minutes; and call signs
# that must stay text: markup, an ampersand and an apostrophe, code page 437 bytes.
STATIONS = [
    (b"W1AW", 31, 12, 5), (b"KA1XYZ-15", 12, 3, 40), (b"N0CALL", 9, 1, 5),
    (b"DL1ABC", 27, 9, 30), (b"G4XYZ", 12, 4, 0), (b"VK2ABC", 4, 0, 45),
    (b"JA1AAA", 18, 6, 15), (b"<script>", 22, 7, 20), (b"F5ZZZ", 7, 2, 30),
    (b"EA3QQ", 12, 4, 0), (b"OH2BH", 15, 5, 10), (b"PA0XYZ", 3, 0, 55),
    (b"SM5AAA", 19, 5, 50), (b"ON4UN", 25, 8, 0), (b"I2ABC", 6, 1, 30),
    (b"OK1DX", 11, 3, 5), (b"SP9XX", 2, 0, 20), (b"HA5KDQ", 14, 4, 45),
    (b"A&B'C", 8, 2, 0), (b"LZ2BB", 10, 3, 0), (b"UA3XYZ", 5, 1, 0),
    (b"\x80\x81\xe1\xb0", 16, 5, 25), (b"YU1AA", 1, 0, 10), (b"CT1XX", 13, 4, 30),
    (b"EI7AB", -2, 0, -15), (b"OZ1ABC", 0, 0, 0), (b"HB9XY", 21, 6, 55),
]


def data_file():
    lines = [b'"START"']
    totals = [0.0] * 10
    for i, (call, conn, hrs, mns) in enumerate(STATIONS):
        values = [conn, i % 4, hrs, mns, i % 3, i % 2, i % 5, (i * 7) % 11, i % 2, (i * 3) % 7]
        totals = [t + v for t, v in zip(totals, values)]
        lines.append(b'"' + call + b'",' + ",".join(str(v) for v in values).encode())
    totals[2] += totals[3] // 60
    totals[3] %= 60
    lines.append(b'"END",' + ",".join(str(int(v)) for v in totals).encode())
    return b"".join(line + b"\r\n" for line in lines)


def top(stations, value_of):
    """At most 20 rows, the largest first, ties in table order (sorted() is stable)."""
    order = sorted(range(len(stations)), key=lambda i: -value_of(stations[i]))
    return [stations[i] for i in order[:20]]


def hours(station):
    return float(station["hrs"]) + float(station["mns"]) / 60.0


def make_driver(scripts: bool, width=1100, height=1600):
    options = webdriver.ChromeOptions()
    options.add_argument("--headless=new")
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument(f"--window-size={width},{height}")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    if not scripts:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def text_of(element):
    return element.get_property("textContent")


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.pages = {"month": cls.export(["-m", "MONTH.DAT"], "MONTH.DAT", data_file()),
                     "log": cls.export(["BBS.LOG"], "BBS.LOG", exports_test.LOG)}

    @classmethod
    def export(cls, arguments, name, data):
        """The page and the JSON of one run: its URL, stations and totals."""
        cwd = os.path.join(cls.dir.name, name + ".run")
        os.mkdir(cwd)
        with open(os.path.join(cwd, name), "wb") as f:
            f.write(data)
        result = subprocess.run([LOGTALLY, "--html=page.html", "--json=page.json"] + arguments,
                                cwd=cwd, capture_output=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"logtally failed: {result.stderr!r}")
        with open(os.path.join(cwd, "page.json"), "rb") as f:
            document = json.loads(f.read().decode("utf-8"))
        return ("file://" + os.path.join(cwd, "page.html"), document["stations"],
                document["totals"])

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def checkScripts(self, driver, on: bool):
        """That the driver's scripts setting holds: a page's script renames it only when on."""
        driver.get("data:text/html,<title>off</title><script>document.title='on'</script>")
        self.assertEqual(driver.title, "on" if on else "off")

    def checkPages(self, driver):
        self.checkPage(driver, *self.pages["month"])
        self.assertIn("<SCRIPT>", [s["call"] for s in self.pages["month"][1]])
        # Fewer stations than bars; a double quote, a comma, control bytes; negative minutes.
        self.checkPage(driver, *self.pages["log"])
        self.assertIn('"A,B<>', [s["call"] for s in self.pages["log"][1]])

    def checkPage(self, driver, page, stations, totals):
        driver.get(page)

        rows = driver.find_elements(By.CSS_SELECTOR, "#stations tbody tr")
        self.assertEqual(len(rows), len(stations))
        for row, station in zip(rows, stations):
            cells = [text_of(c) for c in row.find_elements(By.CSS_SELECTOR, "th, td")]
            self.assertEqual(cells[0], station["call"])
            self.assertEqual([f32(float(c)) for c in cells[1:]],
                             [f32(float(station[k])) for k in KEYS], station["call"])
            self.assertEqual(row.find_elements(By.CSS_SELECTOR, "td")[0]
                             .value_of_css_property("text-align"), "right")
        footer = driver.find_elements(By.CSS_SELECTOR, "#stations tfoot tr > *")
        self.assertEqual(text_of(footer[0]), "TOTALS")
        self.assertEqual([f32(float(text_of(c))) for c in footer[1:]],
                         [f32(float(totals[k])) for k in KEYS])
        self.assertEqual(driver.find_elements(By.TAG_NAME, "script"), [])

        for chart, value_of, label in (
                ("by-connects", lambda s: float(s["conn"]), lambda s: str(s["conn"])),
                ("by-connect-time", hours, lambda s: f"{hours(s):.2f} h")):
            expected = top(stations, value_of)
            bars = driver.find_elements(By.CSS_SELECTOR, f"svg#{chart} g.bar")
            self.assertEqual(len(bars), min(20, len(stations)), chart)
            got = [(text_of(b.find_element(By.CSS_SELECTOR, "text.call")),
                    text_of(b.find_element(By.CSS_SELECTOR, "text.value"))) for b in bars]
            self.assertEqual(got, [(s["call"], label(s)) for s in expected], chart)
            widths = [float(b.find_element(By.TAG_NAME, "rect").get_attribute("width"))
                      for b in bars]
            largest = value_of(expected[0])
            for width, station in zip(widths, expected):
                # A negative value is a bar of no length; its value is still shown.
                self.assertAlmostEqual(width, max(0.0, value_of(station)) / largest * 220,
                                       delta=0.06, msg=station["call"])
            # A drawn bar really is on the screen, the longest the widest.
            first = bars[0].find_element(By.TAG_NAME, "rect").size["width"]
            self.assertGreater(first, 100)

        # Nothing points out of the file.
        for element in driver.find_elements(By.CSS_SELECTOR, "[src], [href]"):
            for attribute in ("src", "href"):
                value = element.get_dom_attribute(attribute)
                if value is not None:
                    self.assertNotIn("//", value, attribute)
        errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_page_with_scripts_on(self):
        driver = make_driver(scripts=True)
        try:
            self.checkScripts(driver, on=True)
            self.checkPages(driver)
            driver.get(self.pages["month"][0])
            if ARTIFACTS:
                os.makedirs(ARTIFACTS, exist_ok=True)
                self.assertTrue(driver.save_screenshot(os.path.join(ARTIFACTS, "export-page.png")))
        finally:
            driver.quit()

    def test_page_with_scripts_off(self):
        driver = make_driver(scripts=False)
        try:
            self.checkScripts(driver, on=False)
            self.checkPages(driver)
        finally:
            driver.quit()

    def test_dark_scheme_phone_width_and_paper(self):
        driver = make_driver(scripts=True, width=390, height=844)
        try:
            driver.get(self.pages["month"][0])
            background = lambda: driver.find_element(By.TAG_NAME, "body") \
                .value_of_css_property("background-color")
            light = background()
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            dark = background()
            self.assertNotEqual(light, dark)
            self.assertEqual(light, "rgba(255, 255, 255, 1)")
            # The page never scrolls sideways on a phone: the wide table scrolls in its box.
            self.assertLessEqual(driver.execute_script(
                "return document.documentElement.scrollWidth"), driver.execute_script(
                "return document.documentElement.clientWidth"))
            wide = driver.find_element(By.CSS_SELECTOR, ".wide")
            self.assertEqual(wide.value_of_css_property("overflow-x"), "auto")
            # On paper: light colours whatever the scheme, and the whole table, unscrolled.
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "media": "print",
                "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            self.assertEqual(background(), light)
            self.assertEqual(wide.value_of_css_property("overflow-x"), "visible")
        finally:
            driver.quit()


def missing_part():
    for what, present in (
            (SELENIUM_MISSING, not SELENIUM_MISSING),
            ("chromium is missing; run tools/install-deps", shutil.which("chromium")),
            ("chromium-driver is missing; run tools/install-deps",
             os.access(CHROMEDRIVER, os.X_OK)),
            (f"LOGTALLY_BIN does not name the program: {LOGTALLY!r}",
             LOGTALLY and os.access(LOGTALLY, os.X_OK))):
        if not present:
            return what
    return ""


if __name__ == "__main__":
    if missing_part():
        print(missing_part(), file=sys.stderr)  # one line, and the test fails
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
