#!/usr/bin/python3
"""Draws the logo (SVG), the planet emblem and the wordmark (PNG) into resources/.

Run from the repository root: /usr/bin/python3 tools/make_images.py
Needs python3-numpy, python3-pil and the DejaVu fonts (DejaVu Sans Bold, a freely
licensed font, from fonts-dejavu-core, which fonts-dejavu-extra brings). Output is byte-identical from run to run.
"""

import math
import os
import random

import numpy as np
from PIL import Image, ImageDraw, ImageFont

OUT_DIR = "resources"
WORDMARK_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

DEEP_BLUE = (0x1D, 0x4E, 0xD8)
VIOLET = (0x6A, 0x11, 0xCB)
CYAN = (0x22, 0xD3, 0xEE)
LAVENDER = (0x8D, 0x68, 0xFF)
NIGHT = (0x0B, 0x10, 0x2E)


def rgb(c):
    return np.array(c, dtype=np.float64) / 255.0


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def over(dst, colour, alpha):
    """Composites a straight colour with coverage alpha over a premultiplied RGBA buffer."""
    a = alpha[..., None]
    dst[..., :3] = colour * a + dst[..., :3] * (1.0 - a)
    dst[..., 3:] = a + dst[..., 3:] * (1.0 - a)


def save_png(buf, path):
    """Writes an 8-bit RGBA array without any time or text chunks."""
    img = Image.fromarray(buf, "RGBA")
    img.save(path, format="PNG", optimize=False, compress_level=9)


def resolve(premul, ss):
    """Box-downsamples a premultiplied float buffer by `ss` into straight 8-bit RGBA."""
    h, w = premul.shape[0] // ss, premul.shape[1] // ss
    p = premul.reshape(h, ss, w, ss, 4).mean(axis=(1, 3))
    alpha = p[..., 3:]
    colour = np.where(alpha > 1e-6, p[..., :3] / np.maximum(alpha, 1e-6), 0.0)
    out = np.concatenate([np.clip(colour, 0, 1), np.clip(alpha, 0, 1)], axis=-1)
    out = np.floor(out * 255.0 + 0.5).astype(np.uint8)
    out[out[..., 3] == 0] = 0
    return out


# ---------------------------------------------------------------- planet emblem

def draw_planet(width, height, ss=3):
    W, H = width * ss, height * ss
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
    x = (xs + 0.5) / ss
    y = (ys + 0.5) / ss
    px = 1.0 / ss  # one output pixel in sample units, for edge softening

    cx, cy, r = width * 0.5, height * 0.5, height * 0.335
    tilt = math.radians(-17.0)
    ring_a, ring_b = width * 0.455, height * 0.148

    dx, dy = x - cx, y - cy
    dist = np.hypot(dx, dy)

    # Ring frame: u along the ring's major axis, v along its minor axis.
    cu, su = math.cos(tilt), math.sin(tilt)
    u = dx * cu + dy * su
    v = -dx * su + dy * cu
    ring_r = np.hypot(u / ring_a, v / ring_b)  # 1.0 on the outer edge
    ring_ang = np.arctan2(v / ring_b, u / ring_a)

    def band(inner, outer, soft):
        return smoothstep(inner - soft, inner, ring_r) * (1.0 - smoothstep(outer, outer + soft, ring_r))

    soft = 1.2 * px / ring_b
    ring_cov = (band(0.80, 0.93, soft) * 0.92
                + band(0.955, 0.985, soft) * 0.75
                + band(0.70, 0.76, soft) * 0.35)
    t_ang = 0.5 + 0.5 * np.cos(ring_ang - 0.6)
    ring_col = (rgb(CYAN)[None, None, :] * t_ang[..., None]
                + rgb(LAVENDER)[None, None, :] * (1.0 - t_ang[..., None]))
    # Lighter towards the viewer, a little darker at the far side.
    ring_col = ring_col * (0.78 + 0.22 * smoothstep(-ring_b, ring_b, v))[..., None]
    ring_col = np.clip(ring_col + 0.10 * (1.0 - ring_r)[..., None], 0, 1)

    buf = np.zeros((H, W, 4), dtype=np.float64)

    # Atmosphere glow behind everything.
    glow = np.exp(-np.maximum(dist - r, 0.0) / (r * 0.10)) * (dist > r * 0.9)
    glow_col = rgb(LAVENDER) * 0.5 + rgb(CYAN) * 0.5
    over(buf, glow_col, 0.28 * glow)

    # Far half of the ring.
    back = ring_cov * (v < 0)
    over(buf, ring_col, back * 0.85)

    # The planet body.
    disc = 1.0 - smoothstep(r - px, r + px, dist)
    nx = np.clip(dx / r, -1, 1)
    ny = np.clip(dy / r, -1, 1)
    nz = np.sqrt(np.clip(1.0 - nx * nx - ny * ny, 0.0, 1.0))
    light = np.array([-0.55, -0.62, 0.56])
    light /= np.linalg.norm(light)
    lambert = np.clip(nx * light[0] + ny * light[1] + nz * light[2], 0.0, 1.0)

    # Bands follow the ring plane; latitude taken on the sphere.
    lat = (-nx * su + ny * cu)
    bands = 0.5 + 0.5 * np.sin(lat * 11.0 + 0.9 * np.sin(lat * 4.0 + 1.3))
    mix = np.clip(0.5 + 0.55 * lat, 0, 1)[..., None]
    base = rgb(DEEP_BLUE)[None, None, :] * (1 - mix) + rgb(VIOLET)[None, None, :] * mix
    base = base * (0.86 + 0.22 * bands[..., None])
    body = base * (0.30 + 0.85 * lambert[..., None])
    # Specular sheen, top left.
    sheen = np.clip(nx * light[0] + ny * light[1] + nz * light[2], 0, 1) ** 24
    body = body + 0.35 * sheen[..., None]
    # Cyan rim light on the shadow side.
    rim = (1.0 - nz) ** 3 * smoothstep(0.0, 0.7, nx * 0.7 + ny * 0.7)
    body = body + rgb(CYAN)[None, None, :] * (0.85 * rim)[..., None]
    # Shadow of the ring across the upper body.
    sh_v = v + r * 0.12
    shadow_r = np.hypot(u / ring_a, sh_v / ring_b)
    ring_shadow = (smoothstep(0.78, 0.81, shadow_r) * (1 - smoothstep(0.92, 0.95, shadow_r))) * (v < 0)
    body = body * (1.0 - 0.35 * ring_shadow[..., None])
    over(buf, np.clip(body, 0, 1), disc)

    # Near half of the ring, over the planet.
    front = ring_cov * (v >= 0)
    over(buf, ring_col, front * 0.95)

    # A small moon on the ring's orbit.
    mang = math.radians(205.0)
    mu, mv = ring_a * 1.06 * math.cos(mang), ring_b * 1.06 * math.sin(mang)
    mx = cx + mu * cu - mv * su
    my = cy + mu * su + mv * cu
    mr = r * 0.085
    md = np.hypot(x - mx, y - my)
    mdisc = 1.0 - smoothstep(mr - px, mr + px, md)
    mshade = np.clip(0.45 + 0.55 * (-(x - mx) - (y - my)) / (mr * 1.4), 0.25, 1.0)
    mcol = (rgb(CYAN) * 0.55 + np.array([1.0, 1.0, 1.0]) * 0.45)[None, None, :] * mshade[..., None]
    over(buf, mcol, mdisc)

    # Four-point sparkles.
    for (sx, sy, size) in ((0.14, 0.20, 14.0), (0.86, 0.83, 11.0), (0.80, 0.13, 7.0), (0.20, 0.86, 6.0)):
        ex, ey = np.abs(x - sx * width), np.abs(y - sy * height)
        star = np.exp(-(ex * ey) / (size * 0.35)) * np.exp(-(ex + ey) / size)
        star = np.clip(star * 1.2, 0, 1)
        over(buf, np.array([0.86, 0.95, 1.0]), star * 0.9)

    return resolve(buf, ss)


# ---------------------------------------------------------------- wordmark

def draw_wordmark(width, height):
    """The product's word, MERIDUNE, in heavy capitals that fill the image's height.

    The editor's title strip shows the maker's name as text followed by this image at about 10 px high,
    so the capitals take most of the height and the strokes are heavy enough to survive that size.
    """
    text = "MERIDUNE"
    margin_x = int(width * 0.03)
    cap_share = 0.80  # of the image height

    probe = ImageFont.truetype(WORDMARK_FONT_PATH, 1000)
    cap_top, cap_bottom = probe.getbbox("M")[1], probe.getbbox("M")[3]
    size = int(round(1000 * cap_share * height / (cap_bottom - cap_top)))
    font = ImageFont.truetype(WORDMARK_FONT_PATH, size)

    # Glyph ink boxes; the letters are spread evenly over the width between the margins.
    boxes = [font.getbbox(ch) for ch in text]
    ink = sum(b[2] - b[0] for b in boxes)
    tracking = (width - 2 * margin_x - ink) / (len(text) - 1)
    top = font.getbbox("M")[1]
    bottom = font.getbbox("M")[3]
    y0 = (height - (bottom - top)) / 2.0 - top

    mask = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(mask)
    pen = float(margin_x)
    for ch, box in zip(text, boxes):
        draw.text((round(pen - box[0]), round(y0)), ch, font=font, fill=255)
        pen += (box[2] - box[0]) + tracking

    alpha = np.asarray(mask, dtype=np.float64) / 255.0
    xcoord = np.arange(width, dtype=np.float64)[None, :].repeat(height, axis=0)
    # The word runs cyan to lavender.
    t = np.clip((xcoord - margin_x) / (width - 2 * margin_x), 0, 1)[..., None]
    colour = rgb(CYAN)[None, None, :] * (1 - t) + rgb(LAVENDER)[None, None, :] * t
    colour = colour * 0.85 + 0.15

    out = np.concatenate([colour, alpha[..., None]], axis=-1)
    out = np.floor(np.clip(out, 0, 1) * 255.0 + 0.5).astype(np.uint8)
    out[out[..., 3] == 0] = 0
    return out


# ---------------------------------------------------------------- SVG logo

def svg_logo():
    W, H = 512, 506
    cx, cy, r = 256.0, 258.0, 118.0
    tilt = -17.0
    rng = random.Random(1109)

    def f(v):
        return ("%.2f" % v).rstrip("0").rstrip(".")

    def hexc(c):
        return "#%02X%02X%02X" % c

    out = []
    add = out.append
    add('<?xml version="1.0" encoding="UTF-8"?>')
    add('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (W, H, W, H))
    add('<title>Tolvane Meridune</title>')
    add('<defs>')
    add('<linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="#141A46"/><stop offset="1" stop-color="%s"/></linearGradient>' % hexc(NIGHT))
    add('<radialGradient id="halo" cx="0.5" cy="0.5" r="0.5">'
        '<stop offset="0.55" stop-color="%s" stop-opacity="0.45"/>'
        '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient>' % (hexc(LAVENDER), hexc(CYAN)))
    add('<radialGradient id="body" cx="0.34" cy="0.3" r="0.8">'
        '<stop offset="0" stop-color="#5B7CFF"/>'
        '<stop offset="0.45" stop-color="%s"/>'
        '<stop offset="1" stop-color="%s"/></radialGradient>' % (hexc(DEEP_BLUE), hexc(VIOLET)))
    add('<radialGradient id="rim" cx="0.32" cy="0.3" r="0.75">'
        '<stop offset="0.78" stop-color="%s" stop-opacity="0"/>'
        '<stop offset="1" stop-color="%s" stop-opacity="0.75"/></radialGradient>' % (hexc(CYAN), hexc(CYAN)))
    add('<linearGradient id="ring" x1="0" y1="0" x2="1" y2="0">'
        '<stop offset="0" stop-color="%s"/><stop offset="0.5" stop-color="%s"/>'
        '<stop offset="1" stop-color="%s"/></linearGradient>' % (hexc(LAVENDER), hexc(CYAN), hexc(LAVENDER)))
    add('<clipPath id="disc"><circle cx="%s" cy="%s" r="%s"/></clipPath>' % (f(cx), f(cy), f(r)))
    add('<clipPath id="nearHalf"><rect x="-300" y="0" width="600" height="300" '
        'transform="translate(%s %s) rotate(%s)"/></clipPath>' % (f(cx), f(cy), f(tilt)))
    add('</defs>')

    add('<rect x="8" y="8" width="496" height="490" rx="96" fill="url(#bg)"/>')

    # Star field.
    add('<g fill="#DDEBFF">')
    placed = 0
    while placed < 60:
        sx, sy = rng.uniform(30, W - 30), rng.uniform(30, H - 30)
        if math.hypot(sx - cx, sy - cy) < r * 1.9:
            continue
        sr = rng.choice((0.8, 1.0, 1.2, 1.6, 2.0))
        op = rng.uniform(0.35, 0.95)
        add('<circle cx="%s" cy="%s" r="%s" opacity="%s"/>' % (f(sx), f(sy), f(sr), f(op)))
        placed += 1
    add('</g>')

    # Sparkles.
    for (sx, sy, s) in ((96.0, 104.0, 16.0), (418.0, 402.0, 12.0), (404.0, 92.0, 9.0)):
        add('<path d="M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %sZ" fill="#E8F6FF"/>' % (
            f(sx), f(sy - s), f(sx), f(sy), f(sx + s), f(sy),
            f(sx), f(sy), f(sx), f(sy + s),
            f(sx), f(sy), f(sx - s), f(sy),
            f(sx), f(sy), f(sx), f(sy - s)))

    add('<circle cx="%s" cy="%s" r="%s" fill="url(#halo)"/>' % (f(cx), f(cy), f(r * 1.45)))

    ring_group = ('<g transform="translate(%s %s) rotate(%s)" fill="none" stroke="url(#ring)">'
                  '<ellipse rx="214" ry="66" stroke-width="22" opacity="0.92"/>'
                  '<ellipse rx="238" ry="74" stroke-width="5" opacity="0.7"/>'
                  '<ellipse rx="192" ry="58" stroke-width="4" opacity="0.35"/>'
                  '</g>') % (f(cx), f(cy), f(tilt))
    add(ring_group)

    add('<circle cx="%s" cy="%s" r="%s" fill="url(#body)"/>' % (f(cx), f(cy), f(r)))
    # Cloud bands, parallel to the ring.
    add('<g clip-path="url(#disc)"><g transform="translate(%s %s) rotate(%s)">' % (f(cx), f(cy), f(tilt)))
    for (yy, hh, col, op) in ((-74, 14, CYAN, 0.18), (-40, 22, LAVENDER, 0.22), (-6, 10, CYAN, 0.16),
                              (22, 26, VIOLET, 0.35), (60, 12, LAVENDER, 0.25), (86, 18, VIOLET, 0.4)):
        add('<rect x="-140" y="%d" width="280" height="%d" rx="%d" fill="%s" opacity="%s"/>'
            % (yy, hh, hh // 2, hexc(col), f(op)))
    add('</g></g>')
    add('<circle cx="%s" cy="%s" r="%s" fill="url(#rim)"/>' % (f(cx), f(cy), f(r)))
    add('<ellipse cx="%s" cy="%s" rx="34" ry="20" fill="#FFFFFF" opacity="0.18" '
        'transform="rotate(-35 %s %s)"/>' % (f(cx - 52), f(cy - 60), f(cx - 52), f(cy - 60)))

    add('<g clip-path="url(#nearHalf)">%s</g>' % ring_group)

    # Moon on the outer orbit.
    ma = math.radians(205.0)
    mu, mv = 238.0 * math.cos(ma), 74.0 * math.sin(ma)
    t = math.radians(tilt)
    mx = cx + mu * math.cos(t) - mv * math.sin(t)
    my = cy + mu * math.sin(t) + mv * math.cos(t)
    add('<clipPath id="moon"><circle cx="%s" cy="%s" r="11"/></clipPath>' % (f(mx), f(my)))
    add('<circle cx="%s" cy="%s" r="11" fill="#BFF3FB"/>' % (f(mx), f(my)))
    add('<circle cx="%s" cy="%s" r="11" fill="%s" opacity="0.45" clip-path="url(#moon)"/>'
        % (f(mx + 5), f(my + 5), hexc(DEEP_BLUE)))

    add('</svg>')
    return "\n".join(out) + "\n"


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    with open(os.path.join(OUT_DIR, "meridune.svg"), "w", encoding="utf-8", newline="\n") as fh:
        fh.write(svg_logo())
    save_png(draw_planet(714, 536), os.path.join(OUT_DIR, "meridune_planet.png"))
    save_png(draw_wordmark(3796, 536), os.path.join(OUT_DIR, "meridune_wordmark.png"))


if __name__ == "__main__":
    main()
