#!/usr/bin/env python3
"""Wall time and peak thread count of imports whose materials have no UVs, on 1, 2, 4 and 8 CPUs.

Two models: 16 materials of 2,400 triangles each (16 tori), and one material of about 63,000 triangles (one
torus). Each import runs in a fresh veko-worker process restricted with taskset to the first N CPUs this script
may use; while it runs, /proc/<pid>/task is counted every SAMPLE_US microseconds (default 200) and the largest
count is the peak. Prints the median, smallest and largest wall time, the median CPU time (user + system, of the
worker and taskset) and the largest peak over RUNS runs (default 5), with the 1-minute load average before and
after each row (the machine may be shared).

    bench/import_unwrap_threads.py [WORKER] [WORK_DIR]
"""
import math
import os
import statistics
import subprocess
import sys
import time


def torus(out, first_vertex, rings, sides, centre):
    for i in range(rings):
        for j in range(sides):
            a, b = 2 * math.pi * i / rings, 2 * math.pi * j / sides
            r = 3 + math.cos(b)
            out.append(f"v {centre + r * math.cos(a):.6f} {math.sin(b):.6f} {r * math.sin(a):.6f}\n")

    def index(i, j):
        return str(first_vertex + (i % rings) * sides + (j % sides))

    faces = []
    for i in range(rings):
        for j in range(sides):
            faces.append(f"f {index(i, j)} {index(i + 1, j)} {index(i + 1, j + 1)}\n")
            faces.append(f"f {index(i, j)} {index(i + 1, j + 1)} {index(i, j + 1)}\n")
    return faces


def write_model(path, materials, rings, sides):
    lines = [f"mtllib {os.path.basename(path)[:-4]}.mtl\n"]
    faces = []
    for m in range(materials):
        body = torus(lines, 1 + m * rings * sides, rings, sides, 10.0 * m)
        faces.append(f"usemtl m{m}\n")
        faces.extend(body)
    with open(path, "w") as f:
        f.writelines(lines + faces)
    with open(path[:-4] + ".mtl", "w") as f:
        f.writelines(f"newmtl m{m}\n" for m in range(materials))


def run_once(worker, model, out_dir, cpus, sample_us):
    cpu_list = ",".join(str(c) for c in cpus)
    start = time.perf_counter()
    process = subprocess.Popen(["taskset", "-c", cpu_list, worker, "import", model, "bench", out_dir],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    task_dir = f"/proc/{process.pid}/task"
    peak = 0
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid != 0:
            break
        try:
            peak = max(peak, len(os.listdir(task_dir)))
        except FileNotFoundError:
            pass
        time.sleep(sample_us / 1e6)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"import of {model} failed ({process.returncode})")
    return wall, usage.ru_utime + usage.ru_stime, peak


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    worker = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "veko-worker")
    work = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.environ.get("TMPDIR", "/tmp"), "veko-unwrap-threads")
    runs = int(os.environ.get("RUNS", "5"))
    sample_us = int(os.environ.get("SAMPLE_US", "200"))
    os.makedirs(work, exist_ok=True)
    models = {
        "16 x 2,400": (os.path.join(work, "sixteen.obj"), 16, 40, 30),
        "1 x 63,000": (os.path.join(work, "single.obj"), 1, 225, 140),
    }
    for path, materials, rings, sides in models.values():
        if not os.path.exists(path):
            write_model(path, materials, rings, sides)
    allowed = sorted(os.sched_getaffinity(0))
    print(f"worker {worker}; {runs} runs per row; thread count sampled every {sample_us} us")
    print("model        cpus  median s  min s   max s   cpu s     peak threads  load before/after")
    for name, (path, *_rest) in models.items():
        for count in (1, 2, 4, 8):
            if count > len(allowed):
                continue
            before = os.getloadavg()[0]
            walls, cpu_times, peaks = [], [], []
            for _ in range(runs):
                wall, cpu_time, peak = run_once(worker, path, os.path.join(work, "out"), allowed[:count], sample_us)
                walls.append(wall)
                cpu_times.append(cpu_time)
                peaks.append(peak)
            after = os.getloadavg()[0]
            print(f"{name:12} {count:4}  {statistics.median(walls):8.3f}  {min(walls):6.3f}  {max(walls):6.3f}  "
                  f"{statistics.median(cpu_times):8.3f}  {max(peaks):12}  {before:5.1f}/{after:5.1f}", flush=True)


if __name__ == "__main__":
    main()
