"""The Text nodes' font: Debian's DejaVu Sans cut down to the characters the game can draw.

The whole font is 760 KB, nearly all of it scripts the game never shows. The subset keeps
every character of the layouts' texts and of the strings the code can put on screen, plus
Latin-1 for what a player types into the feedback form, and the glyphs as they are: outlines,
advances and kerning pairs unchanged, so the engine draws each character exactly as from the
whole font. What the engine's rasteriser never reads (hinting, glyph substitution, the maths
table) is left out. Made with Debian's python3-fonttools; the same input gives the same bytes.
"""
import io
import os
import re

SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Printable ASCII and Latin-1's letters and signs, for typed feedback, and the rest of
# Windows-1252's: phone keyboards put in curly quotes, dashes and the ellipsis as one types, and
# the euro sign is on every European keyboard. U+FFFD is what the engine draws for bytes that
# are no UTF-8.
TYPED = ([chr(c) for c in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))] +
         list(bytes(range(0x80, 0xA0)).decode("cp1252", "ignore")) + ["\ufffd"])

# Where the code keeps strings that may reach the screen: alerts, notices, the house ad.
CODE_DIRS = ["Classes", "platform", "engine"]
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# Lines whose strings go to the log or an assertion, never to the screen.
NOT_DRAWN = re.compile(r"\blog\(|ASSERT|^\s*//|^\s*#\s*include")
TEXT_KEYS = ("text", "placeholder", "title")


def layout_text(docs):
    """Every character of the texts, placeholders and button titles in the layouts."""
    chars = set()

    def walk(node):
        for key in TEXT_KEYS:
            if isinstance(node.get(key), str):
                chars.update(node[key])
        for child in node.get("children", []):
            walk(child)

    for doc in docs.values():
        walk(doc["root"])
    return chars


def code_text(root):
    """Every character of the string literals in the game's and engine's code, less those
    that only go to the log."""
    chars = set()
    for sub in CODE_DIRS:
        folder = os.path.join(root, sub)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for line in f:
                    if not NOT_DRAWN.search(line):
                        for literal in LITERAL.findall(line):
                            chars.update(literal)
    return chars


def drawn(docs, root):
    """The characters the subset must hold, as sorted code points (control characters drop
    out: the engine breaks lines at them and draws none)."""
    chars = set(TYPED) | layout_text(docs) | code_text(root)
    return sorted(ord(c) for c in chars if ord(c) >= 0x20 and not 0x7F <= ord(c) < 0xA0)


def subset(code_points, source=SYSTEM_FONT):
    """The subset's bytes."""
    from fontTools import subset as fts
    options = fts.Options()
    options.layout_features = ["kern"]  # the engine reads GPOS pair kerning and nothing else
    options.drop_tables += ["GSUB", "MATH", "FFTM", "fpgm", "prep", "cvt ", "gasp"]
    options.hinting = False
    options.notdef_outline = True  # a character it lacks shows as the font's box
    options.name_IDs = ["*"]  # the copyright and licence stay with the font
    options.name_languages = ["*"]
    options.recalc_bounds = False
    options.recalc_timestamp = False
    font = fts.load_font(source, options)
    sub = fts.Subsetter(options)
    sub.populate(unicodes=code_points)
    sub.subset(font)
    out = io.BytesIO()
    fts.save_font(font, out, options)
    return out.getvalue()
