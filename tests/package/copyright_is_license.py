#!/usr/bin/python3
"""Checks the package's copyright file: machine-readable as Debian's format says (parsed
strictly by python3-debian), with every file under LICENSE's copyright and licence.
Usage: copyright_is_license.py COPYRIGHT LICENSE"""
import re
import sys

from debian.copyright import Copyright

copyright_path, license_path = sys.argv[1:]
with open(copyright_path, encoding="utf-8") as f:
    copyright = Copyright(f, strict=True)
license = open(license_path, encoding="utf-8").read()
holders = re.search(r"^Copyright \(c\) (.+)$", license, re.M).group(1)
text = license[license.index("Permission "):].strip()

files = copyright.find_files_paragraph("usr/bin/transfer-speed")
failures = []
if files is None or files.files != ("*",):
    failures.append("no paragraph 'Files: *'")
else:
    if files.copyright != holders:
        failures.append(f"Copyright is '{files.copyright}', LICENSE says '{holders}'")
    if files.license.synopsis != "Expat":
        failures.append(f"License is '{files.license.synopsis}', not Expat (MIT's name in Debian)")
    if files.license.text.strip() != text:
        failures.append("the licence's text is not LICENSE's")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
