"""Smoothed text on palette pictures.

Text drawn straight into a palette picture is cut to on/off pixels, which
breaks up dense kanji (警, 縄) at the small sizes the maps use. Here the text
is drawn as a grey mask and each covered pixel takes one of a few palette
entries that blend the text colour over the known background.
"""
import numpy as np
from PIL import Image, ImageDraw

STEPS = 4  # the ramp: 1/4, 2/4, 3/4 and full text colour


def ramp(fg, bg):
    """Palette colours for the blend steps of fg over bg, lightest first."""
    return [tuple(int(round(b + (f - b) * k / STEPS)) for f, b in zip(fg, bg))
            for k in range(1, STEPS + 1)]


def draw(index_img, xy, text, fnt, ramp_indices):
    """Draws text into a 2-D array of palette indices, in place.

    ramp_indices are the palette entries of ramp(fg, bg), lightest first."""
    h, w = index_img.shape
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).text(xy, text, fill=255, font=fnt)
    level = np.rint(np.asarray(mask, float) / 255 * STEPS).astype(int)
    for k in range(1, STEPS + 1):
        index_img[level == k] = ramp_indices[k - 1]
