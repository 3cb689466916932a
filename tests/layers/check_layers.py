#!/usr/bin/env python3
"""Checks the layer order of the source tree: a file of a layer folder includes only headers of its
own layer or of lower ones, and a layer's library links only libraries of lower layers. tools/,
tests/ and bench/ may use every layer. Prints each violation and exits 1 when there is any."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.inl', '.c', '.cc', '.cpp')
# Folders of the product that are not layers: nothing of a layer may include them.
NOT_PRODUCT = ('tests', 'tools', 'bench')


def layer_of_path(relative, layers):
    top = relative.replace('\\', '/').split('/', 1)[0]
    return top if top in layers else None


def check_includes(root, layers):
    rank = {name: i for i, name in enumerate(layers)}
    problems = []
    for layer in layers:
        folder = os.path.join(root, layer)
        for directory, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root).replace(os.sep, '/')
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target.startswith('.'):
                            # A relative include names the folder it lands in.
                            landed = os.path.relpath(os.path.normpath(os.path.join(directory, target)), root)
                            target = landed.replace(os.sep, '/')
                        top = target.split('/', 1)[0]
                        if top in NOT_PRODUCT:
                            problems.append(f'{relative}:{number}: {layer} includes {target}, which is not product code')
                        elif top in rank and rank[top] > rank[layer]:
                            problems.append(f'{relative}:{number}: {layer} includes {target} of the higher layer {top}')
    return problems


def check_links(links_file, layers, library_prefix, third_party):
    rank = {name: i for i, name in enumerate(layers)}
    problems = []
    with open(links_file, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or ':' not in line:
                continue
            layer, _, linked = line.partition(':')
            layer = layer.strip()
            for library in linked.replace(';', ' ').split():
                if not library.startswith(library_prefix) or library in third_party:
                    continue  # system and third-party libraries
                other = library[len(library_prefix):]
                if other not in rank:
                    problems.append(f'the {layer} library links {library}, which is no layer')
                elif rank[other] >= rank[layer]:
                    problems.append(f'the {layer} library links {library} of the layer {other}, not below it')
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', required=True, help='the source tree')
    parser.add_argument('--layers', required=True, help='the layer folders, lowest first, separated by ";"')
    parser.add_argument('--links', help='one line per layer library: "<layer>: <linked libraries>"')
    parser.add_argument('--prefix', default='kestrune_', help='the prefix of the layer libraries')
    parser.add_argument('--third-party', default='',
                        help='libraries built here from outside sources, separated by ";" (no layer of ours)')
    args = parser.parse_args()
    layers = [name for name in args.layers.split(';') if name]
    problems = check_includes(args.root, layers)
    if args.links:
        third_party = {name for name in args.third_party.split(';') if name}
        problems += check_links(args.links, layers, args.prefix, third_party)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} upward dependencies')
        return 1
    print('every include and link goes down the layers: ' + ' <- '.join(layers))
    return 0


if __name__ == '__main__':
    sys.exit(main())
