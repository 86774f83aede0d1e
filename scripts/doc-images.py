#!/usr/bin/env python3
"""Makes the small map pictures of docs/outputs.md from a demo bake.

Usage: doc-images.py BAKE_DIR IMAGE_DIR   (after scripts/demo.sh: out/demo/bake docs/images)

Needs Pillow (Debian's python3-pil, installed by scripts/setup.sh). Each picture is one map of the
workbench sample scaled to 128 × 128, transparent pixels shown over a dark grey.
"""

import pathlib
import sys

from PIL import Image

SIZE = 128
BACKGROUND = (48, 48, 48, 255)

# The material that shows each map kind best: the mug (glaze) has generated UVs and rounded shapes, the
# lamp (brass) has shared UV pixels and so the unique variants and the mask.
PICTURES = {
    "uv": "glaze",
    "id": "oak",
    "normal": "oak",
    "world_normal": "glaze",
    "position": "glaze",
    "curvature": "brass",
    "ao": "glaze",
    "thickness": "glaze",
    "uv_unique_mask": "brass",
    "world_normal_unique": "brass",
    "position_unique": "brass",
    "curvature_unique": "brass",
    "ao_unique": "brass",
    "thickness_unique": "brass",
}


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: doc-images.py BAKE_DIR IMAGE_DIR\n")
        return 2
    bake, images = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    images.mkdir(parents=True, exist_ok=True)
    for kind, material in PICTURES.items():
        with Image.open(bake / f"{material}_{kind}.png") as source:
            small = source.convert("RGBA").resize((SIZE, SIZE), Image.LANCZOS)
        picture = Image.new("RGBA", (SIZE, SIZE), BACKGROUND)
        picture.alpha_composite(small)
        picture.convert("RGB").save(images / f"{kind}.png", optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
