#!/usr/bin/env python3
"""How well code page detection finds the code page of real tables.

    tools/detection_check.py <ostrane> <folder>... [--verbose]

Takes every table below the folders whose code page is known (a language
driver that names one, or a .cpg file beside it) and whose texts are not all
ASCII, hides that knowledge in a copy (language driver byte 29 set to 0, no
.cpg) and converts the copy with /JSON, so that the program detects the code
page.  A table counts as

  right       when the copy gives the same JSON as the table itself (every
              text decodes to the same characters),
  wrong       when a code page was detected and some text differs,
  undetected  when none was detected and some text differs,

per code page family, judged by the plain lines (which copy undecoded texts
as stored); "typed right" counts the copies whose /JSON is the table's
(undecoded texts read as Windows-1252 included).  A copy whose detected code page changes a text that
was valid UTF-8 as stored ("made worse") is listed: there must be none.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

# Language driver bytes and their code pages (0x03: Windows ANSI, read as
# Windows-1252 unless a text is UTF-8); bytes in no row name none.
DRIVER_ROWS = {
    437: b"\x01\x09\x0B\x0D\x0F\x11\x15\x18\x19\x1B",
    850: b"\x02\x0A\x0E\x10\x12\x14\x16\x1A\x1D\x25\x37",
    620: b"\x69", 737: b"\x6A\x86", 852: b"\x1F\x22\x23\x40\x64\x87", 857: b"\x6B\x88",
    860: b"\x24", 861: b"\x67", 863: b"\x1C\x6C", 865: b"\x08\x17\x66", 866: b"\x26\x65",
    874: b"\x50\x7C", 895: b"\x68", 932: b"\x13\x7B", 936: b"\x4D\x7A", 949: b"\x4E\x79",
    950: b"\x4F\x78", 1250: b"\xC8", 1251: b"\xC9", 1252: b"\x03\x58\x59", 1253: b"\xCB",
    1254: b"\xCA", 1257: b"\xCC", 10000: b"\x04", 10006: b"\x98", 10007: b"\x96",
    10029: b"\x97",
}
DRIVER_CODE_PAGES = {byte: page for page, drivers in DRIVER_ROWS.items() for byte in drivers}
UNAVAILABLE = {620, 895, 10006}

FAMILIES = {
    "Western": ["1252", "28591", "28605", "28600", "437", "850", "860", "863", "865", "861",
                "10000"],
    "Central European": ["1250", "28592", "852", "10029", "28606"],
    "South European": ["28593"],
    "Cyrillic": ["1251", "28595", "866", "10007", "KOI8-R", "KOI8-U", "20866"],
    "Greek": ["1253", "28597", "737"],
    "Turkish": ["1254", "28599", "857"],
    "Baltic": ["1257", "28594", "28603"],
    "Hebrew": ["1255", "28598"],
    "Arabic": ["1256", "28596"],
    "Thai": ["874", "28601"],
    "Vietnamese": ["1258"],
    "CJK": ["932", "936", "949", "950", "GBK", "GB18030", "BIG5", "EUC-JP", "EUC-KR"],
    "Unicode": ["UTF-8", "UTF8", "65001"],
}

ISO_PARTS = {"8859%d" % n: str(28590 + n) for n in range(1, 17)}


def cpg_code_page(table):
    folder, name = os.path.split(table)
    base = os.path.splitext(name)[0].lower() + ".cpg"
    for entry in os.listdir(folder or "."):
        if entry.lower() == base:
            with open(os.path.join(folder, entry), "rb") as f:
                text = f.read(64).decode("latin-1").strip().upper()
            key = text.replace("ISO-", "").replace("-", "").replace(" ", "")
            return ISO_PARTS.get(key, text.replace("ANSI", "").replace("CP", "").strip())
    return None


def known_code_page(table):
    with open(table, "rb") as f:
        header = f.read(32)
    if len(header) < 32:
        return None
    cpg = cpg_code_page(table)
    if cpg:
        return cpg
    page = DRIVER_CODE_PAGES.get(header[29])
    return None if page is None or page in UNAVAILABLE else str(page)


def family_of(code_page):
    for family, members in FAMILIES.items():
        if code_page.upper() in members:
            return family
    return "other"


def run(ostrane, table, *switches):
    done = subprocess.run([ostrane, table, "-", *switches], capture_output=True,
                          env={"LC_ALL": "C", "PATH": os.environ.get("PATH", "")})
    return done.stdout, done.stderr.decode("utf-8", "replace")


def convert(ostrane, table, *switches):
    output, stderr = run(ostrane, table, "/JSON", *switches)
    lines = output.decode("utf-8").split("\n")[:-1]  # strict: must be UTF-8
    return [json.loads(line) for line in lines], stderr


def texts_of(records):
    """Every key and string value, in order."""
    for record in records:
        for key, value in record.items():
            yield key
            if isinstance(value, str):
                yield value


WINDOWS_1252_CONTROLS = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def stored_bytes(text):
    """The bytes a text of a /CODEPAGE=NONE run was stored as: a text that
    was not UTF-8 was read byte by byte as Windows-1252."""
    try:
        raw = bytes(ord(c) if ord(c) in WINDOWS_1252_CONTROLS else c.encode("cp1252")[0]
                    for c in text)
    except (UnicodeEncodeError, ValueError):
        return text.encode("utf-8")
    try:
        raw.decode("utf-8")
        return text.encode("utf-8")
    except UnicodeDecodeError:
        return raw


def hidden_copy(table, folder):
    """The table and its memo file in folder, language driver 0, no .cpg."""
    source_folder, name = os.path.split(table)
    base = os.path.splitext(name)[0].lower()
    for entry in os.listdir(source_folder or "."):
        stem, extension = os.path.splitext(entry)
        if stem.lower() == base and extension.lower() in (".dbt", ".fpt", ".smt"):
            shutil.copy(os.path.join(source_folder, entry), os.path.join(folder, entry))
    copy = os.path.join(folder, name)
    shutil.copy(table, copy)
    with open(copy, "r+b") as f:
        f.seek(29)
        f.write(b"\0")
    return copy


def detected_name(stderr):
    marker = "texts read as "
    at = stderr.find(marker)
    return stderr[at + len(marker):].split(",")[0] if at >= 0 else None


def check(ostrane, table, verbose):
    code_page = known_code_page(table)
    if code_page is None:
        return None
    truth, _ = convert(ostrane, table)
    if all(text.isascii() for text in texts_of(truth)):
        return None
    with tempfile.TemporaryDirectory() as folder:
        copy = hidden_copy(table, folder)
        detected, stderr = convert(ostrane, copy)
        stored, _ = convert(ostrane, copy, "/CODEPAGE=NONE")
        # Plain lines copy undecoded texts as stored: the same lines mean the
        # same characters from the code page alone.
        same_lines = run(ostrane, copy, "/H")[0] == run(ostrane, table, "/H")[0]
    name = detected_name(stderr)
    if same_lines:
        outcome = "right"
    else:
        outcome = "wrong" if name else "undetected"
    typed_right = detected == truth
    worse = [
        s for s, d in zip(texts_of(stored), texts_of(detected))
        if not s.isascii() and stored_bytes(s) == s.encode("utf-8") and s != d
    ]
    if verbose or worse:
        typed = "typed right" if typed_right else "typed wrong"
        print(f"{outcome:10} {code_page:>10} -> {name or '-':14} {typed:11} {table}")
    return family_of(code_page), outcome, typed_right, bool(worse)


def main():
    arguments = [a for a in sys.argv[1:] if a != "--verbose"]
    verbose = "--verbose" in sys.argv
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    ostrane, folders = arguments[0], arguments[1:]
    tables = sorted(os.path.join(root, name) for folder in folders
                    for root, _, names in os.walk(folder) for name in names
                    if name.lower().endswith(".dbf"))
    counts = {}
    worse = 0
    keys = ("right", "wrong", "undetected", "typed right")
    for table in tables:
        result = check(ostrane, table, verbose)
        if result is None:
            continue
        family, outcome, typed_right, made_worse = result
        row = counts.setdefault(family, dict.fromkeys(keys, 0))
        row[outcome] += 1
        row["typed right"] += typed_right
        worse += made_worse
    counts["all"] = {key: sum(row[key] for row in counts.values()) for key in keys}
    print(f"{'family':18} {'tables':>6} {'right':>6} {'wrong':>6} {'undetected':>10} "
          f"{'typed right':>11}")
    for family, row in sorted(counts.items(), key=lambda item: (item[0] == "all", item[0])):
        tables_in_family = row["right"] + row["wrong"] + row["undetected"]
        print(f"{family:18} {tables_in_family:6} {row['right']:6} {row['wrong']:6} "
              f"{row['undetected']:10} {row['typed right']:11}")
    total = counts["all"]
    checked = total["right"] + total["wrong"] + total["undetected"]
    if checked:
        print(f"right: {100.0 * total['right'] / checked:.1f}%; typed outputs right: "
              f"{100.0 * total['typed right'] / checked:.1f}%; made worse than as stored: {worse}")
    return 0 if worse == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
