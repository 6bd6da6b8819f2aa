"""Standard MIDI files of one track, as the benchmark pieces and the tests
write them: events are (tick, message bytes)."""
import struct


def vlq(n):
    """n as a variable-length quantity."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def track(events, tail=0, tempo=None):
    """A track's body: a tempo first when given (microseconds a quarter), the
    events in tick order (those of one tick in the order given), and its end
    tail ticks after the last."""
    body = vlq(0) + bytes([0xFF, 0x51, 3]) + tempo.to_bytes(3, "big") if tempo else b""
    now = 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        body += vlq(tick - now) + bytes(message)
        now = tick
    return body + vlq(tail) + b"\xff\x2f\x00"


def write(path, events, division=480, tail=0, tempo=None):
    """A format 0 file of division ticks a quarter."""
    body = track(events, tail, tempo)
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) + b"MTrk" + struct.pack(">I", len(body)) + body)
