"""Compares a browser's picture of an export with the texture check's
"after" view of the same file and texture.

    compare.py CHECK.png SHOT.png

The texture check shades each face by how squarely it faces the viewer and
the browser draws unlit, so brightness differs; what must agree is where the
shape lies and which colour of the test picture each pixel shows. Each
covered pixel is classified to the nearest colour of the picture (by
chromaticity, brightness divided out); the two pictures agree where both are
empty or both show the same colour. Prints the share that agrees and exits
0 when it is at least the threshold."""
import sys

from pictures import read_png

# The test picture's colours, as make_picture in browser_test.sh writes them.
PALETTE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]
THRESHOLD = 0.90


def classify(pixel):
    top = max(pixel)
    if top < 24:
        return -1  # background
    n = [c / top for c in pixel]
    best, best_d = 0, None
    for i, p in enumerate(PALETTE):
        d = sum((a - b / 255) ** 2 for a, b in zip(n, p))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def main():
    cw, ch, check = read_png(sys.argv[1])
    sw, sh, shot = read_png(sys.argv[2])
    # The texture check's picture is before | after, each ch x ch.
    size = ch
    assert cw == 2 * size and sw >= size and sh >= size, (cw, ch, sw, sh)
    agree = covered = 0
    for y in range(size):
        for x in range(size):
            a = classify(check[y][size + x])
            b = classify(shot[y][x])
            if a < 0 and b < 0:
                continue
            covered += 1
            agree += a == b
    share = agree / covered if covered else 0.0
    print(f'{share:.3f} of {covered} covered pixels agree')
    sys.exit(0 if share >= THRESHOLD else 1)


if __name__ == '__main__':
    main()
