"""The game's one palette: deep indigo backgrounds, warm gold accents, white lettering with a
navy outline, and five bar colours that differ in lightness as well as hue."""

from raster import hex_color as H

INK = H("#171a43")          # outlines and dark lettering
NAVY = H("#1f2557")
INDIGO = H("#2c3381")
INDIGO_LIGHT = H("#4752b8")
PERIWINKLE = H("#7d89ec")
BG_TOP = H("#3a3a9a")
BG_BOTTOM = H("#16173f")
BOARD = H("#121738")
CELL_A = H("#1c2350")
CELL_B = H("#20285a")
GOLD = H("#ffc93c")
GOLD_DARK = H("#e0901a")
CREAM = H("#fff3d6")
WHITE = (1.0, 1.0, 1.0, 1.0)
GREEN = H("#46c95f")
ORANGE = H("#ff9a2e")
BLUE = H("#3f8ff5")
RED = H("#f0504a")
PURPLE = H("#8e5ae0")
PANEL = H("#2b3479")
PANEL_LIGHT = H("#3c47a0")
SHADOW = (0.03, 0.03, 0.12, 0.45)

# Bar colours 1..5 and the motif that tells each apart without its hue.
BAR_COLORS = {
    1: H("#f2524c"),  # coral red, dots
    2: H("#ffc835"),  # sun yellow, stripes (the lightest)
    3: H("#39c873"),  # leaf green, ring
    4: H("#3a86ef"),  # sky blue, diamond
    5: H("#8a4fd6"),  # violet, chevron (the darkest)
}
BAR_MOTIFS = {1: "dots", 2: "stripes", 3: "ring", 4: "diamond", 5: "chevron"}

# Particle tints per bar colour, 0..255.
PARTICLE_RGB = {c: tuple(int(v * 255 + 0.5) for v in BAR_COLORS[c][:3]) for c in BAR_COLORS}
