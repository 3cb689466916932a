#!/usr/bin/env python3
"""Cases of check_links.py on small fixture files: each link is judged good or bad as GitHub would follow it."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_links  # noqa: E402

# A fixture: README.md and docs/guide.md, and a picture beside the README.
GUIDE = '''# Guide

## The debugger's path to its first stop

## Stepping

## Stepping

```
## Inside a fence
```
'''

# (link in README.md, whether it is good)
CASES = [
    ('docs/guide.md', True),
    ('docs/guide.md#guide', True),
    ("docs/guide.md#the-debuggers-path-to-its-first-stop", True),   # apostrophe dropped
    ('docs/guide.md#stepping', True),
    ('docs/guide.md#stepping-1', True),                              # the repeated heading
    ('docs/guide.md#stepping-2', False),
    ('docs/guide.md#inside-a-fence', False),                         # a heading in code is none
    ('docs/guide.md#The-Debuggers-Path', False),
    ('docs/missing.md', False),
    ('docs/missing.md#guide', False),
    ('#local-heading', True),
    ('#local', False),
    ('shot.png', True),
    ('docs/shot.png', False),
    ('https://example.invalid/page#x', True),                        # not a file of ours
]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'docs'))
        with open(os.path.join(root, 'docs', 'guide.md'), 'w') as f:
            f.write(GUIDE)
        open(os.path.join(root, 'shot.png'), 'wb').close()
        readme = os.path.join(root, 'README.md')
        for target, good in CASES:
            with open(readme, 'w') as f:
                f.write('# Title\n\n## Local heading\n\nSee [there](%s) and ![a picture](shot.png).\n\n'
                        '```\n[in code](nowhere.md)\n```\n' % target)
            bad = check_links.bad_links(readme)
            if bool(bad) == good:
                failures.append('%s: judged %s, should be %s (%s)' % (target, 'bad' if bad else 'good',
                                                                     'good' if good else 'bad', bad))
        # A link in docs/ back to the README resolves from the docs folder.
        with open(os.path.join(root, 'docs', 'guide.md'), 'a') as f:
            f.write('\n[back](../README.md#local-heading) [wrong](README.md)\n')
        bad = check_links.bad_links(os.path.join(root, 'docs', 'guide.md'))
        if len(bad) != 1 or 'README.md: no such file' not in bad[0]:
            failures.append('links from docs/: %s' % bad)
    for line in failures:
        print(line)
    print('%d cases, %d failed' % (len(CASES) + 1, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
