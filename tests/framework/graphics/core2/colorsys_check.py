"""HSB fills and the HSB channel getters of the graphics object against Python's colorsys.

Usage: colorsys_check.py <graphics_color_probe>
"""
import colorsys
import subprocess
import sys


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    failures = []
    fills = getters = 0
    for line in out.splitlines():
        kind, *numbers = line.split()
        values = [float(x) for x in numbers]
        if kind == "hsb":
            h, s, v, r, g, b = values
            expected = colorsys.hsv_to_rgb(h / 360.0, s / 100.0, v / 100.0)
            if any(abs(a - e) > 1.0 / 255.0 for a, e in zip((r, g, b), expected)):
                failures.append(f"fill({h}, {s}, {v}) gave {(r, g, b)}, colorsys {expected}")
            fills += 1
        elif kind == "get":
            r, g, b, hue, sat, bri = values
            eh, es, ev = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
            # Hue 0 and 360 are the same colour.
            hue_error = min(abs(hue - eh * 360.0), abs(abs(hue - eh * 360.0) - 360.0))
            if hue_error > 1e-3 or abs(sat - es * 100.0) > 1e-3 or abs(bri - ev * 100.0) > 1e-3:
                failures.append(f"getters of {(r, g, b)} gave {(hue, sat, bri)}, colorsys {(eh, es, ev)}")
            getters += 1
    if fills == 0 or getters == 0:
        failures.append("the probe printed no cases")
    for f in failures[:20]:
        print(f)
    print(f"{fills} fills, {getters} getter cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
