#!/usr/bin/env python3
"""Writes the ready translations out of translations/*.ini (UTF-8).

The applier reads Language.ini with the system's ANSI code page, so each
section is written in the code page of its language. Two files come out:

  samples/package/Language.ini        every translation, each in its code page
  builder/init/language_table.inc     the same bytes, for `init` to write

and builder/lint/english_texts.inc, the English table taken from the
applier's resources: every looked-up text and every control with a text, the
numbers a translation must cover and the placeholders it must keep.

--check compares instead of writing, and fails when a file is stale or a
translation misses a number of the English table or has one it lacks.
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# The language identifier of each section and the ANSI code page Windows
# uses for it. The builder's lint holds the same table.
CODE_PAGES = {
    0x0407: 1252, 0x040C: 1252, 0x0C0A: 1252, 0x0410: 1252, 0x0416: 1252,
    0x0413: 1252, 0x0415: 1250, 0x0419: 1251, 0x041F: 1254, 0x0411: 932,
    0x0804: 936, 0x0412: 949,
}

# The About box's product name and version read the same in every language.
NOT_TRANSLATED = {350, 351}
# The buttons the dialog templates name by the platform's numbers.
PLATFORM_IDS = {"IDOK": 1, "IDCANCEL": 2}


def read_defines(path):
    defines = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        m = re.match(r'#define\s+(\w+)\s+(.+?)\s*$', line)
        if m:
            defines[m.group(1)] = m.group(2)
    return defines


def english_table():
    """Number -> English text as the resources write it ("\\n" escapes)."""
    numbers = {k: int(v) for k, v in read_defines(ROOT / "applier/resources/resource.h").items()
               if v.isdigit()}
    numbers.update(PLATFORM_IDS)
    strings = {}
    for header in ("format/log_texts.h", "format/file_names.h"):
        for k, v in read_defines(ROOT / header).items():
            if v.startswith('"'):
                strings[k] = v[1:-1]
    table = {}
    in_strings = False
    for line in (ROOT / "applier/resources/applier.rc").read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line == "STRINGTABLE":
            in_strings = True
            continue
        if in_strings:
            if line == "END":
                in_strings = False
                continue
            m = re.match(r'(\w+)\s+(?:"((?:[^"\\]|\\.)*)"|(\w+))$', line)
            if not m:
                continue
            number = numbers[m.group(1)]
            text = m.group(2) if m.group(2) is not None else strings[m.group(3)]
            # File names are read directly and never translated.
            if number >= 200:
                table[number] = text
            continue
        m = re.match(r'(?:CONTROL|LTEXT|RTEXT|CTEXT|PUSHBUTTON|DEFPUSHBUTTON)\s+'
                     r'"((?:[^"\\]|\\.)*)"\s*,\s*(\w+)', line)
        if m and m.group(1) and m.group(2) in numbers:
            number = numbers[m.group(2)]
            if number not in NOT_TRANSLATED:
                table[number] = m.group(1)
    return table


def read_translation(path):
    """The one section of a translation file: (identifier, {number: text})."""
    section = None
    texts = {}
    for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith(";"):
            continue
        m = re.match(r'\[\$([0-9A-F]{4})\]$', line)
        if m:
            if section is not None:
                sys.exit(f"{path}:{n}: one language a file")
            section = int(m.group(1), 16)
            continue
        m = re.match(r'ID(\d+)=(.*)$', line)
        if not m or section is None:
            sys.exit(f"{path}:{n}: not a key of the language section")
        texts[int(m.group(1))] = m.group(2)
    if section not in CODE_PAGES:
        sys.exit(f"{path}: no code page known for language {section:04X}")
    return section, texts


PLACEHOLDER = re.compile(r'%[0-9a-z]')


def check_translation(path, texts, english):
    problems = []
    for number in sorted(set(english) - set(texts)):
        problems.append(f"{path.name}: ID{number} missing")
    for number in sorted(set(texts) - set(english)):
        problems.append(f"{path.name}: ID{number} is no text or control of the applier")
    for number, text in texts.items():
        if number in english and sorted(set(PLACEHOLDER.findall(text))) != \
                sorted(set(PLACEHOLDER.findall(english[number]))):
            problems.append(f"{path.name}: ID{number} does not keep the placeholders of "
                            f"\"{english[number]}\"")
    return problems


def language_table(translations):
    out = bytearray()
    out += (b"; Translations of the applier's texts and controls. Each section is\r\n"
            b"; \"$\" and a language identifier, and is written in the ANSI code page\r\n"
            b"; of its language; keys are \"ID\" and a text or control number.\r\n")
    for path, section, texts in translations:
        code_page = CODE_PAGES[section]
        comment = path.read_text(encoding="utf-8").splitlines()[0]
        out += b"\r\n" + comment.encode("ascii") + b"\r\n"
        out += f"[${section:04X}]\r\n".encode("ascii")
        codec = f"cp{code_page}"
        for number in sorted(texts):
            try:
                out += f"ID{number}=".encode("ascii") + texts[number].encode(codec) + b"\r\n"
            except UnicodeEncodeError as e:
                sys.exit(f"{path.name}: ID{number} has a character code page {code_page} "
                         f"lacks: {e.object[e.start:e.end]!r}")
    return bytes(out)


def c_bytes(data):
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    return "\n".join(lines)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


GENERATED = "// Written by tools/make_language_table.py from {}; do not edit.\n"


def outputs():
    english = english_table()
    translations = []
    problems = []
    for path in sorted((ROOT / "translations").glob("*.ini")):
        section, texts = read_translation(path)
        problems += check_translation(path, texts, english)
        translations.append((path, section, texts))
    if problems:
        sys.exit("\n".join(problems))
    table = language_table(translations)
    inc = GENERATED.format("translations/*.ini") + c_bytes(table) + "\n"
    texts = GENERATED.format("applier/resources") + "\n".join(
        f"    {{{number}, {c_string(text)}}}," for number, text in sorted(english.items())) + "\n"
    return {
        ROOT / "samples/package/Language.ini": table,
        ROOT / "builder/init/language_table.inc": inc.encode("ascii"),
        ROOT / "builder/lint/english_texts.inc": texts.encode("ascii"),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="fail when a written file differs from what it would be")
    args = parser.parse_args()
    stale = []
    for path, data in outputs().items():
        if args.check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(str(path.relative_to(ROOT)))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    if stale:
        sys.exit("stale, run tools/make_language_table.py: " + ", ".join(stale))


if __name__ == "__main__":
    main()
