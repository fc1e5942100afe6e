#!/usr/bin/env python3
"""Every repository path and every `make` target that README.md and docs/*.md
name must exist, and every relative link must lead to a file, so that the
documents cannot drift from the tree.

Usage: doc_paths_test.py REPO
"""
import re
import sys
from pathlib import Path

# Paths the documents name that are not in the repository on purpose: they
# are made by the build, or live on the user's machine or in an installed
# prefix. A path is skipped when its first part starts with one of these.
NOT_IN_REPO = ("build", "share/quendra/", "~", "/", "$", "%", "http", "C:", "-")
# Placeholders and globs: such a token names a family of paths, not one.
PLACEHOLDER = re.compile(r"[<>*{}\\]|\bDIR\b|\bFILE\b|\.\.\.|<version>")
MAKE_TARGET = re.compile(r"(?:^|[\s`;&(])make ([a-z][a-z0-9-]*)")


def documents(repo):
    yield repo / "README.md"
    yield from sorted((repo / "docs").glob("*.md"))


def code_spans(text):
    """Inline code (`...`) and the lines of indented code blocks."""
    for match in re.finditer(r"`([^`\n]+)`", text):
        yield match.group(1)
    for line in text.splitlines():
        if line.startswith("    ") and line.strip():
            yield line.strip()


def path_candidates(span):
    for word in span.split():
        word = word.lstrip("('\"").rstrip("),;:.'\"")
        if word.startswith("./"):
            word = word[2:]
        if "/" not in word:
            continue
        if word.startswith(NOT_IN_REPO) or PLACEHOLDER.search(word):
            continue
        if word in (".", "..") or word.startswith(".."):
            continue
        # Only words that look like repository paths: letters, digits, _ - . /
        if not re.fullmatch(r"[\w.\-/]+", word) or not re.search(r"[a-z]", word):
            continue
        yield word


def exists(repo, word):
    if (repo / word).exists():
        return True
    # A folder named alone ("reading/") stands under its parent in a sketch
    # or a table of one part's folders: it must be a folder somewhere.
    if re.fullmatch(r"[\w.-]+/", word):
        return any(p.is_dir() for p in repo.glob("**/" + word.rstrip("/")) if ".git" not in p.parts)
    return False


def makefile_targets(repo):
    targets = set()
    for line in (repo / "Makefile").read_text().splitlines():
        match = re.match(r"^([a-z][a-z0-9-]*)\s*:(?!=)", line)
        if match:
            targets.add(match.group(1))
    return targets


def main():
    repo = Path(sys.argv[1]).resolve()
    targets = makefile_targets(repo)
    problems = []
    checked = 0
    for doc in documents(repo):
        text = doc.read_text()
        name = doc.relative_to(repo)
        for span in code_spans(text):
            for word in path_candidates(span):
                checked += 1
                if not exists(repo, word):
                    problems.append(f"{name}: names `{word}`, which is not in the repository")
            for target in MAKE_TARGET.findall(span):
                checked += 1
                if target not in targets:
                    problems.append(f"{name}: names `make {target}`, which the Makefile lacks")
        for link in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text):
            if re.match(r"[a-z]+:", link):
                continue
            checked += 1
            if not (doc.parent / link).exists():
                problems.append(f"{name}: links to {link}, which does not exist")
    for problem in problems:
        print(problem)
    if checked < 50:
        print(f"only {checked} paths, targets and links found: the extraction is broken")
        return 1
    print(f"{checked} paths, make targets and links checked, {len(problems)} missing")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
