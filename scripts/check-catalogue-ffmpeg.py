#!/usr/bin/env python3
"""Converts reference clips with every profile of the catalogue and checks the results.

Reads the catalogue the way the program does (sections found as the root or its direct children,
names compared without ASCII case, containers copying option items from the master list, formats
merged by name), composes each profile's options string from its default values in the order of
the options tree (categories in catalogue order, options in profile order; non-empty values joined
by single spaces), splits it into arguments by the same quoting rules as the program and runs
    ffmpeg -i CLIP -y -v 10 -stats OPTIONS OUTPUT
on a 3 s 640x360 25 fps clip with 48 kHz stereo sound (formats without video: on an audio-only clip
and on the video clip). A run passes when ffmpeg exits 0, ffprobe reads the output, its duration
is within 5 % of the clip's, it has an audio stream unless the options hold -an, and it has a
video stream unless the format is an audio format (which must have none).

  --all-items   also converts once per item of every option of each container, the other options
                at the values of the first profile that uses the container.
  --items-only  with --all-items: only the item runs.
  --lint-only   checks the catalogue's structure without converting anything.

Exits 1 when any check fails.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

CLIP_SECONDS = 3.0
TOLERANCE = 0.05
FORMAT_CATEGORIES = ["format", "apple", "console", "smartphone", "mobile", "portable", "custom"]


def lower(text):
    return text.translate(str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"))


def same(a, b):
    return lower(a) == lower(b)


def children(node, name):
    return [c for c in node if isinstance(c.tag, str) and same(c.tag, name)]


def child(node, name):
    found = children(node, name)
    return found[0] if found else None


def attr(node, name, default=""):
    for key, value in node.attrib.items():
        if same(key, name):
            return value
    return default


def section(root, name):
    if same(root.tag, name):
        return root
    return child(root, name)


class Item:
    def __init__(self, name, display, value):
        self.name, self.display, self.value = name, display, value


class Param:
    def __init__(self, name, display, category, ptype, items):
        self.name, self.display, self.category, self.ptype, self.items = name, display, category, ptype, items

    def find(self, name):
        return next((i for i in self.items if same(i.name, name)), None)


class Container:
    def __init__(self, name, display, ext):
        self.name, self.display, self.ext, self.params = name, display, ext, []

    def find(self, name):
        return next((p for p in self.params if same(p.name, name)), None)

    def is_audio(self):
        return self.find("VideoCodec") is None


class Profile:
    def __init__(self, name, base, fmt):
        self.name, self.base, self.format, self.values = name, base, fmt, []  # values: [Param, Item|None]


class Format:
    def __init__(self, name, category, brand, included):
        self.name, self.category, self.brand, self.included = name, category, brand, included
        self.profiles, self.imgdata = [], None


class Catalogue:
    def __init__(self):
        self.categories = []  # (name, display)
        self.params, self.containers, self.formats = [], [], []
        self.problems = []

    def find_container(self, name):
        return next((c for c in self.containers if same(c.name, name)), None)

    def find_master(self, name):
        return next((p for p in self.params if same(p.name, name)), None)

    def load(self, root):
        sec = section(root, "Categories")
        if sec is not None:
            for c in children(sec, "category"):
                self.categories.append((attr(c, "Name"), attr(c, "DisplayName")))
        sec = section(root, "Params")
        if sec is not None:
            for p in children(sec, "param"):
                items_node = child(p, "Items")
                if items_node is None:
                    continue
                name = attr(p, "name")
                items = [Item(attr(i, "name"), attr(i, "DisplayName", attr(i, "name")), attr(i, "value"))
                         for i in children(items_node, "item")]
                cat_name = attr(p, "Category", name)
                category = next((c for c in self.categories if same(c[0], cat_name)), None)
                self.params.append(Param(name, attr(p, "DisplayName", name), category,
                                         lower(attr(p, "ParamType", "dropdown")), items))
        sec = section(root, "OutputFormats")
        if sec is not None:
            for o in children(sec, "outputformat"):
                params_node = child(o, "Params")
                if params_node is None:
                    continue
                cont = Container(attr(o, "name"), attr(o, "DisplayName", attr(o, "name")), attr(o, "Extension"))
                for p in children(params_node, "param"):
                    master = self.find_master(attr(p, "name"))
                    if master is None:
                        self.problems.append(f"container {cont.name}: unknown option {attr(p, 'name')}")
                        continue
                    if len(list(p)) > 0:
                        items_node = child(p, "Items")
                        items = []
                        for i in children(items_node, "item") if items_node is not None else []:
                            found = master.find(attr(i, "name"))
                            if found is None:
                                self.problems.append(
                                    f"container {cont.name}: {master.name} has no item {attr(i, 'name')}")
                            else:
                                items.append(found)
                    else:
                        items = list(master.items)
                    cont.params.append(Param(master.name, master.display, master.category, master.ptype, items))
                self.containers.append(cont)
        sec = section(root, "Formats")
        if sec is not None:
            for f in children(sec, "format"):
                name = attr(f, "name")
                fmt = next((x for x in self.formats if same(x.name, name)), None)
                if fmt is None:
                    fmt = Format(name, attr(f, "Category"), attr(f, "Brand"),
                                 lower(attr(f, "IncludedByDefault", "false")) == "true")
                    self.formats.append(fmt)
                else:
                    self.problems.append(f"format {name} appears twice")
                img = child(f, "ImgData")
                if img is not None:
                    fmt.imgdata = img.text or ""
                profiles = child(f, "Profiles")
                for p in children(profiles, "profile") if profiles is not None else []:
                    base = self.find_container(attr(p, "BaseFormat"))
                    if base is None:
                        self.problems.append(f"{name}/{attr(p, 'name')}: unknown container {attr(p, 'BaseFormat')}")
                        break
                    prof = Profile(attr(p, "name"), base, fmt)
                    values = child(p, "Values")
                    for v in children(values, "value") if values is not None else []:
                        param = base.find(attr(v, "name"))
                        if param is None:
                            self.problems.append(f"{name}/{prof.name}: {base.name} has no option {attr(v, 'name')}")
                            continue
                        item = param.find(attr(v, "value"))
                        if item is None:
                            self.problems.append(f"{name}/{prof.name}: {param.name} has no item {attr(v, 'value')}")
                        prof.values.append([param, item])
                    fmt.profiles.append(prof)

    def compose(self, values):
        """The options string of a list of (Param, Item) in options-tree order."""
        parts = []
        for _, cat_display in self.categories:
            for param, item in values:
                if param.category is not None and param.category[1] == cat_display and item is not None:
                    if item.value:
                        parts.append(" " + item.value)
        return "".join(parts).strip(" \t\r\n")


def split_command_line(text):
    """Blanks separate, double quotes group, backslashes before a quote escape it, "" inside quotes
    is a quote: the same rules the program uses to build the encoder's argument list."""
    args, i, n = [], 0, len(text)
    while True:
        while i < n and text[i] in " \t\r\n":
            i += 1
        if i >= n:
            return args
        arg, quoted = [], False
        while i < n and (quoted or text[i] not in " \t\r\n"):
            c = text[i]
            if c == "\\":
                j = i
                while j < n and text[j] == "\\":
                    j += 1
                slashes = j - i
                i = j
                if i < n and text[i] == '"':
                    arg.append("\\" * (slashes // 2))
                    if slashes % 2:
                        arg.append('"')
                        i += 1
                else:
                    arg.append("\\" * slashes)
                continue
            if c == '"':
                if quoted and i + 1 < n and text[i + 1] == '"':
                    arg.append('"')
                    i += 2
                    continue
                quoted = not quoted
                i += 1
                continue
            arg.append(c)
            i += 1
        args.append("".join(arg))


def switches(args):
    return [a for a in args if re.match(r"^-[a-zA-Z]", a)]


def duplicate_switches(args):
    counts = collections.Counter(switches(args))
    return sorted(s for s, n in counts.items() if n > 1)


def jpeg_size(data):
    """Width and height from a JPEG's SOF marker, or None."""
    if data[:2] != b"\xff\xd8":
        return None
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            return None
        marker = data[i + 1]
        length = int.from_bytes(data[i + 2:i + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[i + 7:i + 9], "big"), int.from_bytes(data[i + 5:i + 7], "big")
        i += 2 + length
    return None


def lint(cat):
    problems = list(cat.problems)
    if [c[0] for c in cat.categories] != ["Video", "Audio", "General"]:
        problems.append("categories are not Video, Audio, General")
    for p in cat.params:
        if p.category is None:
            problems.append(f"option {p.name} has no category")
        names = [lower(i.name) for i in p.items]
        for dup in {n for n in names if names.count(n) > 1}:
            problems.append(f"option {p.name}: item name {dup} twice")
        if p.ptype == "checkbox" and (p.find("yes") is None or p.find("no") is None):
            problems.append(f"check box option {p.name} lacks yes or no")
    names = [lower(f.name) for f in cat.formats]
    for f in cat.formats:
        if lower(f.category) not in FORMAT_CATEGORIES[:6]:
            problems.append(f"format {f.name}: unknown category {f.category}")
        if "/" in f.name or "\\" in f.name:
            problems.append(f"format {f.name}: slash in name")
        if not f.profiles:
            problems.append(f"format {f.name} has no profiles")
        if f.imgdata is None:
            problems.append(f"format {f.name} has no picture")
        else:
            try:
                size = jpeg_size(bytes.fromhex(f.imgdata)) if re.fullmatch(r"[0-9A-F]*", f.imgdata) else None
            except ValueError:
                size = None
            if size != (75, 75):
                problems.append(f"format {f.name}: picture is not a 75x75 JPEG in upper-case hex")
        pnames = [lower(p.name) for p in f.profiles]
        for dup in {n for n in pnames if pnames.count(n) > 1}:
            problems.append(f"format {f.name}: profile {dup} twice")
        for prof in f.profiles:
            where = f"{f.name}/{prof.name}"
            if "/" in prof.name or "\\" in prof.name:
                problems.append(f"{where}: slash in name")
            named = [lower(p.name) for p, _ in prof.values]
            for param in prof.base.params:
                if lower(param.name) not in named:
                    problems.append(f"{where}: no value for {param.name}")
            dups = duplicate_switches(split_command_line(cat.compose(prof.values)))
            if dups:
                problems.append(f"{where}: switches given twice: {' '.join(dups)}")
    for cont in cat.containers:
        if not cont.ext:
            problems.append(f"container {cont.name} has no extension")
        # Two options of one container must never write the same switch, whatever their values.
        written = [set().union(*(switches(split_command_line(i.value)) for i in p.items)) for p in cont.params]
        for a in range(len(cont.params)):
            for b in range(a + 1, len(cont.params)):
                clash = written[a] & written[b]
                if clash:
                    problems.append(f"container {cont.name}: options {cont.params[a].name} and "
                                    f"{cont.params[b].name} both write {' '.join(sorted(clash))}")
    return sorted(set(problems))


def make_clips(ffmpeg, folder):
    video = os.path.join(folder, "clip.mkv")
    audio = os.path.join(folder, "clip.wav")
    common = [ffmpeg, "-nostdin", "-hide_banner", "-v", "error", "-y"]
    subprocess.run(common + ["-f", "lavfi", "-i", f"testsrc2=size=640x360:rate=25:duration={CLIP_SECONDS:g}",
                             "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={CLIP_SECONDS:g}",
                             "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                             "-c:a", "pcm_s16le", "-shortest", video], check=True)
    subprocess.run(common + ["-f", "lavfi", "-i",
                             f"sine=frequency=440:sample_rate=48000:duration={CLIP_SECONDS:g}",
                             "-ac", "2", "-c:a", "pcm_s16le", audio], check=True)
    return video, audio


def probe(ffprobe, path):
    out = subprocess.run([ffprobe, "-v", "error", "-show_entries", "format=duration:stream=codec_type",
                          "-of", "json", path], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout)


def convert(index, job, ffmpeg, ffprobe, folder):
    label, clip, options, ext, audio_format = job
    out = os.path.join(folder, f"out{index}.{ext}")
    args = split_command_line(options)
    start = time.monotonic()
    run = subprocess.run([ffmpeg, "-i", clip, "-y", "-v", "10", "-stats"] + args + [out],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace")
    seconds = time.monotonic() - start
    errors = []
    if run.returncode != 0:
        lines = [ln for ln in run.stderr.replace("\r", "\n").splitlines() if ln and not ln.startswith("frame=")
                 and not ln.startswith("size=")]
        errors.append(f"ffmpeg exit code {run.returncode}: {' | '.join(lines[-3:])}")
    else:
        info = probe(ffprobe, out)
        if info is None:
            errors.append("ffprobe cannot read the output")
        else:
            kinds = [s.get("codec_type") for s in info.get("streams", [])]
            duration = float(info.get("format", {}).get("duration", 0) or 0)
            if abs(duration - CLIP_SECONDS) > CLIP_SECONDS * TOLERANCE:
                errors.append(f"duration {duration:.3f} s")
            if "-an" not in args and "audio" not in kinds:
                errors.append("no audio stream")
            if audio_format and "video" in kinds:
                errors.append("video stream in an audio format")
            if not audio_format and "video" not in kinds:
                errors.append("no video stream")
    if os.path.exists(out):
        os.remove(out)
    return label, seconds, errors, options


def profile_jobs(cat, clips):
    video, audio = clips
    jobs = []
    for f in cat.formats:
        for prof in f.profiles:
            options = cat.compose(prof.values)
            label = f"{f.category}/{f.name}/{prof.name}"
            if prof.base.is_audio():
                jobs.append((label + " [audio clip]", audio, options, prof.base.ext, True))
                jobs.append((label + " [video clip]", video, options, prof.base.ext, True))
            else:
                jobs.append((label, video, options, prof.base.ext, False))
    return jobs


def item_jobs(cat, clips):
    video, audio = clips
    jobs = []
    for cont in cat.containers:
        first = next((p for f in cat.formats for p in f.profiles if p.base is cont), None)
        if first is None:
            defaults = [[param, param.items[0] if param.items else None] for param in cont.params]
        else:
            defaults = [list(v) for v in first.values]
        for param in cont.params:
            for item in param.items:
                values = [[p, item if p is param else i] for p, i in defaults]
                if first is not None and any(p is param and i is item for p, i in first.values):
                    continue  # converted with the profiles already
                label = f"{cont.name}: {param.name}={item.name}"
                clip = audio if cont.is_audio() else video
                jobs.append((label, clip, cat.compose(values), cont.ext, cont.is_audio()))
    return jobs


def run_jobs(jobs, ffmpeg, ffprobe, folder, workers):
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [pool.submit(convert, n, job, ffmpeg, ffprobe, folder) for n, job in enumerate(jobs)]
        for fut in futures:
            label, seconds, errors, options = fut.result()
            if errors:
                failed += 1
                print(f"FAIL {label} ({seconds:.1f} s): {'; '.join(errors)}\n     options: {options}", flush=True)
            else:
                print(f"ok   {label} ({seconds:.1f} s)", flush=True)
    return len(jobs) - failed, failed


def counts(cat):
    print("Formats and profiles by category:")
    by_cat = collections.OrderedDict((c, [0, 0, 0]) for c in FORMAT_CATEGORIES[:6])
    for f in cat.formats:
        entry = by_cat.setdefault(lower(f.category), [0, 0, 0])
        entry[0] += 1
        entry[1] += len(f.profiles)
        entry[2] += 1 if f.included else 0
    for c, (nf, np, ni) in by_cat.items():
        print(f"  {c:<11} {nf:4d} formats {np:4d} profiles {ni:3d} shown by default")
    print(f"  {'total':<11} {len(cat.formats):4d} formats {sum(len(f.profiles) for f in cat.formats):4d} profiles")
    print("Option items by option category (master list; summed over containers):")
    for name, display in cat.categories:
        master = sum(len(p.items) for p in cat.params if p.category and p.category[0] == name)
        used = sum(len(p.items) for c in cat.containers for p in c.params if p.category and p.category[0] == name)
        print(f"  {name:<11} {master:4d} items {used:5d} container items")
    print(f"  {len(cat.containers)} containers, {len(cat.params)} options")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("documents", nargs="+", help="the combined catalogue document (or its source files)")
    parser.add_argument("--all-items", action="store_true")
    parser.add_argument("--lint-only", action="store_true")
    parser.add_argument("--items-only", action="store_true", help="with --all-items: skip the profiles")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--match", default="", help="only runs whose label contains this text")
    parser.add_argument("--ffmpeg", default="ffmpeg")
    parser.add_argument("--ffprobe", default="ffprobe")
    opts = parser.parse_args()

    cat = Catalogue()
    for doc in opts.documents:
        parser_ = ET.XMLParser()
        cat.load(ET.parse(doc, parser=parser_).getroot())
    counts(cat)
    problems = lint(cat)
    for p in problems:
        print(f"LINT {p}")
    print(f"{len(problems)} catalogue problems")
    if opts.lint_only:
        return 1 if problems else 0

    with tempfile.TemporaryDirectory(prefix="catalogue-check-") as folder:
        clips = make_clips(opts.ffmpeg, folder)
        total_failed = 0
        if not (opts.all_items and opts.items_only):
            jobs = [j for j in profile_jobs(cat, clips) if opts.match in j[0]]
            passed, failed = run_jobs(jobs, opts.ffmpeg, opts.ffprobe, folder, opts.jobs)
            print(f"Profiles: {passed} passed, {failed} failed")
            total_failed += failed
        if opts.all_items:
            jobs = [j for j in item_jobs(cat, clips) if opts.match in j[0]]
            passed, failed = run_jobs(jobs, opts.ffmpeg, opts.ffprobe, folder, opts.jobs)
            print(f"Items: {passed} passed, {failed} failed")
            total_failed += failed
    return 1 if total_failed or problems else 0


if __name__ == "__main__":
    sys.exit(main())
