# The assignment report as its format reads, written without the plug-in:
# midi_report.py FOLDER checks the golden texts there against it.
import sys

HEAD = (" Quorvin - %s - MIDI Contoller Assignments\n" % "Velisa" + "=" * 88 + "\n\n"
        + " CC#".ljust(27) + "Parameter".ljust(59 - 27) + "Min".ljust(69 - 59) + "Max\n" + "-" * 88 + "\n")
NAMES = {1: "Modulation", 2: "Breath", 5: "Portamento Time", 7: "Volume", 10: "Pan", 65: "Portamento",
         71: "Resonance", 72: "Release time", 73: "Attack time", 74: "Cutoff", 75: "Decay Time",
         76: "Vibrato Rate", 77: "Vibrato Depth", 78: "Vibrato Delay", 91: "ExtFx1 Depth", 93: "ExtFx3 Depth",
         128: "On Velocity", 129: "Off Velocity", 130: "Pitchbend", 131: "Aftertouch"}
SHORT = {128: "ONV", 129: "OFV", 130: "PTB", 131: "AFT"}


def report(rows):
    # rows: (code, parameter name, min, max, reversed) in report order
    out, last = HEAD, None
    for code, name, lo, hi, rev in rows:
        if code != last:
            number = "%3d" % code if code < 128 else SHORT[code]
            out += " %s %-20s  " % (number, "(%s)" % NAMES[code])
        else:
            out += " " * 27
        last = code
        out += "%-30s  %f  %f" % (name, lo, hi) + ("  Reversed" if rev else "") + "\n"
    if not rows:
        out += " no MIDI control assigned#\n"
    return out + "-" * 88 + "\n"


FACTORY = [(1, "CH01:LFO.Level", 0, 1, 0), (2, "CH01:[LN01/ST01]Note", 0, 1, 0),
           (5, "CH01:Glide.Time", 0, 1, 0),
           (7, "CH01:Chan.Volume", 0, 1, 0), (7, "CH01:Seq.On", 0.25, 0.75, 1),
           (10, "CH01:Chan.Pan", 0, 1, 0), (65, "CH01:Glide.Auto", 0, 1, 0),
           (71, "CH01:Filter.Resonance", 0, 1, 0), (72, "CH01:Amp.Env.R", 0, 1, 0),
           (73, "CH01:Amp.Env.A", 0, 1, 0), (74, "CH01:Filter.Cutoff", 0, 1, 0),
           (75, "CH01:Amp.Env.D", 0, 1, 0), (76, "CH01:LFO.Rate", 0, 1, 0),
           (77, "CH01:Osc.LFO Amount", 0, 1, 0), (78, "CH01:LFO.DelayTime", 0, 1, 0),
           (91, "CH01:Chan.SFX.Reverb", 0, 1, 0), (93, "CH01:Chan.SFX.Chorus", 0, 1, 0),
           (128, "Master.Volume", 1, 0, 0), (129, "CH01:Glide.Auto", 0.5, 1, 0), (130, "", 0, 1, 0),
           (131, "CH01:Chan.Mode", 0, 1, 1)]
CASES = {"midi-report-none.txt": [], "midi-report-factory.txt": FACTORY}

if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--write":
        for name, rows in CASES.items():
            open(sys.argv[2] + "/" + name, "w").write(report(rows))
        sys.exit(0)
    bad = [n for n, rows in CASES.items() if open(sys.argv[1] + "/" + n).read() != report(rows)]
    print(" ".join(bad))
    sys.exit(1 if bad else 0)
