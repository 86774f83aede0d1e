#!/usr/bin/env python3
"""Checks the host developer's guide (docs/) against the worker's sources.

Usage: check-docs.py REPOSITORY_TOP

- Every string literal in src/ that holds Chinese text, and every literal handed straight to fail(...),
  must appear in docs/messages.md. Messages built from pieces are listed there in their printed form with
  {placeholders}, so each literal piece (without its surrounding blanks) is a part of some documented text.
- docs/job-file.md has one table row per job-file key of src/job/options_reader.cpp, in the reader's
  order, marked "required" exactly when the reader requires the key.
- The example job of docs/job-file.md is samples/workbench-job.json and names every key.
- docs/outputs.md names every map kind of the manifest's conventions (the map-kind table src/job/map_kinds.cpp
  and src/bake/bake_manifest.cpp).

Prints every mismatch and exits 1 when there is one.
"""

import json
import pathlib
import re
import sys

CJK = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")


def code_literals(text):
    """(line, literal, preceding code) for every "..." literal outside comments; adjacent literals stay apart."""
    found = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            found.append((line, text[i + 1 : j], text[max(0, i - 40) : i]))
            i = j + 1
        else:
            i += 1
    return found


def check_messages(top, problems):
    doc = (top / "docs/messages.md").read_text(encoding="utf-8")
    for path in sorted((top / "src").rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        for line, literal, before in code_literals(path.read_text(encoding="utf-8")):
            handed_to_fail = re.search(r"\bfail\(\s*$", before) is not None
            if not (CJK.search(literal) or handed_to_fail):
                continue
            for piece in printed(literal).split("\n"):
                piece = piece.strip()
                if piece and piece not in doc:
                    problems.append(f"docs/messages.md lacks {piece!r} ({path.relative_to(top)}:{line})")


def printed(literal):
    """The text a C++ literal prints: its simple escapes undone."""
    escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\\0"}
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(0)), literal)


def option_keys(top):
    source = (top / "src/job/options_reader.cpp").read_text(encoding="utf-8")
    keys_block = re.search(r"kKeys\s*=\s*\{(.*?)\};", source, re.S).group(1)
    keys = re.findall(r'"([^"]+)"', keys_block)
    required_block = re.search(r"required_fields\(\{([^}]*)\}\)", source).group(1)
    required = {keys[int(i)] for i in re.findall(r"\d+", required_block)}
    return keys, required


def check_job_file(top, problems):
    keys, required = option_keys(top)
    doc = (top / "docs/job-file.md").read_text(encoding="utf-8")
    rows = re.findall(r"^\|\s*`([A-Za-z]+)`\s*\|(.*)$", doc, re.M)
    documented = [key for key, _ in rows]
    if documented != keys:
        problems.append(f"docs/job-file.md table keys {documented} differ from the reader's {keys}")
    for key, rest in rows:
        cells = [cell.strip() for cell in rest.split("|")]
        says_required = len(cells) > 1 and cells[1].lower().startswith("required")
        if says_required != (key in required):
            problems.append(f"docs/job-file.md: `{key}` is {'' if key in required else 'not '}required in the code")

    sample = json.loads((top / "samples/workbench-job.json").read_text(encoding="utf-8"))
    if list(sample) != keys:
        problems.append("samples/workbench-job.json does not name every key in the reader's order")
    blocks = re.findall(r"```json\n(.*?)```", doc, re.S)
    if not any(_same_json(block, sample) for block in blocks):
        problems.append("docs/job-file.md does not show samples/workbench-job.json as its example")


def _same_json(text, value):
    try:
        return json.loads(text) == value
    except ValueError:
        return False


def map_kinds(top):
    """Every key of the manifest's meshMapConventions: the map-kind table's kinds, their unique variants, the
    uniqueness mask, and the entries written out in the manifest's own code."""
    table = (top / "src/job/map_kinds.cpp").read_text(encoding="utf-8")
    kinds = []
    for name, unique in re.findall(r'\{MapId::\w+, &Options::\w+, "\w+", "(\w+)", \d+, (?:true|false), (true|false),', table):
        kinds.append(name)
        if unique == "true":
            kinds.append(name + "_unique")
    header = (top / "src/job/map_kinds.hpp").read_text(encoding="utf-8")
    kinds += re.findall(r'kUniqueMaskKind = "(\w+)"', header)
    manifest = (top / "src/bake/bake_manifest.cpp").read_text(encoding="utf-8")
    block = re.search(r"mesh_map_conventions\(\)\s*\{(.*?)\n\}", manifest, re.S).group(1)
    kinds += re.findall(r'\{"([a-z_A-Z]+)",', block)
    return kinds


def check_map_kinds(top, problems):
    kinds = map_kinds(top)
    if len(kinds) < 10:
        problems.append(f"only {len(kinds)} map conventions found in the code: the docs check no longer reads it")
    doc = (top / "docs/outputs.md").read_text(encoding="utf-8")
    for kind in kinds:
        if f"`{kind}`" not in doc:
            problems.append(f"docs/outputs.md does not name the map convention `{kind}`")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: check-docs.py REPOSITORY_TOP\n")
        return 2
    top = pathlib.Path(argv[1])
    problems = []
    check_messages(top, problems)
    check_job_file(top, problems)
    check_map_kinds(top, problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
