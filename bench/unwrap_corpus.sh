#!/usr/bin/env bash
# Writes the corpus for measuring the automatic unwrap into OUT (default build/unwrap-corpus) and its list,
# OUT/corpus.tsv: one line per model with
#   name  triangles  with-UVs file  its UV mode  without-UVs file  its UV mode
# Generated shapes come as two OBJ files (with and without vt); models of ../shared/models keep their file and
# are imported once with their UVs ("preserveValid") and once with "regenerateAll", which unwraps every
# material from the same welded positions as a copy stripped of UVs would. Teapot and CornellBox have quads,
# which the importer refuses, so the corpus holds fan-triangulated copies of them.
#   bench/unwrap_corpus.sh [OUT] [BUILD]      (BUILD: a build folder with the bench tools, default build)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$top/build/unwrap-corpus}")
build=$(realpath -m "${2:-$top/build}")
# The shared models sit beside the main checkout (also when this is a linked worktree of it).
main=$(dirname "$(realpath "$(git -C "$top" rev-parse --git-common-dir)")")
shared=$(realpath "${VEKO_SHARED_MODELS:-$main/../shared/models}")
for tool in tool_write_shape tool_generate_model; do
  [[ -x "$build/bench/$tool" ]] || { echo "unwrap_corpus.sh: build $build/bench/$tool first" >&2; exit 2; }
done
mkdir -p "$out"
list="$out/corpus.tsv"
: >"$list"

# An OBJ without UVs: vt lines dropped, face corners keep their position (and normal) index.
strip_uvs() {
  awk '/^vt[ \t]/ { next }
       /^f[ \t]/ { line = "f"; for (i = 2; i <= NF; ++i) { n = split($i, part, "/");
                   line = line " " (n == 3 ? part[1] "//" part[3] : part[1]) } print line; next }
       { print }' "$1" >"$2"
}

# Faces with more than three corners split into fans from their first corner; CRLF ends become LF.
triangulate() {
  awk '{ sub(/\r$/, "") }
       /^f[ \t]/ { for (i = 3; i < NF; ++i) print "f", $2, $i, $(i + 1); next }
       { print }' "$1" >"$2"
}

faces() { grep -c '^f[ \t]' "$1"; }

add() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$list"; }

# Closed curved shapes: the torus curve 10k ... 3M and a smooth head-like blob of about 60k triangles.
for size in 10k:10000 20k:20000 63k:63000 250k:250000 1m:1000000 3m:3000000; do
  name="torus-${size%%:*}"
  "$build/bench/tool_write_shape" --shape torus --triangles "${size#*:}" --out "$out/$name" --name "$name" >/dev/null
  add "$name" "$(faces "$out/$name/$name.obj")" "$out/$name/$name-uv.obj" preserveValid "$out/$name/$name.obj" preserveValid
done
"$build/bench/tool_write_shape" --shape blob --triangles 60000 --out "$out/blob-60k" --name blob-60k >/dev/null
add blob-60k "$(faces "$out/blob-60k/blob-60k.obj")" "$out/blob-60k/blob-60k-uv.obj" preserveValid \
  "$out/blob-60k/blob-60k.obj" preserveValid

# Spheres with 1 % radial noise per vertex, as rough as a 3D scan: no two neighbouring faces are coplanar, and the
# finer the mesh the rougher it is against its faces, so the unwrapper makes more and smaller charts (25 at 30k
# triangles, thousands from 150k on) and merges many of them.
for size in 30k:30000 75k:75000 150k:150000 300k:300000; do
  name="noisy-sphere-${size%%:*}"
  "$build/bench/tool_write_shape" --shape noisy-sphere --triangles "${size#*:}" --out "$out/$name" --name "$name" >/dev/null
  add "$name" "$(faces "$out/$name/$name.obj")" "$out/$name/$name-uv.obj" preserveValid "$out/$name/$name.obj" preserveValid
done

# The generator's terrain: 4 patches in 3 materials.
"$build/bench/tool_generate_model" --triangles 250000 --out "$out/terrain-250k" >/dev/null
strip_uvs "$out/terrain-250k/generated.obj" "$out/terrain-250k/generated-nouv.obj"
add terrain-250k 250000 "$out/terrain-250k/generated.obj" preserveValid "$out/terrain-250k/generated-nouv.obj" preserveValid

# Shared models that import, each through one of its files.
while read -r name file; do
  add "$name" - "$shared/$file" preserveValid "$shared/$file" regenerateAll
done <<'EOF'
box Box/glTF-Binary/Box.glb
triangle TriangleWithoutIndices/glTF/TriangleWithoutIndices.gltf
multi-uv MultiUVTest/glTF-Binary/MultiUVTest.glb
normalized-uv AssetGen_NormalizedUV/Mesh_PrimitiveAttribute_01.gltf
node-attribute AssetGen_Node_Attribute/Node_Attribute_08.gltf
orientation OrientationTest/glTF-Binary/OrientationTest.glb
negative-scale NegativeScaleTest/glTF-Binary/NegativeScaleTest.glb
lantern Lantern/glTF/Lantern.gltf
spot Spot/spot_triangulated.obj
vase GlassVaseFlowers/glTF-Binary/GlassVaseFlowers.glb
helmet SciFiHelmet/glTF/SciFiHelmet.gltf
EOF
mkdir -p "$out/teapot" "$out/cornell"
triangulate "$shared/Teapot/teapot.obj" "$out/teapot/teapot.obj"
cp "$shared/Teapot/default.mtl" "$out/teapot/"
add teapot "$(faces "$out/teapot/teapot.obj")" "$out/teapot/teapot.obj" preserveValid "$out/teapot/teapot.obj" regenerateAll
triangulate "$shared/CornellBox/CornellBox-Original.obj" "$out/cornell/cornell.obj"
cp "$shared/CornellBox/CornellBox-Original.mtl" "$out/cornell/"
add cornell "$(faces "$out/cornell/cornell.obj")" "$out/cornell/cornell.obj" preserveValid "$out/cornell/cornell.obj" regenerateAll

echo "unwrap corpus: $(wc -l <"$list") models in $out (list: $list)"
