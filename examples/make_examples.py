#!/usr/bin/env python3
"""Writes the bundled example shape files, byte for byte the same on every run.

    python3 examples/make_examples.py

globe.suf   a UV sphere whose texture was laid on by cylindrical projection
            (V linear in height): the job vemu-cli convert exists for.
mixed.suf   a small desk: every primitive kind, two objects sharing an
            attribute, comments, hand-written spacing.
column.suf  a column whose dome was mapped cylindrically like its shaft:
            convert only the dome with --attr dome. LF line ends.
uv-sphere.suf
            a UV sphere as another modelling tool exports one: U and V
            normalised (0..1), V linear in height, computed in single
            precision and written with 7 significant digits (so -4.371139e-08
            where a zero was meant), LF line ends. convert --extent auto.
texel-globe.suf
            the same kind of sphere with U and V in texel units of a 256 x 256
            picture (0..255): the case the default extent is made for.
"""

import math
import struct
from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal, localcontext
from pathlib import Path

HERE = Path(__file__).resolve().parent


def number_text(value: float) -> str:
    """The text the shape writer gives a number: at most 15 significant digits,
    no trailing zeros, scientific form below 1E-4 and from 1E15 on."""
    if value == 0:
        return "0"
    with localcontext() as ctx:
        ctx.prec = 18
        ctx.rounding = ROUND_HALF_EVEN
        exact18 = +Decimal(abs(value))
        ctx.prec = 15
        ctx.rounding = ROUND_HALF_UP
        rounded = +exact18
    sign_, digit_tuple, exponent = rounded.normalize().as_tuple()
    digits = "".join(map(str, digit_tuple))
    point = len(digits) + exponent  # |v| = 0.digits x 10^point
    sign = "-" if value < 0 else ""
    if point > 15 or point < -3:
        mantissa = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return f"{sign}{mantissa}E{point - 1}"
    if point >= 1:
        whole = digits[:point].ljust(point, "0")
        rest = digits[point:]
        return sign + whole + ("." + rest if rest else "")
    return sign + "0." + "0" * -point + digits


def tidy(value: float) -> float:
    """Snaps sin/cos noise such as 6.1e-17 to zero, as a modeller would."""
    return 0.0 if abs(value) < 1e-12 else value


def vertex_line(numbers: list[float], groups: list[int]) -> str:
    """Four spaces, then the groups (position, normal, uv) two spaces apart."""
    parts, i = [], 0
    for size in groups:
        parts.append(" ".join(number_text(n) for n in numbers[i : i + size]))
        i += size
    return "    " + "  ".join(parts)


UVSHADE = [3, 3, 2]


def write(name: str, lines: list[str], eol: str) -> None:
    data = "".join(line + eol for line in lines).encode("ascii")
    (HERE / name).write_bytes(data)


def globe() -> list[str]:
    """16 longitudes x 8 latitude bands; triangles at the poles, quads between.
    Normal = unit position, U = longitude / 2 pi, V = (z + 1) / 2."""
    longitudes, bands = 16, 8
    band_attribute = ["ice", "land", "ocean", "ocean", "ocean", "ocean", "land", "ice"]

    def point(band_edge: int, column: int, u: float | None = None) -> list[float]:
        polar = math.pi * band_edge / bands
        azimuth = 2 * math.pi * column / longitudes
        x = tidy(math.sin(polar) * math.cos(azimuth))
        y = tidy(math.sin(polar) * math.sin(azimuth))
        z = tidy(math.cos(polar))
        if band_edge in (0, bands):
            x = y = 0.0  # the poles
        u = column / longitudes if u is None else u
        return [x, y, z, x, y, z, u, (z + 1) / 2]

    lines = [
        "obj suf globe {",
    ]
    current = None
    for band in range(bands):
        for column in range(longitudes):
            if band_attribute[band] != current:
                current = band_attribute[band]
                lines.append(f"atr {current}")
            lines.append("prim uvshade (")
            # Counter-clockwise seen from outside: south, then east.
            if band == 0:
                mid_u = (column + 0.5) / longitudes
                corners = [point(0, column, mid_u), point(1, column), point(1, column + 1)]
            elif band == bands - 1:
                mid_u = (column + 0.5) / longitudes
                corners = [point(band, column), point(bands, column, mid_u), point(band, column + 1)]
            else:
                corners = [
                    point(band, column),
                    point(band + 1, column),
                    point(band + 1, column + 1),
                    point(band, column + 1),
                ]
            lines += [vertex_line(c, UVSHADE) for c in corners]
            lines.append(")")
    lines.append("}")
    return lines


def mixed() -> list[str]:
    return [
        "/* A desk lamp on a table top.",
        "   All four primitive kinds; the attribute \"wood\" is used by both objects. */",
        "",
        "obj suf table {",
        "atr wood",
        "prim uvshade (        /* the top: normals and texture */",
        "    -1 -0.5 0.75   0 0 1   0 0",
        "     1 -0.5 0.75   0 0 1   1 0",
        "     1  0.5 0.75   0 0 1   1 0.5",
        "    -1  0.5 0.75   0 0 1   0 0.5",
        ")",
        "prim shade (          /* the front edge, flat shaded */",
        "    -1 -0.5 0.7  0 -1 0",
        "     1 -0.5 0.7  0 -1 0",
        "     1 -0.5 0.75 0 -1 0",
        "    -1 -0.5 0.75 0 -1 0",
        ")",
        "atr steel",
        "prim poly (           /* one leg */",
        "    -0.95 -0.45 0",
        "    -0.9 -0.45 0",
        "    -0.9 -0.45 0.7",
        "    -0.95 -0.45 0.7",
        ")",
        "}",
        "",
        "obj suf lamp {",
        "atr brass",
        "prim uvpoly (         /* the foot */",
        "    0.4 0 0.75  0 0",
        "    0.6 0 0.75  1 0",
        "    0.6 0.2 0.75  1 1",
        "    0.4 0.2 0.75  0 1",
        ")",
        "prim shade (          /* the shade, one face of it */",
        "    0.35 0.05 1.1  0 -0.894427190999916 0.447213595499958",
        "    0.65 0.05 1.1  0 -0.894427190999916 0.447213595499958",
        "    0.6 0.1 1.2  0 -0.894427190999916 0.447213595499958",
        "    0.4 0.1 1.2  0 -0.894427190999916 0.447213595499958",
        ")",
        "atr wood              /* the same record as the table's */",
        "prim uvshade (",
        "    0.45 0.1 0.75  0 -1 0  0 0",
        "    0.55 0.1 0.75  0 -1 0  1 0",
        "    0.5 0.1 1.1  0 -1 0  0.5 1",
        ")",
        "}",
    ]


def column() -> list[str]:
    """A 12-sided shaft from z = 0 to 2 topped by a hemispherical dome, all
    mapped cylindrically over the whole height: V = z / 3."""
    sides, radius, height, dome_bands = 12, 0.5, 2.0, 3
    top = height + radius

    def ring(z: float, r: float, side: int, normal_z: float = 0.0, u=None) -> list[float]:
        a = 2 * math.pi * side / sides
        x, y = tidy(r * math.cos(a)), tidy(r * math.sin(a))
        scale = math.sqrt(1 - normal_z * normal_z)
        nx, ny = tidy(scale * math.cos(a)), tidy(scale * math.sin(a))
        return [x, y, z, nx, ny, normal_z, side / sides if u is None else u, z / top]

    lines = ["obj suf column {", "atr cap", "prim uvshade ("]
    # The floor, seen from below: clockwise from above.
    for side in range(sides, 0, -1):
        a = 2 * math.pi * side / sides
        x, y = tidy(radius * math.cos(a)), tidy(radius * math.sin(a))
        lines.append(vertex_line([x, y, 0.0, 0.0, 0.0, -1.0, x + 0.5, y + 0.5], UVSHADE))
    lines += [")", "atr shaft"]
    for side in range(sides):
        lines.append("prim uvshade (")
        corners = [ring(0.0, radius, side), ring(0.0, radius, side + 1),
                   ring(height, radius, side + 1), ring(height, radius, side)]
        lines += [vertex_line(c, UVSHADE) for c in corners]
        lines.append(")")
    lines.append("atr dome")

    def dome(level: int, side: int, u=None) -> list[float]:
        polar = math.pi / 2 * (1 - level / dome_bands)  # from the rim up to the top
        nz = tidy(math.cos(polar))
        return ring(height + radius * nz, radius * math.sin(polar), side, nz, u)

    for level in range(dome_bands):
        for side in range(sides):
            lines.append("prim uvshade (")
            if level == dome_bands - 1:
                corners = [dome(level, side), dome(level, side + 1),
                           dome(dome_bands, side, (side + 0.5) / sides)]
            else:
                corners = [dome(level, side), dome(level, side + 1),
                           dome(level + 1, side + 1), dome(level + 1, side)]
            lines += [vertex_line(c, UVSHADE) for c in corners]
            lines.append(")")
    lines.append("}")
    return lines


def single(value: float) -> float:
    """The value rounded to single precision, as tools that compute in
    floats hold it."""
    return struct.unpack("f", struct.pack("f", value))[0]


def seven_digits(value: float) -> str:
    """A float as such tools print it: 7 significant digits, no padding."""
    return "%.7g" % single(value)


def latitude_sphere(bands: int, longitudes: int, scale: float, text) -> list[str]:
    """Quads from the top band down, every band alike: the pole quads keep two
    corners on the pole. U = longitude / 2 pi and V = (z + 1) / 2, both times
    `scale`; the normal is the position on a sphere of radius 1."""
    lines = []
    for band in range(bands):
        for column in range(longitudes):
            corners = []
            for edge, col in ((band, column), (band + 1, column),
                              (band + 1, column + 1), (band, column + 1)):
                polar = single(math.pi * edge / bands)
                azimuth = single(2 * math.pi * col / longitudes)
                x = single(math.sin(polar) * math.cos(azimuth))
                y = single(math.sin(polar) * math.sin(azimuth))
                z = single(math.cos(polar))
                u = scale * col / longitudes
                v = scale * single((z + 1) / 2)
                corners.append(" ".join(text(n) for n in (x, y, z, x, y, z, u, v)))
            lines += ["prim uvshade ("] + corners + [")"]
    return lines


def uv_sphere() -> list[str]:
    return (["/* UVSphere: 8 rings, 16 segments; texture space 0..1 */",
             "obj suf UVSphere {", "atr Material"]
            + latitude_sphere(8, 16, 1.0, seven_digits) + ["}"])


def texel_globe() -> list[str]:
    def texel_text(value: float) -> str:
        return number_text(round(value, 4))

    return (["obj suf globe {", "atr globe"]
            + latitude_sphere(8, 16, 255.0, texel_text) + ["}"])


def main() -> None:
    write("globe.suf", globe(), "\r\n")
    write("mixed.suf", mixed(), "\r\n")
    write("column.suf", column(), "\n")
    write("uv-sphere.suf", uv_sphere(), "\n")
    write("texel-globe.suf", texel_globe(), "\r\n")


if __name__ == "__main__":
    main()
