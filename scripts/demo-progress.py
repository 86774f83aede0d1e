#!/usr/bin/env python3
"""Shows the worker's event lines to a person while keeping them, byte for byte, in a log file.

Usage: veko-worker ... | demo-progress.py LOG_FILE [--names NAMES_JSON]

Reads one JSON event per line on standard input and appends every raw line to LOG_FILE. On a terminal
it keeps one progress line updated in place and leaves one finished line per stage; otherwise it prints
one line when a stage starts. After the final line it prints a summary: the import's objects and
materials, or the maps a bake wrote, where, and how long it took. Exits 0 after a result line, 1 after an
error line or when the stream ends without either.

NAMES_JSON, when given, is a file mapping material ids (as text) to names; the bake events name a material
only by its id.
"""

import json
import sys

# What each bake stage does, in the order a material meets them.
STAGE_TEXT = {
    "prepare": "analysing mesh connectivity",
    "raster": "rasterising UVs",
    "mesh_map": "writing map",
    "prepare_gpu": "building the ray-tracing structure",
    "ao": "tracing ambient occlusion",
    "thickness": "tracing thickness",
    "denoise": "denoising",
    "save": "saving",
    "material_complete": "material done",
    "finalize": "writing records",
}

# The import's fixed phases (the per-material ones carry " · i/n").
IMPORT_PHASE_TEXT = {
    "读取模型": "reading the model",
    "读取模型几何…": "reading the model geometry",
    "检查并准备 UV": "checking and preparing UV sets",
    "生成三维预览": "writing the 3D preview",
}

NAME_WIDTH = 20


def shorten(text, width):
    """At most `width` characters; cutting a str never splits a UTF-8 sequence."""
    return text if len(text) <= width else text[: width - 1] + "…"


def percent(progress):
    if not isinstance(progress, (int, float)):
        return "   ?"
    return f"{min(max(progress, 0.0), 1.0) * 100:3.0f}%"


class Screen:
    """One updating line on a terminal, plain appended lines elsewhere."""

    def __init__(self, stream):
        self.stream = stream
        self.live = stream.isatty()
        self.pending = False  # a live line is showing and not yet finished

    def update(self, text):
        if self.live:
            self.stream.write("\r\x1b[K" + text)
            self.pending = True
            self.stream.flush()

    def line(self, text):
        if self.live:
            self.stream.write("\r\x1b[K")
            self.pending = False
        self.stream.write(text + "\n")
        self.stream.flush()

    def finish(self):
        if self.pending:
            self.stream.write("\n")
            self.pending = False
        self.stream.flush()


def describe_bake_progress(data, names):
    stage = data.get("stage", "")
    material = data.get("material")
    if stage == "finalize":
        label = "result ready" if data.get("progress") == 1.0 else STAGE_TEXT["finalize"]
        return ("finalize", label), f"{percent(data.get('progress'))}  {label}"
    name = names.get(str(material), f"material {material}")
    position = f"{data.get('materialPosition', '?')}/{data.get('materialTotal', '?')}"
    map_name = data.get("map") or ""
    what = STAGE_TEXT.get(stage, stage)
    if map_name and stage not in ("ao", "thickness"):
        what += f" for {map_name}" if stage in ("prepare", "prepare_gpu") else f" {map_name}"
    if map_name:
        what += f" (map {data.get('mapPosition', '?')}/{data.get('mapTotal', '?')})"
    width = min(max([len(n) for n in names.values()] + [8]), NAME_WIDTH)
    text = f"{percent(data.get('progress'))}  material {position} {shorten(name, width):<{width}}  {what}"
    return (stage, map_name, material), text


def describe_import_progress(data):
    phase = data.get("phase", "")
    base, _, count = phase.partition(" · ")
    text = IMPORT_PHASE_TEXT.get(base, base)
    if count:
        text += f" (material {count})"
    return (phase,), f"{percent(data.get('progress'))}  {text}"


def summarize_import(data, out):
    materials = data.get("materials", [])
    out.line(f"Imported {data.get('name', '?')} ({data.get('sourceFormat', '?')}): "
             f"{len(data.get('objects', []))} objects, {data.get('triangleCount', '?')} triangles, "
             f"{len(materials)} materials in use")
    generated = data.get("generatedChannels", {})
    for material in materials:
        mid = str(material.get("id"))
        source = "generated on import" if generated.get(mid) == material.get("selectedChannel") else "from the model"
        out.line(f"  material {mid} {material.get('name', '')}: UV set {material.get('selectedChannel')} ({source})")
    for warning in data.get("warnings", []):
        out.line(f"  warning: {warning}")
    out.line(f"  model record: {data.get('meshPath', '?')}")


def summarize_bake(data, names, out):
    files = data.get("files", [])
    materials = []
    for entry in files:
        if entry.get("material") not in materials:
            materials.append(entry.get("material"))
    state = "cancelled" if data.get("cancelled") else "finished"
    out.line(f"Bake {state}: {len(files)} maps for {len(materials)} materials in {data.get('directory', '?')}")
    for material in materials:
        kinds = [f.get("kind") for f in files if f.get("material") == material]
        out.line(f"  {names.get(str(material), f'material {material}')}: {', '.join(kinds)}")
    for failure in data.get("failures", []):
        out.line(f"  failed: {failure}")
    for warning in data.get("warnings", []):
        out.line(f"  warning: {warning}")
    elapsed = data.get("elapsedMs")
    if isinstance(elapsed, (int, float)):
        out.line(f"  time: {elapsed / 1000:.1f} s")


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--names"):
        sys.stderr.write("usage: demo-progress.py LOG_FILE [--names NAMES_JSON]\n")
        return 2
    names = {}
    if len(argv) == 4:
        with open(argv[3], encoding="utf-8") as f:
            names = json.load(f)
    out = Screen(sys.stdout)
    shown = None
    outcome = 1
    with open(argv[1], "wb") as log:
        for raw in iter(sys.stdin.buffer.readline, b""):
            log.write(raw)
            log.flush()
            try:
                event = json.loads(raw.decode("utf-8", errors="replace"))
            except ValueError:
                out.line("  (a line that is not JSON: kept in the log)")
                continue
            kind = event.get("type") if isinstance(event, dict) else None
            if kind == "heartbeat":
                continue
            if kind == "progress":
                data = event.get("data", {})
                if "stage" in data:
                    key, text = describe_bake_progress(data, names)
                else:
                    key, text = describe_import_progress(data)
                if key != shown:
                    if out.live and shown is not None:
                        out.finish()
                    shown = key
                    if not out.live:
                        out.line(text)
                out.update(text)
            elif kind == "result":
                out.finish()
                data = event.get("data")
                if isinstance(data, dict) and "meshPath" in data:
                    summarize_import(data, out)
                elif isinstance(data, dict) and "files" in data:
                    summarize_bake(data, names, out)
                else:
                    out.line("Result: see the log")
                outcome = 0
            elif kind == "error":
                out.finish()
                out.line(f"Error: {event.get('error', '?')}")
                outcome = 1
    out.finish()
    return outcome


if __name__ == "__main__":
    sys.exit(main(sys.argv))
