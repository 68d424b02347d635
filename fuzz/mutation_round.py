#!/usr/bin/env python3
"""A mutation round over the batch command, run by hand.

Makes SEEDS small pictures of each of 11 formats with the system's own
encoders, derives MUTANTS damaged copies of each (bytes flipped, runs
overwritten, cut short, pieces repeated), converts every copy with
lumora2pdf under DCT and under Flate, and counts:

  crashes   the command ended on a signal
  hangs     it ran past the time limit
  flagged   a PDF was written that `qpdf --check` does not pass cleanly
  differ    the verdict (converted or refused) is not the same under both
  named     refusals, with the reason the command gave (for the tally)

Usage, from the repository root after a build:

    python3 fuzz/mutation_round.py [--lumora build/bin/lumora2pdf]
        [--seeds 10] [--mutants 40] [--work /tmp/lumora-mutants] [--limit 60]

Everything is made under --work; the cases that count against a rule are
listed at the end with their files kept.
"""

import argparse
import collections
import os
import random
import shutil
import subprocess
import sys

IM = "convert-im6.q16"

# format: (extension, how a PNG seed becomes it)
FORMATS = {
    "jpeg": (".jpg", lambda src, dst, i: [IM, src] + (["-interlace", "Plane"] if i % 2 else []) +
             ["-quality", str(60 + 4 * i), dst]),
    "png": (".png", lambda src, dst, i: [IM, src] + (["-colors", "16"] if i % 3 == 0 else []) +
            (["-interlace", "PNG"] if i % 2 else []) + [dst]),
    "gif": (".gif", lambda src, dst, i: [IM, src, "-colors", str(8 + 20 * i), dst]),
    # ImageMagick 6 names TIFF's PackBits "RLE".
    "tiff": (".tif", lambda src, dst, i: [IM, src, "-compress",
                                          ["lzw", "zip", "none", "jpeg", "rle"][i % 5], dst]),
    "webp": (".webp", lambda src, dst, i: [IM, src, "-define",
                                           "webp:lossless=%s" % ("true" if i % 2 else "false"),
                                           dst]),
    "jp2": (".jp2", lambda src, dst, i: [IM, src, "-quality", str(40 + 5 * i), dst]),
    "bmp": (".bmp", lambda src, dst, i: [IM, src] + (["-colors", "16"] if i % 2 else []) + [dst]),
    "psd": (".psd", lambda src, dst, i: [IM, src, dst]),
    "heic": (".heic", lambda src, dst, i: ["heif-enc", "-q", str(40 + 5 * i), src, "-o", dst]),
    # avifenc of Debian 12 sets quality by quantizer (0 lossless to 63).
    "avif": (".avif", lambda src, dst, i: ["avifenc", "--min", str(10 + 3 * i), "--max",
                                           str(10 + 3 * i), src, dst]),
    "jxl": (".jxl", lambda src, dst, i: ["cjxl", "-d", "0" if i % 2 else "1.5", src, dst]),
}


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_seed_png(path, i):
    w, h = 40 + 23 * i, 30 + 17 * i
    kinds = ["plasma:fractal", "gradient:red-blue", "pattern:checkerboard", "xc:white"]
    run([IM, "-seed", str(100 + i), "-size", "%dx%d" % (w, h), kinds[i % len(kinds)],
         "-fill", "black", "-draw", "circle %d,%d %d,%d" % (w // 2, h // 2, w // 2, h // 4),
         path], check=True)


def mutate(data, rng):
    data = bytearray(data)
    kind = rng.randrange(5)
    if kind == 0:  # a few bytes flipped
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif kind == 1:  # a run overwritten
        at = rng.randrange(len(data))
        for k in range(at, min(len(data), at + rng.randint(1, 32))):
            data[k] = rng.choice([0, 0xFF, rng.randrange(256)])
    elif kind == 2:  # cut short
        del data[rng.randint(len(data) // 8, len(data) - 1):]
    elif kind == 3:  # a piece repeated
        at = rng.randrange(len(data))
        piece = data[at:at + rng.randint(1, 256)]
        data[at:at] = piece
    else:  # header fields: bytes of the first 64 raised
        for _ in range(rng.randint(1, 3)):
            at = rng.randrange(min(64, len(data)))
            data[at] = rng.choice([0xFF, 0x7F, 0x80, data[at] + 1 & 0xFF])
    return bytes(data)


def convert(lumora, path, compression, out, limit):
    if os.path.exists(out):
        os.remove(out)
    try:
        p = subprocess.run([lumora, "-q", "-o", out, "--if-exists", "overwrite",
                            "--compression", compression, path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=limit)
    except subprocess.TimeoutExpired:
        return "hang", ""
    if p.returncode < 0:
        return "crash", "signal %d" % -p.returncode
    err = p.stderr.decode("utf-8", "replace").strip().splitlines()
    reason = err[0].split(": ")[-1] if err else ""
    if p.returncode == 0 and os.path.exists(out):
        check = subprocess.run(["qpdf", "--check", out], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        if check.returncode != 0:
            return "flagged", check.stdout.decode("utf-8", "replace").strip().splitlines()[-1]
        return "converted", ""
    return "refused", reason


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lumora", default="build/bin/lumora2pdf")
    ap.add_argument("--seeds", type=int, default=10)
    ap.add_argument("--mutants", type=int, default=40)
    ap.add_argument("--work", default="/tmp/lumora-mutants")
    ap.add_argument("--limit", type=int, default=60)
    ap.add_argument("--formats", default=",".join(FORMATS))
    args = ap.parse_args()
    lumora = os.path.abspath(args.lumora)
    os.makedirs(args.work, exist_ok=True)
    tally = collections.Counter()
    reasons = collections.Counter()
    against = []
    for name in args.formats.split(","):
        ext, encode = FORMATS[name]
        fdir = os.path.join(args.work, name)
        os.makedirs(fdir, exist_ok=True)
        for i in range(args.seeds):
            png = os.path.join(fdir, "seed%02d.png" % i)
            seed = os.path.join(fdir, "seed%02d%s" % (i, ext))
            if not os.path.exists(seed):
                make_seed_png(png, i)
                run(encode(png, seed, i), check=True)
            original = open(seed, "rb").read()
            rng = random.Random("%s-%d" % (name, i))
            for m in range(args.mutants):
                mutant = os.path.join(fdir, "m%02d-%02d%s" % (i, m, ext))
                with open(mutant, "wb") as f:
                    f.write(mutate(original, rng))
                verdicts = {}
                for compression in ("dct", "flate"):
                    out = os.path.join(fdir, "out-%s.pdf" % compression)
                    verdict, why = convert(lumora, mutant, compression, out, args.limit)
                    verdicts[compression] = verdict
                    tally[verdict] += 1
                    tally["runs"] += 1
                    if verdict == "refused":
                        reasons[why] += 1
                    if verdict in ("crash", "hang", "flagged"):
                        against.append((verdict, compression, mutant, why))
                if verdicts["dct"] != verdicts["flate"]:
                    tally["differ"] += 1
                    against.append(("differ", "%s/%s" % (verdicts["dct"], verdicts["flate"]),
                                    mutant, ""))
                if not any(a[2] == mutant for a in against):
                    os.remove(mutant)
            sys.stderr.write("%s seed %d: %s\n" % (name, i, dict(tally)))
    print("runs %d: crashes %d, hangs %d, qpdf-flagged PDFs %d, verdicts differing %d "
          "(of %d mutants); converted %d, refused %d" %
          (tally["runs"], tally["crash"], tally["hang"], tally["flagged"], tally["differ"],
           tally["runs"] // 2, tally["converted"], tally["refused"]))
    for why, count in reasons.most_common():
        print("  refused %5d: %s" % (count, why))
    for case in against:
        print("  %s %s %s %s" % case)


if __name__ == "__main__":
    main()
