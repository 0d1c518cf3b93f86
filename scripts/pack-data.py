#!/usr/bin/env python3
"""Packs the show's data folder into its encrypted archive and writes the loading list.

Run by the build (cmake/DataArchive.cmake) whenever a data file changes. Every entry of the
archive is encrypted with the program's password (zip -P, traditional PKWARE), which is read from
src/core/DataArchive.h so that the program and its data can never disagree.

The loading list holds one line per read of the timeline load, "path;bytes;", so that the loader
bar, which counts every read, fills exactly at the end of the load: a file read twice (a shader
used by two items, a font of two texts) has two lines. The reads are found by following the
timeline as the load does, item by item: every string of an item that names a data file is read
(nested timelines are loaded in turn), and so is every data file named by a file read (strings
of .json files, double-quoted strings of other text files, a glTF's buffer and image URIs and an
OBJ's material library, both beside the model). Besides what the data names, a shader item
without a vertex stage reads the default one, and the basic test scene reads its fixed picture.
The colour grade's noise picture is
shared by every grading item and read by the first one to start.
Fonts go through the shared font cache, which reads each file once per run: the basic test scene's
fixed font and a vector text's font (its default one when it names none; none when it draws with
the built-in stroke font) are listed once, at their first use. A skybox reads its cube image with the load,
through the same cache: a cross ("-CANVAS") is one file, six faces ("-FACE") are six, read in the
order R, L, U, D, F, B. A seed-name buffer item reads the
syllable list once per run (at the first such item; a missing or empty list stops that item's start
before its font) and then its font (its default one when it names none). A boot text item reads its
font (its default one when it names none) and then its text file (the default one when it names
none, nothing when the name is empty), which is not searched for further names. The boot texts and
seed-name buffers share one glyph atlas per font name (as written, not the font cache): only the
first item of a font name reads it. A HUD item reads the programs of its
"HudsPath" prefix (prefix + "00.fs", "01.fs", ... up to the first missing or empty file) only when no
item before it had the same prefix, since the programs of a prefix are shared; the first HUD item
also reads the HUD font. A bitmap text item reads its font, except a file that is no font: the
player refuses that once, at its first item. Files read before the bar is armed (the loading list
itself) are not listed.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import zipfile

JSON_SUFFIXES = (".seq", ".json", ".gltf")
QUOTED = re.compile(r'"([^"\r\n]{1,1024})"')


def read_password(header):
    with open(header, encoding="utf-8") as f:
        match = re.search(r'kDataArchivePassword\[\] = "([^"\\]*)";', f.read())
    if not match:
        sys.exit(f"pack-data: no archive password found in {header}")
    return match.group(1)


def make_data_path(root, p):
    """The program's MakeDataPath followed by NormalizeDataPath (see src/core/DataArchive.cpp)."""
    if not root:
        s = p
    elif not p:
        s = root + "/"
    elif p.startswith(root) and len(p) > len(root) and p[len(root)] in "/\\":
        s = p
    elif p[:4] in ("Data", "data") and len(p) > 4 and p[4] in "/\\":
        s = root + "/" + p[5:]
    elif p[:6] in ("./Data", ".\\Data") and len(p) > 6 and p[6] in "/\\":
        s = root + "/" + p[7:]
    else:
        s = root + "/" + p
    if s.startswith("."):
        s = s[1:]
    s = s.replace("\\", "/")
    out, i = [], 0
    while i < len(s):  # one pass of "//" -> "/", resuming after the inserted "/"
        if s.startswith("//", i):
            out.append("/")
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def referenced_strings(path):
    with open(path, "rb") as f:
        data = f.read()
    if b"\0" in data:
        return []
    text = data.decode("utf-8", errors="replace")
    if path.endswith(JSON_SUFFIXES):
        try:
            strings = []
            stack = [json.loads(text)]
            while stack:
                value = stack.pop()
                if isinstance(value, str):
                    strings.append(value)
                elif isinstance(value, list):
                    stack.extend(reversed(value))
                elif isinstance(value, dict):
                    for key in sorted(value, reverse=True):
                        stack.append(value[key])
            return strings
        except ValueError:
            pass  # not valid JSON: fall back to quoted strings
        except RecursionError:
            # Nested deeper than Python's parser goes (the player reads it): quoted strings.
            print(f"pack-data: {path}: JSON nested too deeply to parse, reading its quoted strings",
                  file=sys.stderr)
    return QUOTED.findall(text)


# Read by every shader item that names no vertex stage.
DEFAULT_VERTEX_STAGE = "shader/_lumicraft/_Default.vs"
SHADER_CLASSES = ("fxShader", "fxShaderBase")
# Files that an effect class reads at load whatever its item names.
CLASS_READS = {"fxBasicScene": ["img/Shadertoy/Pebbles512.png"]}
# Pictures that every item of a class shares, read by the first item of the class to start.
CLASS_ONCE_READS = {"fxPostColorGradingAA": ["img/Shadertoy/BlueNoise1024.png"]}
# Fonts go through the shared font cache, which reads a file once per run.
DEFAULT_FONT = "Font/Retronoid.ttf"
CLASS_FONT_READS = {"fxBasicScene": [DEFAULT_FONT]}
# Vector objects: the first one to start reads the ship parts of the catalogue.
OBJECT_CLASSES = {"fxObjBase", "fxObjSpaceship", "fxObjExplorer", "fxObjTerraform", "fxObjTerrarium", "fxObjTrain",
                  "fxObjRoad", "fxObjFlag", "fxObjSatellite"}
PART_FOLDER = "mood/Spaceship/"
# HUD items: the programs of a prefix are read once (the set is shared), the font by the first item.
HUDS_CLASS = "fxHuds"
HUDS_DEFAULT_PREFIX = "mood/huds/Hud"
HUDS_MAX_PROGRAMS = 100
HUDS_FONT = "img/Shadertoy/Font1.png"
# The skybox's cube image: six face files carry these letters before "-FACE".
CUBE_PROPERTY = ("fxSkybox", "Skybox.TexFile")
CUBE_FACE_LETTERS = "RLUDFB"
# The seed-name buffer: its class-wide syllable list, then its font for the shared glyph atlas.
SEED_NAMES_CLASS = "fxBufferSeedNames"
SEED_NAMES_SYLLABLES = "font/common-syllables.txt"
SEED_NAMES_DEFAULT_FONT = "Font/DroidSerif-Regular.ttf"
# The boot text: its font for the shared glyph atlas, then its text file, at every item's start.
BOOT_TEXT_CLASS = "fxBootText"
BOOT_TEXT_DEFAULT_FONT = "Font/DroidSerif-Regular.ttf"
BOOT_TEXT_DEFAULT_FILE = "txt/BootSequenceScreen.txt"


def strings_of(value):
    """Every string inside a JSON value, in document order."""
    out, stack = [], [value]
    while stack:
        v = stack.pop()
        if isinstance(v, str):
            out.append(v)
        elif isinstance(v, list):
            stack.extend(reversed(v))
        elif isinstance(v, dict):
            stack.extend(reversed(list(v.values())))
    return out


def beside(name, reference):
    """A reference relative to the folder of the data file name."""
    return name.rsplit("/", 1)[0] + "/" + reference if "/" in name else reference


class LoadReads:
    """The reads of a timeline load, in order, as data-relative archive names."""

    def __init__(self, data_root, folder, data_files):
        self.data_root, self.folder, self.data_files = data_root, folder, data_files
        self.reads = []
        self.cached_fonts = set()
        self.atlas_fonts = set()
        self.refused_fonts = set()
        self.syllables_read = False
        self.huds_prefixes = set()
        self.catalogue_read = False
        self.once_read = set()
        # The setup's texture variables put their pictures in the image cache before the load starts.
        self.cached_images = set(self.variable_pictures())

    def variable_pictures(self):
        """The pictures VariableConfig.json gives the texture variables, as archive names."""
        try:
            with open(os.path.join(self.data_root, self.folder, "VariableConfig.json"), encoding="utf-8") as f:
                entries = json.load(f)
        except (OSError, ValueError):
            return []
        names = []
        for entry in entries if isinstance(entries, list) else []:
            texs = entry.get("Texs") if isinstance(entry, dict) else None
            for tex in texs if isinstance(texs, list) else []:
                if isinstance(tex, dict) and isinstance(tex.get("file"), str):
                    names.append(make_data_path(self.folder, tex["file"]))
        return names

    def read(self, reference, chain=()):
        name = make_data_path(self.folder, reference)
        # A file that names itself (directly or through others) is read once on that path.
        if name not in self.data_files or name in chain:
            return
        self.reads.append(name)
        chain = chain + (name,)
        path = os.path.join(self.data_root, name)
        if name.endswith(".seq") and self.timeline(path, chain):
            return
        if name.endswith(".gltf"):
            for uri in self.gltf_uris(path):
                self.read(beside(name, uri), chain)
            return
        if name.endswith(".obj"):
            for library in self.obj_material_libraries(path):
                self.read(beside(name, library), chain)
            return
        for reference in referenced_strings(path):
            self.read(reference, chain)

    def timeline(self, path, chain):
        """Follows a timeline item by item; False when it is not a JSON timeline."""
        try:
            with open(path, encoding="utf-8") as f:
                root = json.load(f)
        except (ValueError, RecursionError):
            return False
        if not isinstance(root, dict) or not isinstance(root.get("Tracks"), list):
            return False
        for track in root["Tracks"]:
            items = track.get("Items") if isinstance(track, dict) else None
            for item in items if isinstance(items, list) else []:
                fx = item.get("FX") if isinstance(item, dict) else None
                if not isinstance(fx, dict):
                    continue
                cls = fx.get("Class")
                properties = fx.get("Properties") if isinstance(fx.get("Properties"), dict) else {}
                for key, value in fx.items():
                    if key == "Properties":
                        for name, v in properties.items():
                            if (cls, name) not in (
                                    ("fxText", "Font"), (SEED_NAMES_CLASS, "Font"),
                                    (BOOT_TEXT_CLASS, "Font"), (BOOT_TEXT_CLASS, "TextFile")):
                                for s in strings_of(v):
                                    if (cls, name) == ("fxTextStash", "Font"):
                                        self.read_stash_font(s, chain)
                                    elif (cls, name) == CUBE_PROPERTY:
                                        self.read_cube_file(s, chain)
                                    elif name.endswith(".TexFile"):
                                        self.read_texture_file(s, chain)
                                    else:
                                        self.read(s, chain)
                    else:
                        for s in strings_of(value):
                            self.read(s, chain)
                if cls in SHADER_CLASSES and not properties.get("Shaders/Vertex"):
                    self.read(DEFAULT_VERTEX_STAGE, chain)
                for name in CLASS_READS.get(cls, []):
                    self.read(name, chain)
                for name in CLASS_ONCE_READS.get(cls, []):
                    if name not in self.once_read:
                        self.once_read.add(name)
                        self.read(name, chain)
                for name in CLASS_FONT_READS.get(cls, []):
                    self.read_font(name, chain)
                if cls == SEED_NAMES_CLASS:
                    self.read_seed_names(properties, chain)
                if cls == BOOT_TEXT_CLASS:
                    self.read_boot_text(properties)
                if cls == HUDS_CLASS:
                    self.read_huds(properties.get("HudsPath", HUDS_DEFAULT_PREFIX), chain)
                if isinstance(cls, str) and cls in OBJECT_CLASSES:
                    self.read_part_catalogue(chain)
                if cls == "fxText" and not properties.get("Render Simplex"):
                    font = properties.get("Font", DEFAULT_FONT)
                    if isinstance(font, str):
                        self.read_font(font, chain)
        return True

    def read_seed_names(self, properties, chain):
        """A seed-name buffer's start: the syllables once per run, then its font unless they are missing."""
        if not self.syllables_read:
            name = make_data_path(self.folder, SEED_NAMES_SYLLABLES)
            if name not in self.data_files or os.path.getsize(os.path.join(self.data_root, name)) == 0:
                return
            self.read(SEED_NAMES_SYLLABLES, chain)
            self.syllables_read = True
        font = properties.get("Font", SEED_NAMES_DEFAULT_FONT)
        if isinstance(font, str) and self.first_atlas_font(font):
            self.read(font, chain)

    def read_boot_text(self, properties):
        """A boot text's start: its font, then its text file, which names no further files."""
        for key, default in (("Font", BOOT_TEXT_DEFAULT_FONT), ("TextFile", BOOT_TEXT_DEFAULT_FILE)):
            reference = properties.get(key, default)
            if not isinstance(reference, str) or not reference:
                continue
            if key == "Font" and not self.first_atlas_font(reference):
                continue
            name = make_data_path(self.folder, reference)
            if name in self.data_files:
                self.reads.append(name)

    def read_stash_font(self, reference, chain):
        """A bitmap text's font, read by every item; a file that is no font is refused at its first
        read and not read again (the player checks the whole font; its first bytes tell here)."""
        name = make_data_path(self.folder, reference)
        if name in self.data_files:
            with open(os.path.join(self.data_root, name), "rb") as f:
                is_font = f.read(4) in (b"\x00\x01\x00\x00", b"true", b"ttcf")
            if not is_font:
                if name in self.refused_fonts:
                    return
                self.refused_fonts.add(name)
        self.read(reference, chain)

    def first_atlas_font(self, reference):
        """Whether a text item's font is read: only by the first item of a font name that exists (a
        missing one is tried, and read as nothing, by every item)."""
        if reference in self.atlas_fonts:
            return False
        if make_data_path(self.folder, reference) in self.data_files:
            self.atlas_fonts.add(reference)
        return True

    def read_texture_file(self, reference, chain):
        """A texture slot's picture goes through the shared image cache: read once per run."""
        name = make_data_path(self.folder, reference)
        if name in self.cached_images:
            return
        self.cached_images.add(name)
        self.read(reference, chain)

    def read_cube_file(self, reference, chain):
        """A skybox's cube image, once per run: a cross is one file, six faces are six."""
        name = make_data_path(self.folder, reference)
        if name in self.cached_images:
            return
        self.cached_images.add(name)
        if reference.endswith(("-FACE.png", "-FACE.jpg")):
            for letter in CUBE_FACE_LETTERS:
                self.read(reference[:-10] + letter + reference[-9:], chain)
        else:
            self.read(reference, chain)

    def read_part_catalogue(self, chain):
        """The first vector object to start fills the part catalogue: the parts in index order."""
        if self.catalogue_read:
            return
        self.catalogue_read = True
        prefix = make_data_path(self.folder, PART_FOLDER)
        parts = sorted(n for n in self.data_files if n.startswith(prefix) and n.endswith(".part") and "/" not in n[len(prefix):])
        for name in parts:
            self.reads.append(name)

    def read_huds(self, prefix, chain):
        """A HUD item's start: the font for the first one, the programs of a prefix not seen yet."""
        if not isinstance(prefix, str):
            prefix = HUDS_DEFAULT_PREFIX
        if not self.huds_prefixes:
            self.read(HUDS_FONT, chain)
        if prefix in self.huds_prefixes:
            return
        self.huds_prefixes.add(prefix)
        for i in range(HUDS_MAX_PROGRAMS):
            name = f"{prefix}{i:02d}.fs"
            path = make_data_path(self.folder, name)
            if path not in self.data_files or os.path.getsize(os.path.join(self.data_root, path)) == 0:
                break
            self.read(name, chain)

    def read_font(self, reference, chain):
        """A read through the font cache: only the first use of a path (case aside) reads it."""
        key = make_data_path(self.folder, reference).lower()
        if key not in self.cached_fonts and make_data_path(self.folder, reference) in self.data_files:
            self.cached_fonts.add(key)
            self.read(reference, chain)

    @staticmethod
    def gltf_uris(path):
        try:
            with open(path, encoding="utf-8") as f:
                root = json.load(f)
        except (ValueError, RecursionError, UnicodeDecodeError):
            return []
        uris = []
        for key in ("buffers",):
            for entry in root.get(key, []) if isinstance(root, dict) else []:
                uri = entry.get("uri") if isinstance(entry, dict) else None
                if isinstance(uri, str) and not uri.startswith("data:"):
                    uris.append(uri)
        return uris

    @staticmethod
    def obj_material_libraries(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.split(None, 1)[1].strip() for line in f if line.startswith("mtllib ") and len(line.split(None, 1)) == 2]


def files_the_load_reads(data_root, folder, timeline, data_files):
    """Data-relative paths of every read of the load, in order, starting with the timeline."""
    reads = LoadReads(data_root, folder, data_files)
    reads.read(timeline)
    return reads.reads


def run_zip(archive, password, names, cwd):
    if not names:
        return
    subprocess.run(["zip", "-q", "-D", "-X", "-P", password, archive, "-@"],
                   input="\n".join(names) + "\n", text=True, cwd=cwd, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data-root", required=True, help="folder that holds the data folder")
    parser.add_argument("--folder", required=True, help="data folder name, also its name in the archive")
    parser.add_argument("--timeline", required=True, help="timeline path, relative to the data folder")
    parser.add_argument("--list", required=True, help="loading list path, relative to the data folder")
    parser.add_argument("--password-header", required=True)
    parser.add_argument("--stage", required=True, help="build folder for the generated loading list")
    parser.add_argument("--archive", required=True)
    args = parser.parse_args()

    password = read_password(args.password_header)
    folder_dir = os.path.join(args.data_root, args.folder)
    list_name = make_data_path(args.folder, args.list)

    data_files = set()
    for directory, _, files in os.walk(folder_dir):
        for file in files:
            name = os.path.relpath(os.path.join(directory, file), args.data_root).replace(os.sep, "/")
            if "\n" in name:
                sys.exit(f"pack-data: a file name holds a line break: {name!r}")
            if name != list_name:
                data_files.add(name)

    reads = files_the_load_reads(args.data_root, args.folder, args.timeline, data_files)
    if not reads:
        print(f"pack-data: warning: the timeline {args.timeline} is not in {folder_dir}; the loading list is empty")
    lines = []
    for name in reads:
        size = os.path.getsize(os.path.join(args.data_root, name))
        # The path field is only for people: a ';' in it would shift the byte count.
        lines.append(f"{name[len(args.folder) + 1:].replace(';', '_')};{size};\n")
    list_path = os.path.join(args.stage, list_name)
    os.makedirs(os.path.dirname(list_path), exist_ok=True)
    with open(list_path, "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)

    # Packed into a temporary file first, so a failed run never leaves a half archive behind.
    temporary = os.path.abspath(args.archive) + ".tmp"
    if os.path.exists(temporary):
        os.remove(temporary)
    run_zip(temporary, password, sorted(data_files), args.data_root)
    run_zip(temporary, password, [list_name], args.stage)
    with zipfile.ZipFile(temporary) as archive:
        plain = [i.filename for i in archive.infolist() if not i.flag_bits & 1]
    if plain:
        os.remove(temporary)
        sys.exit(f"pack-data: entries left unencrypted: {plain}")
    os.replace(temporary, args.archive)


if __name__ == "__main__":
    main()
