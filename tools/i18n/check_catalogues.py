#!/usr/bin/env python3
"""Checks that the English and German message catalogues keep the same shape.

Run from anywhere: python3 tools/i18n/check_catalogues.py [--quiet] [en.ftl de.ftl]
Exits 1 with one line per fault; prints the key count per section when clean,
unless --quiet is given. The counts are the files' own: a new message needs
no edit here, only the two catalogues holding the same keys in the same order
(the one German swap aside) under the 22 headings below.

Only the small part of Fluent syntax that the catalogues use is understood:
plain one-line messages, select expressions written over several lines, one
multi-line value, a first-line comment and group comments.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))
DEFAULT_FILES = [os.path.join(ROOT, 'cv-i18n', 'catalogues', n) for n in ('en.ftl', 'de.ftl')]

# (English heading, German heading); the order is the file order. The
# sections' message counts are read from the files, never kept here.
SECTIONS = [
    ('Modes and tools', 'Modi und Werkzeuge'),
    ('Actions (keys)', 'Aktionen (Tasten)'),
    ('Menus', 'Menüs'),
    ('Start screen and wizard', 'Startbildschirm und Assistent'),
    ('Palette', 'Palette'),
    ('Inspector', 'Eigenschaften'),
    ('Status bar, hints, problems', 'Statuszeile, Hinweise, Probleme'),
    ('Grade tool', 'Steigungswerkzeug'),
    ('Connect', 'Verbinden'),
    ('Import report', 'Importbericht'),
    ('Parts list', 'Stückliste'),
    ('Print', 'Drucken'),
    ('Settings', 'Einstellungen'),
    ('Assistant', 'Assistant'),
    ('Levels', 'Levels'),
    ('Edits (undo steps)', 'Edits (undo steps)'),
    ('Buildings (kits)', 'Buildings (kits)'),
    ('Signals', 'Signals'),
    ('Run mode', 'Run mode'),
    ('Files and connections', 'Files and connections'),
    ('The module inspector', 'The module inspector'),
    ('The car system (cars_ui)', 'The car system (cars_ui)'),
]

FIRST_LINE = {'en': '# Corvane — English', 'de': '# Corvane — Deutsch ('}
# The one place where the German file orders two keys the other way round.
DE_SWAP = ('car-state-held', 'car-state-following')

KEY = re.compile(r'[a-z][a-z0-9_]*(?:-[a-z0-9_]+)*')
MESSAGE = re.compile(r'(' + KEY.pattern + r') = (.+)')
SELECT_OPEN = re.compile(r'\{ \$([a-z_]+) ->$')
VARIANT = re.compile(r'    \[([A-Za-z0-9_]+)\] (.+)')
DEFAULT = re.compile(r'   \*\[([A-Za-z0-9_]+)\] (.+)')
PLACEABLE = re.compile(r'\{([^{}]*)\}')
VARIABLE = re.compile(r'\$([a-z_]+)')


class Message:
    def __init__(self, key, line):
        self.key = key
        self.line = line
        self.args = set()
        self.selects = []  # per select: (variable, [variant keys], default key)
        self.text = []     # the value's lines, for comparing texts
        self.unspaced = 0  # variable placeables written without inner spaces


def check_placeables(path, lineno, text, msg, faults):
    """Checks the placeables of one line of text (not a select opener)."""
    depth = 0
    for ch in text:
        depth += ch == '{'
        depth -= ch == '}'
        if depth < 0 or depth > 1:
            faults.append(f'{path}:{lineno}: unbalanced or nested braces')
            return
    if depth:
        faults.append(f'{path}:{lineno}: unbalanced braces')
        return
    for inner in PLACEABLE.findall(text):
        if inner in ('""', '" "'):
            continue
        m = re.fullmatch(r'( ?)\$([a-z_]+)( ?)', inner)
        if not m:
            faults.append(f'{path}:{lineno}: placeable {{{inner}}} is neither a variable nor "" nor " "')
            continue
        if m.group(1) != m.group(3):
            faults.append(f'{path}:{lineno}: placeable {{{inner}}} has a space on one side only')
        elif not m.group(1):
            msg.unspaced += 1
        msg.args.add(m.group(2))
    if '...' in text:
        faults.append(f'{path}:{lineno}: three points where the ellipsis "…" belongs')


def read_catalogue(path, lang, faults):
    raw = open(path, 'rb').read()
    if raw.startswith(b'\xef\xbb\xbf'):
        faults.append(f'{path}: starts with a byte-order mark')
        raw = raw[3:]
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError as e:
        faults.append(f'{path}: not UTF-8 ({e})')
        return [], []
    if not text.endswith('\r\n'):
        faults.append(f'{path}: the last line does not end in CR LF')
    lines = text.split('\r\n')
    if lines and lines[-1] == '':
        lines.pop()
    for i, ln in enumerate(lines, 1):
        if '\r' in ln or '\n' in ln:
            faults.append(f'{path}:{i}: a lone CR or LF (every line ends in CR LF)')
        if ln != ln.rstrip():
            faults.append(f'{path}:{i}: white space at the end of the line')
        if '\t' in ln:
            faults.append(f'{path}:{i}: a tab')

    if not lines or not lines[0].startswith(FIRST_LINE[lang]):
        faults.append(f'{path}:1: the first line must begin "{FIRST_LINE[lang]}"')
    if lang == 'de' and lines and not lines[0].endswith(')'):
        faults.append(f'{path}:1: the note on the translation stands in parentheses')
    if len(lines) < 2 or lines[1] != '':
        faults.append(f'{path}:2: line 2 must be empty')

    sections = []  # (heading, [Message])
    i = 2
    n = len(lines)
    while i < n:
        ln = lines[i]
        lineno = i + 1
        if ln.startswith('## '):
            if sections and (i < 1 or lines[i - 1] != ''):
                faults.append(f'{path}:{lineno}: no empty line before the group comment')
            sections.append((ln[3:], []))
            i += 1
            continue
        if ln == '':
            if i + 1 >= n or not lines[i + 1].startswith('## '):
                faults.append(f'{path}:{lineno}: an empty line that does not come before a group comment')
            i += 1
            continue
        if ln.startswith('#'):
            faults.append(f'{path}:{lineno}: a comment other than a group comment')
            i += 1
            continue
        m = MESSAGE.fullmatch(ln)
        if not m:
            faults.append(f'{path}:{lineno}: not a message ("key = value"): {ln[:60]}')
            i += 1
            continue
        if not sections:
            faults.append(f'{path}:{lineno}: a message before the first group comment')
            sections.append(('', []))
        msg = Message(m.group(1), lineno)
        sections[-1][1].append(msg)
        value = m.group(2)
        i += 1
        sel = SELECT_OPEN.search(value)
        if sel:
            # A message may hold several select expressions one after another
            # (a count of sheets beside a count of pieces), none inside another.
            before, at = value[:sel.start()], lineno
            while sel:
                check_placeables(path, at, before, msg, faults)
                msg.text.append(before)
                var = sel.group(1)
                msg.args.add(var)
                variants, default = [], None
                while i < n and not lines[i].startswith('}'):
                    vl = lines[i]
                    vm = VARIANT.fullmatch(vl)
                    dm = DEFAULT.fullmatch(vl)
                    if vm and default is None:
                        key, vtext = vm.groups()
                    elif dm and default is None:
                        key, vtext = dm.groups()
                        default = key
                    else:
                        faults.append(f'{path}:{i + 1}: {msg.key}: not a variant ("    [key] text", the default last as "   *[other] text")')
                        i += 1
                        continue
                    if key in variants:
                        faults.append(f'{path}:{i + 1}: {msg.key}: variant [{key}] twice')
                    variants.append(key)
                    check_placeables(path, i + 1, vtext, msg, faults)
                    msg.text.append(f'[{key}] {vtext}')
                    i += 1
                if i >= n:
                    faults.append(f'{path}:{lineno}: {msg.key}: the select expression is not closed')
                    break
                if default != 'other':
                    faults.append(f'{path}:{lineno}: {msg.key}: the default variant must be *[other]')
                msg.selects.append((var, variants, default))
                rest = lines[i][1:]
                at = i + 1
                i += 1
                sel = SELECT_OPEN.search(rest)
                if sel:
                    msg.text.append('}')
                    before = rest[:sel.start()]
                else:
                    check_placeables(path, at, rest, msg, faults)
                    msg.text.append('}' + rest)
            if i >= n and sel:
                break
            continue
        check_placeables(path, lineno, value, msg, faults)
        msg.text.append(value)
        # Continuation lines: indented, with single empty lines between paragraphs.
        while i < n:
            if lines[i].startswith('    '):
                cont = lines[i][4:]
                if cont[:1] in ('[', '*', '.', '}', ' '):
                    faults.append(f'{path}:{i + 1}: {msg.key}: a continuation line may not begin with {cont[:1]!r}')
                check_placeables(path, i + 1, cont, msg, faults)
                msg.text.append(cont)
                i += 1
            elif lines[i] == '' and i + 1 < n and lines[i + 1].startswith('    '):
                msg.text.append('')
                i += 1
            else:
                break
    return sections, lines


def main(argv):
    args = argv[1:]
    quiet = '--quiet' in args
    args = [a for a in args if a != '--quiet']
    paths = args or DEFAULT_FILES
    if len(paths) != 2:
        print('usage: check_catalogues.py [--quiet] [en.ftl de.ftl]', file=sys.stderr)
        return 2
    faults = []
    cats = {}
    for lang, path in zip(('en', 'de'), paths):
        cats[lang] = read_catalogue(path, lang, faults)

    for lang, path in zip(('en', 'de'), paths):
        sections, _ = cats[lang]
        headings = [h for h, _ in sections]
        want = [s[0] if lang == 'en' else s[1] for s in SECTIONS]
        if headings != want:
            for k, (got, exp) in enumerate(zip(headings, want), 1):
                if got != exp:
                    faults.append(f'{path}: section {k} is headed "{got}", expected "{exp}"')
            if len(headings) != len(want):
                faults.append(f'{path}: {len(headings)} sections, expected {len(want)}')
        seen = {}
        for k, (h, msgs) in enumerate(sections, 1):
            if not msgs:
                faults.append(f'{path}: section {k} "{h}" holds no message')
            for m in msgs:
                if m.key in seen:
                    faults.append(f'{path}:{m.line}: {m.key} defined twice (first on line {seen[m.key]})')
                seen[m.key] = m.line

    en_secs, _ = cats['en']
    de_secs, _ = cats['de']
    for k, (es, ds) in enumerate(zip(en_secs, de_secs), 1):
        ek = [m.key for m in es[1]]
        dk = [m.key for m in ds[1]]
        if DE_SWAP[0] in ek and DE_SWAP[1] in ek:
            a, b = ek.index(DE_SWAP[0]), ek.index(DE_SWAP[1])
            if b == a + 1:
                ek[a], ek[b] = ek[b], ek[a]
            else:
                faults.append(f'{paths[0]}: {DE_SWAP[1]} must directly follow {DE_SWAP[0]}')
        if ek != dk:
            for pos, (x, y) in enumerate(zip(ek, dk)):
                if x != y:
                    faults.append(f'section {k}: key {pos + 1} is {x} in English but {y} in German')
                    break
            if len(ek) != len(dk):
                faults.append(f'section {k}: {len(ek)} English keys, {len(dk)} German keys')
        dmap = {m.key: m for m in ds[1]}
        for em in es[1]:
            dm = dmap.get(em.key)
            if dm is None:
                continue
            if em.args != dm.args:
                faults.append(f'{em.key}: arguments {sorted(em.args)} in English, {sorted(dm.args)} in German')
            if em.selects != dm.selects:
                faults.append(f'{em.key}: select expressions differ: {em.selects} in English, {dm.selects} in German')

    if faults:
        for f in faults:
            print(f)
        print(f'{len(faults)} faults', file=sys.stderr)
        return 1

    if quiet:
        return 0
    same = sum(1 for es, ds in zip(en_secs, de_secs)
               for em, dm in zip(sorted(es[1], key=lambda m: m.key), sorted(ds[1], key=lambda m: m.key))
               if em.text == dm.text)
    total = sum(len(s[1]) for s in en_secs)
    with_args = sum(1 for s in en_secs for m in s[1] if m.args)
    with_select = sum(1 for s in en_secs for m in s[1] if m.selects)
    unspaced = sum(1 for s in en_secs for m in s[1] if m.unspaced)
    for k, (h, msgs) in enumerate(en_secs, 1):
        print(f'{k:2} {len(msgs):4}  {h}')
    print(f'{total} messages in each catalogue; {with_args} take arguments, {with_select} with a select '
          f'expression; {unspaced} with unspaced placeables; {same} German texts equal to the English')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
