#!/usr/bin/python3
"""Physical checks of the effects with scipy.

  cifx_checks.py freqz RATE F1,F2,... a1 a2 g [a1 a2 g ...]
      |H| of the cascaded sections at the frequencies, one per line
  cifx_checks.py band FILE RATE FLOW FHIGH
      spread in dB (max - min over 300 Hz..10 kHz) of the float32 signal's
      Welch spectrum divided by |lowpass(FHIGH) - lowpass(FLOW)|^2, the
      sections designed here from the low-pass formula
"""
import math
import sys

import numpy as np
from scipy import signal


def sections(args):
    vals = [float(v) for v in args]
    return [vals[i:i + 3] for i in range(0, len(vals), 3)]


def response(secs, freqs, rate):
    h = np.ones(len(freqs), dtype=complex)
    for a1, a2, g in secs:
        _, hs = signal.freqz([g, 2 * g, g], [1.0, a1, a2], worN=freqs, fs=rate)
        h *= hs
    return h


def lowpass(rate, f):
    F = min(f, 0.46 * rate)
    c = 2 * rate / (2 * rate * math.tan(math.pi * F / rate) + 1)
    a = 1.4142 * c
    n = 1 / (1 + a + c * c)
    return [2 * (1 - c * c) * n, (1 - a + c * c) * n, n]


def main():
    cmd = sys.argv[1]
    if cmd == "freqz":
        rate = float(sys.argv[2])
        freqs = np.array([float(v) for v in sys.argv[3].split(",")])
        for m in np.abs(response(sections(sys.argv[4:]), freqs, rate)):
            print("%.9g" % m)
    elif cmd == "band":
        x = np.fromfile(sys.argv[2], dtype=np.float32).astype(np.float64)
        rate, flo, fhi = float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
        f, p = signal.welch(x, fs=rate, nperseg=1024)
        sel = (f >= 300) & (f <= 10000)
        h = response([lowpass(rate, fhi)], f[sel], rate) - response([lowpass(rate, flo)], f[sel], rate)
        ratio = 10 * np.log10(p[sel] / np.abs(h) ** 2)
        print("%.3f" % (ratio.max() - ratio.min()))
    else:
        sys.exit("unknown command " + cmd)


main()
