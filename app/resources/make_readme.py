#!/usr/bin/env python3
"""Makes README.txt, the read-me that Help and F1 open beside kestrune.exe, from the repository's README.md:
its opening paragraphs and the sections a user of the program needs (debugging a program of one's own; the
window, its command line, keys and settings; driving it through its pipes and one-shot commands), as plain text
with Windows line ends.

Usage: make_readme.py README.md README.txt
"""
import re
import sys

# The level-2 sections taken, with their subsections, in the order the README has them.
SECTIONS = ('Debug your own program', 'The window', 'Driving Kestrune through its pipes')


def plain(line):
    line = re.sub(r'!\[[^\]]*\]\([^)]*\)', '', line)          # images
    line = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', line)      # links keep their text
    line = line.replace('**', '').replace('`', '')
    return line


def convert(markdown):
    lines = markdown.splitlines()
    out = []
    title = lines[0].lstrip('# ').strip()
    out += [title, '=' * len(title), '']
    # The opening paragraphs, up to the first section.
    i = 1
    while i < len(lines) and not lines[i].startswith('## '):
        out.append(plain(lines[i]))
        i += 1
    taking = False
    in_code = False
    skip_caption = None  # 'before' or 'inside' the paragraph after a picture
    for line in lines[i:]:
        if line.startswith('```'):
            in_code = not in_code
            continue
        if not in_code and line.startswith('## '):
            taking = line[3:].strip() in SECTIONS
            if taking:
                name = line[3:].strip()
                out += ['', name, '=' * len(name), '']
            continue
        if not taking:
            continue
        if in_code:
            out.append('    ' + line)
            continue
        if line.startswith('### '):
            name = line[4:].strip()
            out += [name, '-' * len(name)]
            continue
        # A picture of the README has no place in a text file, nor the paragraph that says how it is made.
        if line.startswith('!['):
            skip_caption = 'before'
            continue
        if skip_caption == 'before':
            if line.strip():
                skip_caption = 'inside'
            continue
        if skip_caption == 'inside':
            if line.strip():
                continue
            skip_caption = None
        if re.fullmatch(r'\|[-| :]+\|', line.strip()):
            line = re.sub(r'[^|]', '-', line)
        out.append(plain(line))
    # No run of blank lines longer than one.
    text = re.sub(r'\n{3,}', '\n\n', '\n'.join(out).strip() + '\n')
    return text.replace('\n', '\r\n')


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        text = convert(f.read())
    with open(sys.argv[2], 'w', encoding='utf-8', newline='') as f:
        f.write(text)


if __name__ == '__main__':
    main()
