#!/usr/bin/env python3
"""Moves the messages of sections beyond the catalogues' 22 into the 22.

Run from anywhere: python3 tools/i18n/fold_sections.py [en.ftl de.ftl]

Each message of a section whose heading is not one of the 22 goes to the end
of the section its key's prefix names (PLACES, the first prefix that fits),
in the order it stood, in both catalogues alike; the extra sections' group
comments go. A catalogue with only the 22 sections is left as it is, so the
script can run again after messages were added to an extra section. A key
that no prefix places stops the script before anything is written.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import check_catalogues  # noqa: E402  (the headings and the files' form)

# (key prefix, English heading of the section it joins); the first that fits.
PLACES = [
    ('dlg-', 'Menus'),                      # beside the save question's dlg- keys
    ('rules-', 'Menus'),                    # the design rules window's
    ('warn-', 'Edits (undo steps)'),        # what an edit warns of
    ('prob-', 'Status bar, hints, problems'),
    # The Orvinta link, the blocks and the trains: run mode's.
    ('ov-', 'Run mode'),
    ('dev-ov-', 'Run mode'),
    ('dev-block', 'Run mode'),
    ('dev-propose-blocks', 'Run mode'),
    ('dev-make-block', 'Run mode'),
    ('dev-section-block', 'Run mode'),
    ('dev-section-no-block', 'Run mode'),
    ('dev-trains', 'Run mode'),
    ('dev-vehicle', 'Run mode'),
    ('dev-consist', 'Run mode'),
    ('dev-placement', 'Run mode'),
    ('dev-place-', 'Run mode'),
    ('dev-loco-', 'Run mode'),
    ('dev-bodies', 'Run mode'),
    ('dev-detected', 'Run mode'),
    ('dev-add-', 'Run mode'),
    ('dev-reversed', 'Run mode'),
    ('dev-flip', 'Run mode'),
    # The rest of the developer view is the inspector's page.
    ('dev-', 'Inspector'),
]


def place(key):
    for prefix, heading in PLACES:
        if key.startswith(prefix):
            return heading
    return None


def blocks(lines):
    """The file as (heading or None, [lines]) blocks: the head before the first
    group comment, then one block per section with its messages' lines (the
    empty line before the next group comment left out)."""
    out = [(None, [])]
    for ln in lines:
        if ln.startswith('## '):
            if out[-1][1] and out[-1][1][-1] == '':
                out[-1][1].pop()
            out.append((ln[3:], []))
        else:
            out[-1][1].append(ln)
    return out


def messages(block_lines):
    """A section's lines split into messages, each its lines (a select
    expression or a continued value keeps its lines)."""
    out = []
    for ln in block_lines:
        if ln and not ln.startswith(' ') and not ln.startswith('}'):
            out.append([ln])
        elif out:
            out[-1].append(ln)
    # An empty line inside a continued value belongs to it; one at the end does not.
    for m in out:
        while m and m[-1] == '':
            m.pop()
    return out


def key_of(message):
    return message[0].split(' = ', 1)[0]


def fold(path, lang):
    raw = open(path, 'rb').read().decode('utf-8')
    lines = raw.split('\r\n')
    if lines and lines[-1] == '':
        lines.pop()
    wanted = [s[0] if lang == 'en' else s[1] for s in check_catalogues.SECTIONS]
    english = [s[0] for s in check_catalogues.SECTIONS]
    parts = blocks(lines)
    head, sections = parts[0], parts[1:]
    kept = [(h, messages(b)) for h, b in sections if h in wanted]
    extra = [(h, messages(b)) for h, b in sections if h not in wanted]
    if not extra:
        return None, []
    by_heading = {h: msgs for h, msgs in kept}
    moved = []
    for h, msgs in extra:
        for m in msgs:
            target = place(key_of(m))
            if target is None:
                raise SystemExit(f'{path}: no section for {key_of(m)} (from "{h}"): add its prefix to PLACES')
            heading = wanted[english.index(target)]
            by_heading[heading].append(m)
            moved.append((key_of(m), target))
    out = list(head[1]) + ['']
    for h, msgs in kept:
        out.append('## ' + h)
        for m in by_heading[h]:
            out.extend(m)
        out.append('')
    if out and out[-1] == '':
        out.pop()
    return '\r\n'.join(out) + '\r\n', moved


def main(argv):
    paths = argv[1:] or check_catalogues.DEFAULT_FILES
    if len(paths) != 2:
        print('usage: fold_sections.py [en.ftl de.ftl]', file=sys.stderr)
        return 2
    results = [fold(p, lang) for p, lang in zip(paths, ('en', 'de'))]
    if [k for k, _ in results[0][1]] != [k for k, _ in results[1][1]]:
        print('the two catalogues have other messages in their extra sections: nothing written', file=sys.stderr)
        return 1
    for path, (text, moved) in zip(paths, results):
        if text is not None:
            open(path, 'wb').write(text.encode('utf-8'))
    moved = results[0][1]
    counts = {}
    for _, target in moved:
        counts[target] = counts.get(target, 0) + 1
    for target, n in counts.items():
        print(f'{n:4} into "{target}"')
    print(f'{len(moved)} messages moved' if moved else 'nothing to move: the catalogues have their 22 sections')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
