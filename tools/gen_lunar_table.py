#!/usr/bin/env python3
"""Writes engine/data/lunartable.cpp, the lunar year words 1899 to 2100.

One word per lunar year: bits 0-7 the solar date of the new-year day as
month * 100 + day, bits 8-11 the month after which the leap month comes
(0: none), bits 12-15 set when the leap month has 30 days, bits 16-27 the month
lengths with month 1 in bit 27 down to month 12 in bit 16 (set: 30 days).

The words are derived from published calendar data: Debian's python3-lunardate
for the lunar years 1900 to 2099, every month boundary of 1900 to 2049
cross-checked with Debian's lunar program (whose range ends with the solar year 2049). The engine's original words (below)
stay wherever the sources agree with them or do not reach (1899 and 2100).

    apt-get install python3-lunardate lunar
    /usr/bin/python3 tools/gen_lunar_table.py

The years whose word changed are listed on standard output.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys

try:
    from lunardate import LunarDate
except ImportError:
    # A python outside Debian's (pyenv, venv) does not see the Debian package.
    sys.path.append("/usr/lib/python3/dist-packages")
    from lunardate import LunarDate

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "engine", "data", "lunartable.cpp")

FIRST_WORD_YEAR = 1899
LAST_WORD_YEAR = 2100
ORIGINAL_WORDS = """
0AB500D2
04BD0883 04AE00DB 0A5700D0 054D0581 0D2600D8 0D9500CC 0655147D 056A00D5 09AD00CA 055D027A
04AE00D2 0A5B0682 0A4D00DA 0D2500CE 0D25157E 0B5500D6 056A00CC 0ADA027B 095B00D3 049717C9
049B00DC 0A4B00D0 0B4B0580 06A500D8 06D400CD 0AB5147C 02B600D5 095700CA 052F027B 049700D2
06560682 0D4A00D9 0EA500CE 06A9157E 05AD00D6 02B600CC 086E137C 092E00D3 0C8D1783 0C9500DB
0D4A00D0 0D8A167F 0B5500D7 056A00CD 0A5B147D 025D00D5 092D00CA 0D2B027A 0A9500D2 0B550781
06CA00D9 0B5500CE 0535157F 04DA00D6 0A5B00CB 0457037C 052B00D4 0A9A0883 0E9500DA 06AA00D0
0AEA0680 0AB500D7 04B600CD 0AAE047D 0A5700D5 052600CA 0F260379 0D9500D1 05B50782 056A00D9
096D00CE 04DD057F 04AD00D7 0A4D00CB 0D4D047B 0D2500D3 0D550883 0B5400DA 0B6A00CF 095A1680
095B00D8 049B00CD 0A97047D 0A4B00D5 0B270ACA 06A500DC 06D400D1 0AF40681 0AB600D9 093700CE
04AF057F 049700D7 064B00CC 074A037B 0EA500D2 06B50883 05AC00DB 0AB600CF 096D0580 092E00D8
0C9600CD 0D95047C 0D4A00D4 0DA500C9 0755027A 056A00D1 0ABB0781 025D00DA 092D00CF 0CAB057E
0A9500D6 0B4A00CB 0BAA047B 0B5500D2 055D0983 04BA00DB 0A5B00D0 05171680 052B00D8 0A9300CD
0795047D 06AA00D4 0AD500C9 05B5027A 04B600D2 096E0681 0A4E00D9 0D2600CE 0EA6057E 0D5300D5
05AA00CB 076A037B 096D00D3 04AB0B83 04AD00DB 0A4D00D0 0D0B1680 0D2500D7 0D5200CC 0DD4057C
0B5A00D4 056D00C9 055B027A 049B00D2 0A570782 0A4B00D9 0AA500CE 0B25157E 06D200D6 0ADA00CA
04B6137B 093700D3 049F08C9 049700DB 064B00D0 068A1680 0EA500D7 06AA00CC 0A6C147C 0AAE00D4
092E00CA 0D2E0379 0C9600D1 0D550781 0D4A00D9 0DA400CD 05D5057E 056A00D6 0A6C00CB 055D047B
052D00D3 0A9B0883 0A9500DB 0B4A00CF 0B6A067F 0AD500D7 055A00CD 0ABA047C 0A5A00D4 052B00CA
0B27037A 069300D1 07330781 06AA00D9 0AD500CE 04B5157E 04B600D6 0A5700CB 054E047C 0D1600D2
0E960882 0D5200DA 0DAA00CF 06AA167F 056D00D7 04AE00CD 0A9D047D 0A2D00D4 0D1500C9 0F250279
0D5200D1
""".split()

FIRST_DERIVED_YEAR = 1900
LAST_DERIVED_YEAR = 2099
LAST_CHECKED_YEAR = 2049


def months_of(year):
    """(month, leap, first solar day, days) of each month of a lunar year, in order."""
    months = []
    for month in range(1, 13):
        for leap in (False, True):
            try:
                start = LunarDate(year, month, 1, leap).toSolarDate()
            except ValueError:
                continue
            try:
                LunarDate(year, month, 30, leap).toSolarDate()
                days = 30
            except ValueError:
                days = 29
            months.append((month, leap, start, days))
    return months


def word_of(months):
    new_year = months[0][2]
    assert 121 <= new_year.month * 100 + new_year.day <= 220, new_year
    word = new_year.month * 100 + new_year.day
    for month, leap, _, days in months:
        if leap:
            assert 1 <= month <= 12
            word |= month << 8
            if days == 30:
                word |= 1 << 12
        elif days == 30:
            word |= 1 << (28 - month)
    return word


def lunar_program_date(solar):
    """(year, month, leap, day) that Debian's lunar program gives for a solar date."""
    out = subprocess.run(["lunar", str(solar.year), str(solar.month), str(solar.day)],
                         capture_output=True, text=True, check=True).stdout
    found = re.search(r"^Lunar : (\d+)\.(\d+)(Leap)?\.(\d+)\.", out, re.M)
    assert found, out
    return int(found.group(1)), int(found.group(2)), bool(found.group(3)), int(found.group(4))


def cross_check(year, months, next_new_year):
    """Every month boundary of the year as the lunar program sees it."""
    for i, (month, leap, start, days) in enumerate(months):
        end = months[i + 1][2] if i + 1 < len(months) else next_new_year
        assert (start + datetime.timedelta(days=days)) == end, (year, month, leap)
        got = lunar_program_date(start)
        assert got == (year, month, leap, 1), ("lunar disagrees", year, month, leap, got)
        last = end - datetime.timedelta(days=1)
        if last.year > LAST_CHECKED_YEAR:
            continue  # beyond the lunar program's range
        got = lunar_program_date(last)
        assert got == (year, month, leap, days), ("lunar disagrees", year, month, leap, got)


def main():
    words = [int(w, 16) for w in ORIGINAL_WORDS]
    assert FIRST_WORD_YEAR + len(words) - 1 == LAST_WORD_YEAR
    check = shutil.which("lunar") is not None
    if not check:
        print("warning: the lunar program is missing, nothing is cross-checked", file=sys.stderr)

    changed = []
    for year in range(FIRST_DERIVED_YEAR, LAST_DERIVED_YEAR + 1):
        months = months_of(year)
        word = word_of(months)
        if check and year <= LAST_CHECKED_YEAR:
            cross_check(year, months, LunarDate(year + 1, 1, 1).toSolarDate())
        index = year - FIRST_WORD_YEAR
        if word != words[index]:
            changed.append((year, words[index], word))
            words[index] = word

    # The next year's new-year day must follow the last month directly, also
    # where the sources do not reach.
    for year in range(FIRST_WORD_YEAR, LAST_WORD_YEAR):
        word, following = words[year - FIRST_WORD_YEAR], words[year + 1 - FIRST_WORD_YEAR]
        days = sum(30 if word & (1 << (28 - m)) else 29 for m in range(1, 13))
        if word & 0xF00:
            days += 30 if word & 0xF000 else 29
        start = datetime.date(year, (word & 0xFF) // 100, (word & 0xFF) % 100)
        next_start = datetime.date(year + 1, (following & 0xFF) // 100, (following & 0xFF) % 100)
        assert start + datetime.timedelta(days=days) == next_start, year

    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("// Generated by tools/gen_lunar_table.py from published calendar data. Do not edit.\n")
        f.write('#include "data/lunartable.h"\n\n// clang-format off\n')
        f.write("const quint32 LunarTable::words[] = {\n")
        f.write("    0x%08X, // %d\n" % (words[0], FIRST_WORD_YEAR))
        for first in range(FIRST_WORD_YEAR + 1, LAST_WORD_YEAR + 1, 10):
            row = words[first - FIRST_WORD_YEAR:first - FIRST_WORD_YEAR + 10]
            f.write("    %s // %d\n" % (" ".join("0x%08X," % w for w in row), first))
        f.write("};\n// clang-format on\n")
    print("%s: %d years" % (OUTPUT, len(words)))
    for year, old, new in changed:
        print("changed %d: %08X -> %08X" % (year, old, new))


if __name__ == "__main__":
    main()
