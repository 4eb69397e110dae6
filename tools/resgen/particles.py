"""Particle textures and the particle descriptions: the burst a clearing bar leaves (fog,
pieces and stars in the bar's colour) and the fireworks of a record result."""

import math

import raster as R
from palette import PARTICLE_RGB


def tex_spark(d=32):
    c = R.Canvas(d, d)
    c.fill(R.circle(d / 2, d / 2, d / 2), R.Radial(d / 2, d / 2, d / 2, [(0, (1, 1, 1, 1)), (0.35, (1, 1, 1, 0.8)), (1, (1, 1, 1, 0))]))
    return c


def tex_fog(d=64):
    c = R.Canvas(d, d)
    for cx, cy, r in ((32, 34, 24), (22, 28, 14), (42, 26, 15), (32, 22, 13)):
        c.fill(R.circle(cx, cy, r), R.Radial(cx, cy, r, [(0, (1, 1, 1, 0.55)), (1, (1, 1, 1, 0))]))
    return c


def tex_piece(d=24):
    c = R.Canvas(d, d)
    c.fill(R.rrect(2, 2, d - 2, d - 2, 4), (0.82, 0.82, 0.82, 1))
    c.fill(R.rrect(2, 2, d - 2, d - 6, 4), (1, 1, 1, 1))
    c.fill(R.rrect(5, 4, d - 8, 8, 2), (1, 1, 1, 1))
    return c


def tex_star(d=32):
    c = R.Canvas(d, d)
    c.fill(R.circle(d / 2, d / 2, d / 2), R.Radial(d / 2, d / 2, d / 2, [(0, (1, 1, 1, 0.5)), (1, (1, 1, 1, 0))]))
    c.fill(R.round_polygon(R.star_points(d / 2, d / 2 + 1, d * 0.46, d * 0.2), 1.2), (1, 1, 1, 1))
    return c


TEXTURES = {"spark.png": tex_spark, "fog.png": tex_fog, "piece.png": tex_piece, "star.png": tex_star}


def _color(rgb, a=255):
    return {"r": rgb[0], "g": rgb[1], "b": rgb[2], "a": a}


def _light(rgb, k):
    return tuple(int(v + (255 - v) * k + 0.5) for v in rgb)


def fog(color):
    rgb = PARTICLE_RGB[color]
    return {
        "texture": "res/particle/fog.png",
        "maxParticles": 10,
        "emissionRate": 200.0,
        "duration": 0.05,
        "life": 0.55, "lifeVariance": 0.12,
        "startSize": 64.0, "startSizeVariance": 12.0,
        "endSize": 120.0, "endSizeVariance": 16.0,
        "startColor": _color(_light(rgb, 0.25), 170), "startColorVariance": _color((0, 0, 0), 20),
        "endColor": _color(rgb, 0),
        "speed": 46.0, "speedVariance": 22.0,
        "angle": 90.0, "angleVariance": 180.0,
        "gravity": {"x": 0.0, "y": 20.0},
        "positionVariance": {"x": 18.0, "y": 14.0},
        "startRotation": 0.0, "startRotationVariance": 180.0,
        "endRotation": 0.0, "endRotationVariance": 180.0,
    }


def piece(color):
    rgb = PARTICLE_RGB[color]
    return {
        "texture": "res/particle/piece.png",
        "maxParticles": 12,
        "emissionRate": 240.0,
        "duration": 0.05,
        "life": 0.7, "lifeVariance": 0.18,
        "startSize": 18.0, "startSizeVariance": 6.0,
        "endSize": 7.0, "endSizeVariance": 2.0,
        "startColor": _color(rgb), "startColorVariance": _color((18, 18, 18), 0),
        "endColor": _color(rgb, 0),
        "speed": 250.0, "speedVariance": 90.0,
        "angle": 90.0, "angleVariance": 80.0,
        "gravity": {"x": 0.0, "y": -980.0},
        "positionVariance": {"x": 20.0, "y": 16.0},
        "startRotation": 0.0, "startRotationVariance": 180.0,
        "endRotation": 360.0, "endRotationVariance": 240.0,
    }


def star(color):
    rgb = PARTICLE_RGB[color]
    return {
        "texture": "res/particle/star.png",
        "maxParticles": 6,
        "emissionRate": 120.0,
        "duration": 0.05,
        "life": 0.8, "lifeVariance": 0.15,
        "startSize": 26.0, "startSizeVariance": 8.0,
        "endSize": 6.0, "endSizeVariance": 2.0,
        "startColor": _color(_light(rgb, 0.6)), "startColorVariance": _color((0, 0, 0), 0),
        "endColor": _color(_light(rgb, 0.3), 0),
        "speed": 150.0, "speedVariance": 60.0,
        "angle": 90.0, "angleVariance": 180.0,
        "gravity": {"x": 0.0, "y": -260.0},
        "positionVariance": {"x": 16.0, "y": 12.0},
        "startRotation": 0.0, "startRotationVariance": 90.0,
        "endRotation": 180.0, "endRotationVariance": 90.0,
    }


def fireworks():
    return {
        "texture": "res/particle/spark.png",
        "maxParticles": 90,
        "emissionRate": 900.0,
        "duration": 0.1,
        "life": 1.1, "lifeVariance": 0.3,
        "startSize": 26.0, "startSizeVariance": 8.0,
        "endSize": 5.0, "endSizeVariance": 2.0,
        "startColor": _color((255, 200, 110)), "startColorVariance": _color((0, 55, 145), 0),
        "endColor": _color((255, 120, 160), 0), "endColorVariance": _color((0, 60, 60), 0),
        "speed": 330.0, "speedVariance": 90.0,
        "angle": 90.0, "angleVariance": 180.0,
        "gravity": {"x": 0.0, "y": -260.0},
        "positionVariance": {"x": 6.0, "y": 6.0},
    }


def descriptions():
    """Every particle file by resource path."""
    out = {}
    for c in range(1, 6):
        out["res/particle/particle_fog_%d.plist" % c] = fog(c)
        out["res/particle/particle_Piece_%d.plist" % c] = piece(c)
        out["res/particle/particle_star_%d.plist" % c] = star(c)
    out["res/particle/fireworks.plist"] = fireworks()
    return out


def preview_burst(canvas, desc, x, y, t, seed=1):
    """Draws an approximate moment of a burst for previews (deterministic, not the engine's)."""
    import random
    rng = random.Random(seed)
    n = desc["maxParticles"]
    for _ in range(n):
        life = desc["life"] + rng.uniform(-1, 1) * desc.get("lifeVariance", 0)
        if t > life:
            continue
        k = t / life
        a = math.radians(desc["angle"] + rng.uniform(-1, 1) * desc["angleVariance"])
        sp = desc["speed"] + rng.uniform(-1, 1) * desc["speedVariance"]
        g = desc["gravity"]
        px = x + math.cos(a) * sp * t + 0.5 * g["x"] * t * t + rng.uniform(-1, 1) * desc["positionVariance"]["x"]
        py = y - (math.sin(a) * sp * t + 0.5 * g["y"] * t * t) + rng.uniform(-1, 1) * desc["positionVariance"]["y"]
        size = desc["startSize"] + (desc["endSize"] - desc["startSize"]) * k
        sc, ec = desc["startColor"], desc["endColor"]
        col = tuple((sc[ch] + (ec[ch] - sc[ch]) * k) / 255.0 for ch in "rgba")
        canvas.fill(R.circle(px, py, max(1.0, size / 2.4)), col)
