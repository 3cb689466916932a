#!/usr/bin/env python3
"""Checks the links and pictures of the README and docs/*.md: each relative path names a file that exists, and
each #anchor names a heading of its file as GitHub makes anchors (lower case, punctuation dropped, spaces made
hyphens, -1, -2, ... for a repeated heading). Links in fenced code are not links. Exits with 1 and one line a bad
link when any is bad.

Usage: check_links.py ROOT [FILE.md ...]   (the README and docs/*.md under ROOT when no file is named)
"""
import glob
import os
import re
import sys

FENCE = re.compile(r'^```.*?^```', re.S | re.M)
HEADING = re.compile(r'^(#{1,6}) +(.*?)(?: +#+)? *$', re.M)
LINK = re.compile(r'\]\(([^)\s]+)(?: +"[^"]*")?\)')


def anchors(text):
    """Returns the anchors GitHub gives the headings of a Markdown text."""
    found, seen = set(), {}
    for m in HEADING.finditer(FENCE.sub('', text)):
        title = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', m.group(2)).replace('`', '').replace('**', '')
        slug = re.sub(r'[^\w\- ]', '', title.lower()).replace(' ', '-')
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else '%s-%d' % (slug, n))
    return found


def bad_links(path):
    """Returns a text for each link of the file at path that leads nowhere."""
    with open(path, encoding='utf-8') as f:
        text = FENCE.sub('', f.read())
    bad = []
    for target in LINK.findall(text):
        if re.match(r'[a-z][a-z0-9+.-]*:', target):  # http:, mailto:, ...: not ours to check
            continue
        file_part, _, anchor = target.partition('#')
        dest = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(dest):
            bad.append('%s: %s: no such file' % (path, target))
        elif anchor and (not dest.endswith('.md') or anchor not in anchors(open(dest, encoding='utf-8').read())):
            bad.append('%s: %s: no such heading' % (path, target))
    return bad


def main():
    root = sys.argv[1]
    files = sys.argv[2:] or [os.path.join(root, 'README.md')] + sorted(glob.glob(os.path.join(root, 'docs', '*.md')))
    bad = [line for path in files for line in bad_links(path)]
    for line in bad:
        print(line)
    print('%d files, %d bad links' % (len(files), len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
